// async_sockets.h -- the table of sockets whose readiness becomes window messages (winsock.cpp's side of it).
#pragma once

#include "platform/winsock/winsock.h"

namespace tervalo::platform {

void RegisterAsyncSocket(SOCKET s, HWND window, UINT message, long events);
// Unregisters the socket, drops its hand-ins and the events still queued for it: the descriptor number is
// reused at once by the next socket, which must not receive them.
void ForgetSocket(SOCKET s);
void NoteListening(SOCKET s);
void NoteConnecting(SOCKET s);
// The calls that re-enable an event once it was posted.
void NoteAcceptCalled(SOCKET s);
void NoteRecvCalled(SOCKET s);
void NoteSendBlocked(SOCKET s);
// A handed-in descriptor for the listener, or -1.
int TakePendingConnection(SOCKET listener);

}  // namespace tervalo::platform
