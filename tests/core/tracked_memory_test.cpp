// tracked_memory_test.cpp -- the tracked allocator: list, totals, block lines, damage checks and threads.
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log_state.h"
#include "engine/core/tracked_memory.h"
#include "log_fixture.h"

using namespace tervalo;

namespace {

// The header lies TRACKED_MEMORY_HEADER_SIZE bytes before the pointer that callers receive.
MemoryBlockHeader* HeaderOf(void* block) {
  return reinterpret_cast<MemoryBlockHeader*>(static_cast<char*>(block) - TRACKED_MEMORY_HEADER_SIZE);
}

std::string Addr(const void* p) {
  char text[32];
  // The address is formatted as lower-case hex, at least 8 digits wide, to match the log's addr
  // field.
  std::snprintf(text, sizeof text, "%08llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

// The ID is read from the header, so the expectations do not depend on how many allocations came
// earlier.
std::string Id(const void* block) { return std::to_string(HeaderOf(const_cast<void*>(block))->block_id); }

}  // namespace

using TrackedMemoryTest = LogFileTest;

TEST_F(TrackedMemoryTest, BlockLineShowsFieldsAndData) {
  auto* block = static_cast<unsigned char*>(AllocTrackedMemory(5, "", 0));
  const unsigned char bytes[] = {'a', 'b', 'c', 0x00, 0xFF};
  std::memcpy(block, bytes, 5);
  LogTrackedMemoryBlock(HeaderOf(block));
  // Kilobytes are bytes / 1024 with three decimals, so 5 gives 0.005. The <> part shows printable
  // bytes as themselves and the rest as '.', and the [] part shows every byte in hex.
  EXPECT_EQ(ReadLog(), "0:\tsize:5(0.005kb)  file:  line:0  ID:" + Id(block) + "  addr:" + Addr(block) +
                           "  data:<abc..> [61 62 63 00 ff]\r\n");
  FreeTrackedMemory(block);
}

TEST_F(TrackedMemoryTest, SizeZeroIsTracedWithEmptyData) {
  // 70000 does not fit in 16 bits: 70000 - 65536 = 4464.
  void* block = AllocTrackedMemory(0, "engine/core/very_long_name.cpp", 70000);
  ASSERT_NE(block, nullptr);
  // The name keeps its last 15 characters; the line its low 16 bits.
  EXPECT_EQ(ReadLog(), "0:mem alloc  \tsize:0(0.000kb)  file:y_long_name.cpp  line:4464  ID:" + Id(block) +
                           "  addr:" + Addr(block) + "  data:<> []\r\n");
  FreeTrackedMemory(block);
}

TEST_F(TrackedMemoryTest, DumpListsNewestFirstWithTotals) {
  // Other blocks may still be live in the process, so only the changes in count and total are
  // checked.
  int count = GetTrackedMemoryBlockCount();
  int64_t total = GetTrackedMemoryTotalSize();
  void* a = AllocTrackedMemoryZeroed(10, "a.cpp", 1);
  void* b = AllocTrackedMemoryZeroed(20, "b.cpp", 2);
  void* c = AllocTrackedMemoryZeroed(2048, "c.cpp", 3);
  FreeTrackedMemory(b);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), count + 2);
  // Freeing b leaves 10 + 2048 = 2058 bytes in two blocks.
  EXPECT_EQ(GetTrackedMemoryTotalSize(), total + 2058);
  if (count == 0) {  // alone in this process: the whole dump is known
    CreateLogFile();
    DumpTrackedMemory();
    std::string zeros16 = "[00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00]";
    // The dump runs newest first, c before a. 2058 / 1024 = 2.0098 prints as 2.010. The 2048-byte
    // block shows only its first 16 bytes.
    EXPECT_EQ(ReadLog(), "0:\r\n0:Alloc memory dump\r\n"
                         "0:\tsize:2048(2.000kb)  file:c.cpp  line:3  ID:" + Id(c) + "  addr:" + Addr(c) +
                             "  data:<................> " + zeros16 + "\r\n"
                         "0:\tsize:10(0.010kb)  file:a.cpp  line:1  ID:" + Id(a) + "  addr:" + Addr(a) +
                             "  data:<..........> [00 00 00 00 00 00 00 00 00 00]\r\n"
                         "0:\tTotal size:2058(2.010kb)  Alloc num:2\r\n0:\r\n");
  }
  FreeTrackedMemory(a);
  FreeTrackedMemory(c);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), count);
  EXPECT_EQ(GetTrackedMemoryTotalSize(), total);
  // With every block gone the list ends at its sentinel, and new blocks link after it.
  void* d = AllocTrackedMemory(7, "", 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), count + 1);
  EXPECT_EQ(CheckTrackedMemory(), 0);
  FreeTrackedMemory(d);
  // Freeing null changes nothing in the list.
  FreeTrackedMemory(nullptr);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), count);
}

