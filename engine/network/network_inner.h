// network_inner.h -- what the network layer's files share: handle values and record set-up.
#pragma once

#include "engine/core/handle.h"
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

}  // namespace tervalo
