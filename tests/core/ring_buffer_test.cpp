// ring_buffer_test.cpp -- the byte ring's wrapping, growth and reads, and the handle list's order.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/ring_buffer.h"
#include "engine/core/tracked_memory.h"

using namespace tervalo;

namespace {

// A ring of the given size holding the bytes of data from read_offset on, wrapping.
RingBuffer MakeRing(int size, int read_offset, const std::string& data) {
  RingBuffer ring{};
  ring.buffer = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(size, "", 0));
  ring.size = size;
  ring.read_offset = read_offset;
  ring.data_bytes = static_cast<int32_t>(data.size());
  for (size_t i = 0; i < data.size(); ++i) ring.buffer[(read_offset + i) % size] = static_cast<uint8_t>(data[i]);
  ring.write_offset = static_cast<int32_t>((read_offset + data.size()) % size);
  return ring;
}

std::string ReadAll(RingBuffer* ring, int count, int peek = 0) {
  std::string out(static_cast<size_t>(count), '\0');
  EXPECT_EQ(ReadRingBuffer(ring, out.data(), count, peek), 0);
  return out;
}

}  // namespace

TEST(RingBuffer, ReadsWrapAndFold) {
  RingBuffer ring = MakeRing(16, 12, "ABCDEFGH");
  EXPECT_EQ(ReadAll(&ring, 8, 1), "ABCDEFGH");  // peeking leaves the bytes stored
  EXPECT_EQ(ring.data_bytes, 8);
  EXPECT_EQ(ring.read_offset, 12);
  EXPECT_EQ(ReadAll(&ring, 8), "ABCDEFGH");
  EXPECT_EQ(ring.read_offset, 4);
  EXPECT_EQ(ring.data_bytes, 0);
  FreeRingBuffer(&ring);

  ring = MakeRing(8, 0, "wxyz");
  ring.read_offset = 8;  // equal to the size: reads from 0
  EXPECT_EQ(ReadAll(&ring, 2), "wx");
  EXPECT_EQ(ring.read_offset, 2);
  FreeRingBuffer(&ring);
}

TEST(RingBuffer, ShortOrNegativeReadsChangeNothing) {
  RingBuffer ring = MakeRing(16, 3, "123456789");
  char out[16];
  EXPECT_EQ(ReadRingBuffer(&ring, out, 10, 0), -1);
  EXPECT_EQ(ReadRingBuffer(&ring, out, -1, 0), -1);
  EXPECT_EQ(ring.read_offset, 3);
  EXPECT_EQ(ring.data_bytes, 9);
  EXPECT_EQ(ReadAll(&ring, 9), "123456789");
  FreeRingBuffer(&ring);
  EXPECT_EQ(ring.buffer, nullptr);
  EXPECT_EQ(ring.size, 0);
}

TEST(RingBuffer, GrowthKeepsOrderAndSizesToAddedPlusHalfAgainStoredPlus1000) {
  RingBuffer empty{};
  EXPECT_EQ(ReserveRingBuffer(&empty, 0), 0);
  EXPECT_EQ(empty.buffer, nullptr);  // nothing to add, nothing allocated
  EXPECT_EQ(ReserveRingBuffer(&empty, 24), 0);
  EXPECT_EQ(empty.size, 1024);
  FreeRingBuffer(&empty);

  std::string data;
  for (int i = 0; i < 100; ++i) data += static_cast<char>('!' + i % 90);
  RingBuffer ring = MakeRing(120, 70, data);  // wraps: 50 bytes at the end, 50 at the start
  EXPECT_EQ(ReserveRingBuffer(&ring, 10), 0);  // room already
  EXPECT_EQ(ring.size, 120);
  EXPECT_EQ(ReserveRingBuffer(&ring, 50), 0);
  EXPECT_EQ(ring.size, 50 + 150 + 1000);
  EXPECT_EQ(ring.read_offset, 0);
  EXPECT_EQ(ring.write_offset, 100);
  EXPECT_EQ(ReadAll(&ring, 100), data);
  FreeRingBuffer(&ring);
}

TEST(RingBuffer, FailedGrowthKeepsTheData) {
  RingBuffer ring = MakeRing(64, 60, "keepme");
  int count = GetTrackedMemoryBlockCount();
  // No int-sized ring can hold this: the growth fails and the stored bytes stay.
  EXPECT_EQ(ReserveRingBuffer(&ring, 0x7FFFFF00), -1);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), count);
  EXPECT_EQ(ring.size, 64);
  EXPECT_EQ(ReadAll(&ring, 6), "keepme");
  FreeRingBuffer(&ring);
}

TEST(HandleList, InsertWalkAndRemove) {
  HandleLinkList list;
  InitHandleLinkList(&list.head, &list.tail);
  EXPECT_EQ(list.head.next, &list.tail);
  EXPECT_EQ(list.tail.prev, &list.head);
  EXPECT_EQ(list.head.handle, -1);

  auto walk = [&list] {
    std::vector<int> handles;
    for (HandleLink* node = list.head.next; node->next != nullptr; node = node->next) handles.push_back(node->handle);
    return handles;
  };
  EXPECT_TRUE(walk().empty());

  HandleLink a, b;
  int record_a = 0, record_b = 0;
  InsertHandleLink(&list.head, &a, 10, &record_a);
  InsertHandleLink(&list.head, &b, 20, &record_b);
  EXPECT_EQ(walk(), (std::vector<int>{20, 10}));
  EXPECT_EQ(b.data, &record_b);

  RemoveHandleLink(&b);
  EXPECT_EQ(walk(), (std::vector<int>{10}));
  RemoveHandleLink(&a);
  EXPECT_EQ(list.head.next, &list.tail);
  EXPECT_EQ(list.tail.prev, &list.head);
}

TEST(RingBuffer, WritesWrapAroundTheEndAndGrowWhenFull) {
  const struct {
    int size, read_offset;
    std::string stored, written;
    int size_after, write_offset_after;
  } cases[] = {
      {16, 4, "ab", "cdef", 16, 10},          // room in front
      {16, 12, "ab", "cdefgh", 16, 4},        // wraps: two bytes at the end, four at the start
      {16, 10, "abcdef", "ghijkl", 16, 6},    // the free room wraps too
      {8, 2, "abcdef", "ghi", 3 + 6 * 3 / 2 + 1000, 9},  // too little room: grows, stored bytes first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    RingBuffer ring = MakeRing(c.size, c.read_offset, c.stored);
    ASSERT_EQ(WriteRingBuffer(&ring, c.written.data(), static_cast<int>(c.written.size())), 0);
    EXPECT_EQ(ring.size, c.size_after);
    EXPECT_EQ(ring.write_offset, c.write_offset_after);
    EXPECT_EQ(ReadAll(&ring, ring.data_bytes), c.stored + c.written);
    FreeRingBuffer(&ring);
  }
  RingBuffer ring{};
  EXPECT_EQ(WriteRingBuffer(&ring, "x", -1), -1);
  EXPECT_EQ(ring.data_bytes, 0);
}
