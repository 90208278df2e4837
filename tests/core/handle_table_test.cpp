// handle_table_test.cpp -- the shared handle table: lookups that refuse foreign handles, slot reuse, the end index.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/handle_table.h"

namespace tervalo {
namespace {

// Each record is kept in the table by pointer. Make sets check to the check value the table handed
// out and value to the slot it went into, so a record that is found can be matched against its
// handle's index.
struct Item {
  int check;
  int value;
};

// This is the table's capacity. The lookup cases use it as the first index past the end.
constexpr int kSlots = 4;
using ItemTable = HandleTable<Item, HANDLE_KIND_MUSIC, kSlots>;

// A table with its records: made and freed the way the engine's tables do it.
struct Fixture {
  ItemTable table{};
  // Owns every record made, so the raw pointers placed in the table stay valid until the fixture
  // is destroyed, even after their slots are freed.
  std::vector<std::unique_ptr<Item>> owned;

  // The check is taken before the record is placed, so the handle returned carries the check that
  // was current at that moment.
  int Make(int slot) {
    owned.push_back(std::make_unique<Item>(Item{TakeHandleCheck(table), slot}));
    PlaceHandleRecord(table, slot, owned.back().get());
    return HandleOfSlot(table, slot);
  }
  int MakeNext() { return Make(NextFreeSlot(table)); }
  // Removal goes by index only, so the check bits of the handle passed in are not compared here.
  void Free(int handle) { RemoveHandleRecord(table, HandleIndexOf(handle)); }
};

TEST(HandleTable, HandleValuesKeepTheirLayout) {
  Fixture f;
  f.table.next_check = 5;
  EXPECT_EQ(f.Make(3), 0x40050003) << "kind 8 in bits 27-30, check in 16-26, slot in 0-15";
  f.table.next_check = HANDLE_CHECK_LIMIT - 1;
  // With next_check at 2047, 0x40000000 for the kind plus 2047 << 16 = 0x07FF0000 gives 0x47FF0000
  // at slot 0. Taking that last check wraps the counter back to zero.
  EXPECT_EQ(f.Make(0), 0x47FF0000);
  EXPECT_EQ(f.table.next_check, 0) << "the check counter wraps at 2048";
}

TEST(HandleTable, LookupFindsOnlyTheLiveHandleOfItsOwnKind) {
  Fixture f;
  int first = f.MakeNext();  // slot 0, check 0
  int second = f.MakeNext();  // slot 1, check 1
  f.Free(first);
  f.Make(0);                  // slot 0 again, check 2
  // The handle is recomputed from the slot so it carries the check given on reuse, not the one the
  // slot first had.
  int reused = HandleOfSlot(f.table, 0);
  const struct {
    const char* what;
    int handle;
    bool found;
  } cases[] = {
      {"a fresh handle", second, true},
      {"the handle of a reused slot", reused, true},
      {"a stale handle whose slot was reused", first, false},
      {"a free slot", MakeHandleValue(HANDLE_KIND_MUSIC, 0, 2), false},
      {"another kind with the same bits", MakeHandleValue(HANDLE_KIND_SOUND, 1, 1), false},
      {"the next check value in a live slot", MakeHandleValue(HANDLE_KIND_MUSIC, 2, 1), false},
      {"an index at the capacity", MakeHandleValue(HANDLE_KIND_MUSIC, 1, kSlots), false},
      {"the largest index", MakeHandleValue(HANDLE_KIND_MUSIC, 1, 0xFFFF), false},
      {"the error value", -1, false},
      {"a live handle with the error bit", static_cast<int>(static_cast<uint32_t>(second) | HANDLE_ERROR_BIT), false},
      {"zero", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Item* item = LookupHandle(f.table, c.handle);
    EXPECT_EQ(item != nullptr, c.found);
    if (item != nullptr) {
      // Each record's value is its slot, so this confirms that the record found is the one in the
      // slot the handle names.
      EXPECT_EQ(item->value, HandleIndexOf(c.handle));
    }
  }
}

TEST(HandleTable, SlotsFillUpwardsThenTheLowestFreeOneIsReused) {
  Fixture f;
  int handles[kSlots];
  for (int& h : handles) h = f.MakeNext();
  EXPECT_EQ(NextFreeSlot(f.table), -1) << "full";
  EXPECT_EQ(FirstFreeSlot(f.table), -1);
  f.Free(handles[1]);
  f.Free(handles[2]);
  EXPECT_EQ(f.table.end_index, kSlots) << "the top slot still lives";
  // Slot 3 is still live, so end_index stays at 4. With no slot past the end, the lowest free
  // slot, 1, is given.
  EXPECT_EQ(NextFreeSlot(f.table), 1) << "no room past the end: the lowest free slot";
  // With a limit of 1, only slot 0 is searched, and it is live.
  EXPECT_EQ(FirstFreeSlot(f.table, 1), -1) << "a limit keeps the slots above it out";
  f.Free(handles[3]);
  // Freeing slot 3 leaves slots 1 to 3 free, so the end falls to 1, just past live slot 0.
  EXPECT_EQ(f.table.end_index, 1) << "the end drops past every free slot below the freed top one";
  EXPECT_EQ(NextFreeSlot(f.table), 1);
  EXPECT_EQ(f.table.live_count, 1);
}

TEST(HandleTable, EndIndexFollowsRemovalsInAnyOrder) {
  const struct {
    std::vector<int> made;     // slots filled, in order
    std::vector<int> removed;  // slots emptied, in order
    int end_index;
  } cases[] = {
      {{0, 1, 2}, {1}, 3},
      {{0, 1, 2}, {2}, 2},
      {{0, 1, 2}, {1, 2}, 1},
      {{0, 1, 2}, {0, 1, 2}, 0},
      {{0, 3}, {3}, 1},
      {{2}, {2}, 0},
      {{3, 0}, {0}, 4},
  };
  // For example, made {0, 3} and removed {3}: slots 1 and 2 were never filled, so the end falls to
  // 1. Made {3, 0} and removed {0}: slot 3 still lives, so the end stays at 4.
  for (const auto& c : cases) {
    Fixture f;
    for (int slot : c.made) f.Make(slot);
    for (int slot : c.removed) RemoveHandleRecord(f.table, slot);
    EXPECT_EQ(f.table.end_index, c.end_index);
    EXPECT_EQ(f.table.live_count, static_cast<int>(c.made.size() - c.removed.size()));
  }
}

TEST(HandleTable, VisitsEveryLiveRecordEvenWhileRemovingThem) {
  Fixture f;
  for (int i = 0; i < kSlots; ++i) f.MakeNext();
  f.Free(HandleOfSlot(f.table, 1));
  std::vector<int> seen;
  // The callback frees the record it is handed. Seeing 0, 2, 3 shows that free slot 1 is skipped
  // and that removing the current record does not skip the next one.
  ForEachHandleRecord(f.table, [&](int handle, Item* item) {
    EXPECT_EQ(LookupHandle(f.table, handle), item);
    seen.push_back(item->value);
    RemoveHandleRecord(f.table, HandleIndexOf(handle));
  });
  EXPECT_EQ(seen, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(f.table.live_count, 0);
  EXPECT_EQ(f.table.end_index, 0);
}

}  // namespace
}  // namespace tervalo
