// winsock.cpp -- the socket calls over POSIX: errors kept per thread as WinSock codes, no SIGPIPE, test hand-ins.
#include "platform/winsock/winsock.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/winsock/async_sockets.h"

namespace tervalo::platform {
namespace {

// Each thread keeps the code of its own last failed call. A successful call leaves it unchanged,
// so it is only meaningful right after a call returned SOCKET_ERROR or INVALID_SOCKET.
thread_local int t_last_error = 0;

// Stores the WinSock code for the current errno and returns SOCKET_ERROR, so callers can end with
// return Fail(). An errno without a named code becomes 10000 + errno: errno 32 reads as 10032.
int Fail() {
  t_last_error = (errno == EAGAIN || errno == EWOULDBLOCK) ? WSAEWOULDBLOCK
                 : errno == EINPROGRESS                     ? WSAEINPROGRESS
                 : errno == ENOTSOCK || errno == EBADF       ? WSAENOTSOCK
                                                            : 10000 + errno;
  return SOCKET_ERROR;
}

// A SOCKET holds the descriptor number itself, so this is a narrowing cast with no lookup.
int Fd(SOCKET s) { return static_cast<int>(s); }

}  // namespace

// There is nothing to set up or tear down, so these always succeed.
int WSAStartup() { return 0; }
int WSACleanup() { return 0; }
int WSAGetLastError() { return t_last_error; }

SOCKET socket(int family, int type, int protocol) {
  // SOCK_CLOEXEC keeps the socket out of programs started by exec.
  int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    Fail();
    return INVALID_SOCKET;
  }
  return fd;
}

int bind(SOCKET s, const sockaddr* address, int length) {
  // SO_REUSEADDR is set before every bind so that a recently used port can be bound again. Its
  // result is not checked.
  int yes = 1;
  ::setsockopt(Fd(s), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  return ::bind(Fd(s), address, static_cast<socklen_t>(length)) == 0 ? 0 : Fail();
}

int listen(SOCKET s, int backlog) {
  if (::listen(Fd(s), backlog) != 0) return Fail();
  // The socket is recorded as listening only once listen succeeds.
  NoteListening(s);
  return 0;
}

int connect(SOCKET s, const sockaddr* address, int length) {
  // An immediate success is still recorded as connecting, so FD_CONNECT is posted for it too.
  if (::connect(Fd(s), address, static_cast<socklen_t>(length)) == 0) {
    NoteConnecting(s);
    return 0;
  }
  Fail();
  // Fail does not change errno, so this still tests connect's result. A connect in progress is
  // reported as WSAEWOULDBLOCK rather than the WSAEINPROGRESS that Fail stored.
  if (errno == EINPROGRESS) {
    NoteConnecting(s);
    t_last_error = WSAEWOULDBLOCK;
  }
  return SOCKET_ERROR;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
  // This comes before any outcome, so even a failing accept re-enables FD_ACCEPT.
  NoteAcceptCalled(s);
  // Hand-ins queued for tests are served before real pending connections.
  int fd = TakePendingConnection(s);
  if (fd >= 0) {
    if (address != nullptr && length != nullptr) {
      // A handed-in descriptor has no IPv4 peer: it reads as the loopback address, port 0.
      sockaddr_in peer{};
      peer.sin_family = AF_INET;
      peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      // The copy is cut to the caller's buffer. A length of 8 gets the first 8 bytes of the
      // 16-byte address, and *length becomes 8.
      int n = *length < static_cast<int>(sizeof peer) ? *length : static_cast<int>(sizeof peer);
      std::memcpy(address, &peer, static_cast<size_t>(n));
      *length = n;
    }
    return fd;
  }
  // size is passed in and out only when the caller gave a length.
  socklen_t size = length != nullptr ? static_cast<socklen_t>(*length) : 0;
  fd = ::accept4(Fd(s), address, length != nullptr ? &size : nullptr, SOCK_CLOEXEC);
  if (fd < 0) {
    Fail();
    return INVALID_SOCKET;
  }
  if (length != nullptr) *length = static_cast<int>(size);
  return fd;
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  // This is noted before validating length, so even an invalid call re-enables FD_READ.
  NoteRecvCalled(s);
  // A negative length is refused because the cast to size_t would turn it into a huge size.
  if (length < 0) {
    t_last_error = WSAEINVAL;
    return SOCKET_ERROR;
  }
  ssize_t n = ::recv(Fd(s), buffer, static_cast<size_t>(length), flags);
  return n < 0 ? Fail() : static_cast<int>(n);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  if (length < 0) {
    t_last_error = WSAEINVAL;
    return SOCKET_ERROR;
  }
  ssize_t n = ::send(Fd(s), buffer, static_cast<size_t>(length), flags | MSG_NOSIGNAL);
  // A short send means the socket's buffer is full, as a would-block does: FD_WRITE tells when there is room.
  if (n >= 0 && n < length) NoteSendBlocked(s);
  if (n >= 0) return static_cast<int>(n);
  // A full buffer arms FD_WRITE. This must happen before Fail stores the error code.
  if (errno == EAGAIN || errno == EWOULDBLOCK) NoteSendBlocked(s);
  return Fail();
}

int closesocket(SOCKET s) {
  // The socket is forgotten before closing. Once the descriptor is closed, its number can go to a
  // new socket.
  ForgetSocket(s);
  return ::close(Fd(s)) == 0 ? 0 : Fail();
}

int ioctlsocket(SOCKET s, long command, unsigned long* argument) {
  // FIONREAD_COMMAND is the only command accepted.
  if (command != FIONREAD_COMMAND || argument == nullptr) {
    t_last_error = WSAEINVAL;
    return SOCKET_ERROR;
  }
  int waiting = 0;
  if (::ioctl(Fd(s), FIONREAD, &waiting) != 0) return Fail();
  *argument = static_cast<unsigned long>(waiting);
  return 0;
}

int WSAAsyncSelect(SOCKET s, HWND window, UINT message, long events) {
  // The existing flags are read and kept, adding only O_NONBLOCK. Events are registered only once
  // that succeeds.
  int flags = ::fcntl(Fd(s), F_GETFL);
  if (flags < 0 || ::fcntl(Fd(s), F_SETFL, flags | O_NONBLOCK) != 0) return Fail();
  RegisterAsyncSocket(s, window, message, events);
  return 0;
}

}  // namespace tervalo::platform
