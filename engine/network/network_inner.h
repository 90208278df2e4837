// network_inner.h -- what the network layer's files share: handle values and record set-up.
#pragma once

#include "engine/core/main_window.h"
#include "engine/network/network.h"

namespace tervalo {

inline int NetWorkHandleOf(int slot, int check) { return MakeHandleValue(HANDLE_KIND_NETWORK, check, slot); }

// A zeroed record in use in the slot, linked after the live list's head, framing and auto-close from the
// settings; null when memory ran out.
NetWorkRecord* NewNetWorkRecord(int slot);
void CommitNetWorkCheck();
// Unlinks, closes the socket, frees the rings and the record, clears the slot.
void DropNetWorkRecord(int slot);
void UnregisterNetWorkWindowClass();

// The common start of RecvSocket and SendSocket (their guard already set): runs the pump, then gives the
// record to work on, or null with *result -1 and the function's log line when it is not usable.
NetWorkRecord* EnterTransfer(int handle, const char* function, int* result);

// Moves count bytes between the socket and the ring at *offset (its read or write offset), in two pieces
// when they pass the ring's end. Returns the bytes moved; 0 when the first piece moved nothing. A failed
// second piece leaves the offset at the ring's start with only the first piece counted.
// The events a listening socket is registered for.
inline constexpr long NETWORK_LISTENER_EVENTS = platform::FD_ACCEPT | platform::FD_CLOSE;

// The re-entry guard of RecvSocket or SendSocket. A call refused while it is held comes from an event the
// socket stand-in will not tell again, so the handle is kept (once) and its transfer run after the guard
// is released; the refused call itself still returns -1.
struct TransferGuard {
  int32_t held;
  int32_t draining;
  int32_t owed_handle[NETWORK_TABLE_SIZE];  // by slot: the handle owed a transfer, 0 for none
  int32_t owed_slots[NETWORK_TABLE_SIZE];   // a ring of the slots owed, in the order refused
  int32_t first_owed;
  int32_t owed_count;
};
using NetWorkTransfer = int (*)(int handle);
// Runs transfer(handle) under the guard, then every transfer owed meanwhile.
int RunGuardedTransfer(TransferGuard* guard, int handle, NetWorkTransfer transfer);

using SocketPiece = int (*)(platform::SOCKET s, char* bytes, int count);
int MoveThroughRing(platform::SOCKET s, RingBuffer* ring, int32_t* offset, int count, SocketPiece piece);

}  // namespace tervalo
