// ring_buffer.h -- the growable byte ring and the intrusive handle list that records embed.
#pragma once

#include <cstdint>

namespace tervalo {

struct RingBuffer {
  uint8_t* buffer;
  int32_t read_offset;
  int32_t write_offset;
  int32_t data_bytes;
  int32_t size;
};

int WrapRingBufferOffsets(RingBuffer* ring);
int ReserveRingBuffer(RingBuffer* ring, int bytes_to_add);
int ReadRingBuffer(RingBuffer* ring, void* destination, int count, int peek);
// Appends bytes, growing the ring as needed; 0, or -1 with nothing appended when it cannot grow.
int WriteRingBuffer(RingBuffer* ring, const void* source, int count);
int FreeRingBuffer(RingBuffer* ring);

struct HandleLink {
  int32_t handle;  // -1 in the sentinels
  void* data;
  HandleLink* prev;
  HandleLink* next;
};

struct HandleLinkList {
  HandleLink head;
  HandleLink tail;
};

int InitHandleLinkList(HandleLink* head, HandleLink* tail);
int InsertHandleLink(HandleLink* head, HandleLink* node, int handle, void* data);
int RemoveHandleLink(HandleLink* node);

}  // namespace tervalo
