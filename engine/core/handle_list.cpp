// handle_list.cpp -- the intrusive doubly linked list between a head and a tail sentinel.
#include "engine/core/ring_buffer.h"

namespace tervalo {

int InitHandleLinkList(HandleLink* head, HandleLink* tail) {
  *head = HandleLink{-1, nullptr, nullptr, tail};
  *tail = HandleLink{-1, nullptr, head, nullptr};
  return 0;
}

// New nodes go first, right after the head.
int InsertHandleLink(HandleLink* head, HandleLink* node, int handle, void* data) {
  *node = HandleLink{handle, data, head, head->next};
  head->next->prev = node;
  head->next = node;
  return 0;
}

int RemoveHandleLink(HandleLink* node) {
  node->prev->next = node->next;
  node->next->prev = node->prev;
  return 0;
}

}  // namespace tervalo
