// winsock.h -- TCP sockets over POSIX with window-message readiness events, shaped as the network layer calls them.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

#include "platform/window/window.h"

namespace tervalo::platform {

using SOCKET = intptr_t;
inline constexpr SOCKET INVALID_SOCKET = -1;
inline constexpr int SOCKET_ERROR = -1;

// Readiness events; a message's lParam carries the event in its low word and the error in its high word.
inline constexpr long FD_READ = 0x01, FD_WRITE = 0x02, FD_OOB = 0x04, FD_ACCEPT = 0x08, FD_CONNECT = 0x10,
                      FD_CLOSE = 0x20;
inline constexpr long FIONREAD_COMMAND = 0x4004667F;
inline constexpr int WSAEWOULDBLOCK = 10035, WSAEINPROGRESS = 10036, WSAENOTSOCK = 10038, WSAEINVAL = 10022;

int WSAStartup();
int WSACleanup();
int WSAGetLastError();

SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const sockaddr* address, int length);
int listen(SOCKET s, int backlog);
// A connect on a socket registered for events does not wait: FD_CONNECT reports the outcome.
int connect(SOCKET s, const sockaddr* address, int length);
SOCKET accept(SOCKET s, sockaddr* address, int* length);
int recv(SOCKET s, char* buffer, int length, int flags);
// Never raises SIGPIPE: a peer that went away is an error result.
int send(SOCKET s, const char* buffer, int length, int flags);
int closesocket(SOCKET s);
// FIONREAD_COMMAND: bytes waiting to be read.
int ioctlsocket(SOCKET s, long command, unsigned long* argument);

// Events go to the window as messages; a mask of 0 stops them. The socket becomes non-blocking.
int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events);

// Posts the events that became due; the message queue calls it on every read.
void PollAsyncSockets();

// For tests: the next accept on the listener returns this connected descriptor (a socketpair end, say).
int QueuePendingConnection(SOCKET listener, int descriptor);

}  // namespace tervalo::platform