TEST_F(TrackedMemoryTest, ReallocKeepsBytesZeroesTheRestAndTakesANewId) {
  int count = GetTrackedMemoryBlockCount();
  int64_t total = GetTrackedMemoryTotalSize();
  // A null block makes the reallocation a fresh allocation of 8 bytes.
  auto* block = static_cast<unsigned char*>(ReallocTrackedMemory(nullptr, 8, "", 0));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(HeaderOf(block)->size, 8);
  EXPECT_EQ(GetTrackedMemoryTotalSize(), total + 8);
  std::memset(block, 0xAB, 8);
  void* other = AllocTrackedMemory(1, "", 0);  // a newer neighbour whose links must follow the move
  int old_id = HeaderOf(block)->block_id;
  // Growing the block to 1 MiB must keep the 8 old bytes, zero the new ones, give a new ID and
  // move the neighbour's links.
  block = static_cast<unsigned char*>(ReallocTrackedMemory(block, 1 << 20, "", 0));
  ASSERT_NE(block, nullptr);
  EXPECT_NE(HeaderOf(block)->block_id, old_id);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(block[i], 0xAB);
  // The step of 4099 samples the zeroed tail at scattered offsets rather than reading every byte.
  for (int i = 8; i < (1 << 20); i += 4099) EXPECT_EQ(block[i], 0) << i;
  EXPECT_EQ(GetTrackedMemoryBlockCount(), count + 2);
  // The neighbour's 1 byte stays counted next to the grown block.
  EXPECT_EQ(GetTrackedMemoryTotalSize(), total + (1 << 20) + 1);
  EXPECT_EQ(CheckTrackedMemory(), 0);
  FreeTrackedMemory(block);
  FreeTrackedMemory(other);
  EXPECT_EQ(GetTrackedMemoryTotalSize(), total);
}

TEST_F(TrackedMemoryTest, NegativeSizesAreRefused) {
  int count = GetTrackedMemoryBlockCount();
  EXPECT_EQ(AllocTrackedMemory(-1, "", 0), nullptr);
  EXPECT_EQ(AllocTrackedMemoryZeroed(-100, "", 0), nullptr);
  void* block = AllocTrackedMemory(4, "", 0);
  // A refused reallocation returns null and leaves the old block listed with its size.
  EXPECT_EQ(ReallocTrackedMemory(block, -4, "", 0), nullptr);
  EXPECT_EQ(HeaderOf(block)->size, 4);  // the old block stays valid and listed
  EXPECT_EQ(GetTrackedMemoryBlockCount(), count + 1);
  FreeTrackedMemory(block);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), count);
}

