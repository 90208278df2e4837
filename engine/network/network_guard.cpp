// network_guard.cpp -- the transfer guard: a receive or send refused while another runs is run afterwards.
#include "engine/network/network_inner.h"

namespace tervalo {

namespace {

void Owe(TransferGuard* guard, int handle) {
  int slot = HandleIndexOf(handle);
  // A slot already queued keeps its place; the newest handle in it is the one that counts.
  if (guard->owed_handle[slot] == 0) {
    guard->owed_slots[(guard->first_owed + guard->owed_count) % NETWORK_TABLE_SIZE] = slot;
    ++guard->owed_count;
  }
  guard->owed_handle[slot] = handle;
}

int TakeOwed(TransferGuard* guard) {
  while (guard->owed_count > 0) {
    int slot = guard->owed_slots[guard->first_owed];
    guard->first_owed = (guard->first_owed + 1) % NETWORK_TABLE_SIZE;
    --guard->owed_count;
    int handle = guard->owed_handle[slot];
    guard->owed_handle[slot] = 0;
    if (handle != 0) return handle;
  }
  return 0;
}

}  // namespace

int RunGuardedTransfer(TransferGuard* guard, int handle, NetWorkTransfer transfer) {
  if (GetNetWorkRecord(handle) == nullptr) return -1;
  if (guard->held != 0) {
    Owe(guard, handle);
    return -1;
  }
  guard->held = 1;
  int result = transfer(handle);
  guard->held = 0;
  if (guard->draining != 0) return result;
  // Iteratively, not by recursion: each owed transfer may pump in more owed ones.
  guard->draining = 1;
  for (int owed; (owed = TakeOwed(guard)) != 0;) {
    if (GetNetWorkRecord(owed) == nullptr) continue;  // closed meanwhile
    guard->held = 1;
    transfer(owed);
    guard->held = 0;
  }
  guard->draining = 0;
  return result;
}

}  // namespace tervalo
