// graph_handle_test.cpp -- slot choice, check values, refused handles and shared stores of graphic handles.
#include <cstdlib>
#include <vector>

#include "engine/core/handle.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_store.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/screen_info.h"
#include "tests/graphics/graphics_fixture.h"

namespace tervalo::testing {
namespace {

using GraphHandleTest = GraphicsTest;

// The slot index is the handle's low 16 bits.
int SlotOf(int handle) { return handle & 0xFFFF; }

TEST_F(GraphHandleTest, NewHandlesTakeTheEndIndexAndItFallsBack) {
  int handles[10];
  for (int& h : handles) {
    h = CreateBlankGraph(4, 4, 0);
    ASSERT_GE(h, 0);
    EXPECT_EQ(HandleKindOf(h), HANDLE_KIND_GRAPH);
  }
  int first = SlotOf(handles[0]);
  EXPECT_EQ(ReleaseGraph(handles[5], 0), 0);
  int next = CreateBlankGraph(4, 4, 0);
  EXPECT_EQ(SlotOf(next), first + 10) << "a freed slot below the end is not reused yet";
  // The freed slot 5 stays empty below the end, so releasing the newest handle lowers end_index
  // from first + 11 to first + 10, and no further.
  ReleaseGraph(next, 0);  // the end index drops back past the empty slot below it
  EXPECT_EQ(g_GraphTable.end_index, first + 10);
  for (int i = 6; i <= 8; ++i) ReleaseGraph(handles[i], 0);
  ReleaseGraph(handles[9], 0);
  // Releasing slot 9 after 6 to 8 lets end_index fall past 9 to 6 and the already free slot 5,
  // stopping above 4.
  EXPECT_EQ(g_GraphTable.end_index, first + 5);
  for (int i = 0; i <= 4; ++i) ReleaseGraph(handles[i], 0);
  EXPECT_EQ(g_GraphTable.live_count, 0);
  EXPECT_EQ(g_GraphTable.end_index, 0);
}

TEST_F(GraphHandleTest, StaleForeignAndMalformedHandlesAreRefused) {
  int h = CreateBlankGraph(4, 4, 0);
  ASSERT_GE(h, 0);
  EXPECT_EQ(IsGraphHandleValid(h), 1);
  int slot = SlotOf(h);
  int check = HandleCheckOf(h);
  // Refused in turn: -1, the error bit, the sound kind, a wrong check value, a slot index of 32768
  // or more, and a neighbouring slot with no record.
  const int refused[] = {
      -1,
      h | static_cast<int>(HANDLE_ERROR_BIT),
      MakeHandleValue(HANDLE_KIND_SOUND, check, slot),
      MakeHandleValue(HANDLE_KIND_GRAPH, (check + 1) % HANDLE_CHECK_LIMIT, slot),
      h | 0x8000,  // slot index 32768 or more
      MakeHandleValue(HANDLE_KIND_GRAPH, check, slot + 1),
  };
  for (int bad : refused) {
    EXPECT_EQ(IsGraphHandleValid(bad), 0) << std::hex << bad;
    EXPECT_EQ(LookupGraphRecord(bad), nullptr);
    EXPECT_EQ(ReleaseGraph(bad, 0), -1);
    EXPECT_EQ(BlitGraph(0, 0, bad, 0), -1);
  }
  EXPECT_EQ(ReleaseGraph(h, 0), 0);
  EXPECT_EQ(IsGraphHandleValid(h), 0) << "released";
  int again = CreateBlankGraph(4, 4, 0);
  // The slot is reused under a new check value, which keeps the old handle invalid.
  EXPECT_EQ(SlotOf(again), slot) << "the end index fell back to this slot";
  EXPECT_NE(again, h);
  EXPECT_EQ(IsGraphHandleValid(h), 0) << "stale: the slot holds a record with another check value";
  ReleaseGraph(again, 0);
}

TEST_F(GraphHandleTest, CheckValuesWrapAfter2048) {
  int first = CreateBlankGraph(1, 1, 0);
  int check = HandleCheckOf(first);
  ReleaseGraph(first, 0);
  int last = -1;
  // Each create reuses the same slot, since the end index falls back after every release, and
  // takes the next check value. After HANDLE_CHECK_LIMIT creates, the count comes round to the
  // first one's value.
  for (int i = 1; i <= HANDLE_CHECK_LIMIT; ++i) {
    int h = CreateBlankGraph(1, 1, 0);
    ASSERT_GE(h, 0);
    last = h;
    ReleaseGraph(h, 0);
  }
  EXPECT_EQ(HandleCheckOf(last), check) << "the 2048th handle after reuses the check value";
  EXPECT_EQ(SlotOf(last), SlotOf(first));
}

TEST_F(GraphHandleTest, SharedStoreLivesUntilTheLastPieceIsReleased) {
  int blocks_before = GetTrackedMemoryBlockCount();
  GraphImage image = MakeImage(8, 4, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; });
  int pieces[2] = {-1, -1};
  // Cuts the 8 x 4 image into two 4 x 4 pieces that share one store.
  ASSERT_EQ(CreateDivGraphFromGraphImage(&image, nullptr, 2, 2, 1, 4, 4, pieces, 1, 0, 0), 0);
  FreeGraphImage(&image);
  GraphRecord* left = LookupGraphRecord(pieces[0]);
  GraphRecord* right = LookupGraphRecord(pieces[1]);
  ASSERT_NE(left, nullptr);
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(left->store, right->store);
  EXPECT_EQ(left->store->reference_count, 2) << "the whole graphic was released after cutting";
  EXPECT_EQ(right->x_in_store, 4);
  // Releasing the left piece leaves the store alive at count 1, and the right piece draws its blue
  // half. Releasing the last piece frees the store, so the tracked block count returns to its
  // starting value.
  ReleaseGraph(pieces[0], 0);
  ASSERT_EQ(BlitGraph(0, 0, pieces[1], 0), 0) << "the remaining piece still draws";
  EXPECT_EQ(ScreenPixel(0, 0), Rgb565(0, 0, 255));
  ReleaseGraph(pieces[1], 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks_before);
}

TEST_F(GraphHandleTest, DeleteNotificationAndReleaseAll) {
  int a = CreateBlankGraph(2, 2, 0);
  int b = CreateBlankGraph(2, 2, 0);
  int flag_a = 7;
  int flag_b = 7;
  // Registering writes 0 into the flag at once. Release, whether single or by ReleaseAllGraphs,
  // sets it to 1, and the handle is then refused.
  EXPECT_EQ(SetGraphDeleteNotify(a, &flag_a), 0);
  EXPECT_EQ(SetGraphDeleteNotify(b, &flag_b), 0);
  EXPECT_EQ(flag_a, 0);
  ReleaseGraph(a, 0);
  EXPECT_EQ(flag_a, 1);
  EXPECT_EQ(ReleaseAllGraphs(0), 0);
  EXPECT_EQ(flag_b, 1);
  EXPECT_EQ(g_GraphTable.live_count, 0);
  EXPECT_EQ(SetGraphDeleteNotify(b, &flag_b), -1);
}

TEST_F(GraphHandleTest, SourceNamesAreSharedByReference) {
  int a = CreateBlankGraph(4, 4, 0);
  // The relative path is stored as an absolute one. A piece cut from the graphic shares the same
  // name record, raising its count to 2, and releasing the parent drops the count back to 1.
  ASSERT_EQ(SetGraphSourceFile(a, "pictures/a.png", -1), 0);
  GraphRecord* record = LookupGraphRecord(a);
  ASSERT_NE(record->source_name, nullptr);
  EXPECT_EQ(record->source_name->path[0], '/');
  int piece = CreateSubGraph(1, 1, 2, 2, a);
  EXPECT_EQ(LookupGraphRecord(piece)->source_name, record->source_name);
  EXPECT_EQ(record->source_name->reference_count, 2);
  ReleaseGraph(a, 0);
  EXPECT_EQ(LookupGraphRecord(piece)->source_name->reference_count, 1);
  ReleaseGraph(piece, 0);
}

TEST_F(GraphHandleTest, SettingsAndRefusedSizes) {
  // The flag cannot be changed once the engine is running.
  EXPECT_EQ(SetHardwareRenderingFlag(0), -1) << "the engine is initialised";
  EXPECT_EQ(GetHardwareRenderingFlag(), 1);
  EXPECT_EQ(CreateBlankGraph(0, 4, 0), -1);
  EXPECT_EQ(CreateBlankGraph(4, -1, 0), -1);
  int a = CreateBlankGraph(4, 4, 0);
  // An x at the source width or a zero width is refused. A cut reaching past the 4 x 4 edge is
  // clipped, so (2, 1) with 10 x 10 gives 2 x 3.
  EXPECT_EQ(CreateSubGraph(4, 0, 1, 1, a), -1) << "x at the source width";
  EXPECT_EQ(CreateSubGraph(0, 0, 0, 2, a), -1);
  int cut = CreateSubGraph(2, 1, 10, 10, a);
  ASSERT_GE(cut, 0);
  EXPECT_EQ(LookupGraphRecord(cut)->width, 2);
  EXPECT_EQ(LookupGraphRecord(cut)->height, 3);
  EXPECT_EQ(g_GraphTable.live_count, 2);
  // A blank software graphic starts black.
  ASSERT_EQ(BlitGraph(10, 10, a, 0), 0);
  EXPECT_EQ(ScreenPixel(12, 12), 0);
}

TEST_F(GraphHandleTest, FullTableSearchesFromZeroThenEndsTheProcess) {
  // The running engine has threads (sound); the child must start afresh rather than fork them.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Fills every slot, frees slot 5 and expects the next allocation to search from zero and reuse
  // it (exit code 3 otherwise). One allocation beyond GRAPH_HANDLE_MAX must end the process with
  // code 255 before exit(4) is reached.
  EXPECT_EXIT(
      {
        std::vector<int> handles;
        while (g_GraphTable.live_count < GRAPH_HANDLE_MAX) handles.push_back(AllocGraphRecord());
        ReleaseGraph(handles[5], 0);
        int reused = AllocGraphRecord();
        if (SlotOf(reused) != SlotOf(handles[5])) std::exit(3);
        AllocGraphRecord();  // the 32,769th live graphic
        std::exit(4);
      },
      ::testing::ExitedWithCode(255), "");
}

}  // namespace
}  // namespace tervalo::testing