TEST_F(TrackedMemoryTest, DamagedHeaderIsFoundAndLogged) {
  auto* block = static_cast<char*>(AllocTrackedMemory(3, "", 0));
  std::memcpy(block, "xyz", 3);
  // This points at the first byte of the header's size field, and XOR with 0x40 turns 3 into 67,
  // the size the damage line then reports.
  char* size_byte = block - TRACKED_MEMORY_HEADER_SIZE + offsetof(MemoryBlockHeader, size);
  char saved = *size_byte;
  *size_byte = static_cast<char>(saved ^ 0x40);
  // A damaged header makes the check return -1 and log the block.
  EXPECT_EQ(CheckTrackedMemory(), -1);

  // "以下のメモリ確保情報が破損しました" in Shift-JIS, then the block line on the same line.
  std::string sjis = ToShiftJis(u8"以下のメモリ確保情報が破損しました");
  // Checking the prefix first tells a failed text conversion apart from a wrong log line.
  ASSERT_EQ(sjis.substr(0, 4), "\x88\xc8\x89\xba");  // 以下
  EXPECT_EQ(ReadLog(), "0:" + sjis + "\tsize:67(0.065kb)  file:  line:0  ID:" + Id(block) + "  addr:" +
                           Addr(block) + "  data:<xyz> [78 79 7a]\r\n");

  *size_byte = saved;
  // With the byte restored the check passes again, and the block is freed undamaged.
  EXPECT_EQ(CheckTrackedMemory(), 0);
  FreeTrackedMemory(block);
}

TEST_F(TrackedMemoryTest, BlockIdWrapsAfter65536Allocations) {
  void* first = AllocTrackedMemory(1, "", 0);
  int id = HeaderOf(first)->block_id;
  // If the first block has ID k, the loop uses k+1 to k+65535 and the next one gets k+65536. Its
  // equality with k shows the IDs wrap at 16 bits.
  for (int i = 0; i < 65535; ++i) FreeTrackedMemory(AllocTrackedMemory(1, "", 0));
  void* again = AllocTrackedMemory(1, "", 0);
  EXPECT_EQ(HeaderOf(again)->block_id, id);
  FreeTrackedMemory(first);
  FreeTrackedMemory(again);
}

TEST_F(TrackedMemoryTest, ManyThreadsAtOnceKeepListAndTotalsExact) {
  int count = GetTrackedMemoryBlockCount();
  int64_t total = GetTrackedMemoryTotalSize();
  constexpr int kThreads = 8;
  constexpr int kRounds = 4000;
  std::vector<std::thread> threads;
  std::vector<int> damaged(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &damaged] {
      std::vector<unsigned char*> live;
      for (int i = 0; i < kRounds; ++i) {
        // Sizes run from 1 to 300 and differ between threads, so blocks of many sizes are linked
        // and unlinked at once.
        int size = 1 + (i * 37 + t * 11) % 300;
        auto* block = static_cast<unsigned char*>(AllocTrackedMemory(size, "thread", t));
        // Every byte carries the thread's own mark, t + 1. A block that another thread overwrote
        // or was handed shows a wrong first byte.
        std::memset(block, t + 1, static_cast<size_t>(size));
        live.push_back(block);
        // Every third round grows the oldest live block to 512 bytes, so moves race with other
        // threads' allocations and frees.
        if (i % 3 == 0) {
          unsigned char* grown = static_cast<unsigned char*>(ReallocTrackedMemory(live.front(), 512, "thread", t));
          if (grown[0] != t + 1) damaged[t] = 1;
          live.front() = grown;
        }
        // Odd rounds free the newest block, so each thread's live list grows by about one block
        // every two rounds.
        if (i % 2 == 1) {
          if (live.back()[0] != t + 1) damaged[t] = 1;
          FreeTrackedMemory(live.back());
          live.pop_back();
        }
      }
      for (unsigned char* block : live) {
        if (block[0] != t + 1) damaged[t] = 1;
        FreeTrackedMemory(block);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Each thread writes only its own flag, so the vector needs no lock.
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(damaged[t], 0) << t;
  // Once every thread has joined and freed its blocks, the list must be intact and the count and
  // total back where they started.
  EXPECT_EQ(CheckTrackedMemory(), 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), count);
  EXPECT_EQ(GetTrackedMemoryTotalSize(), total);
}
