// model_tables_test.cpp -- the model tables' start and end, handle checks, reserved slots and shared bases.
#include <gtest/gtest.h>

#include "engine/core/handle.h"
#include "tests/graphics/model_fixture.h"

namespace tervalo::testing {
namespace {

// The given kind, one texture set, three vertices and three indices, with no data.
ModelMeshSpec SmallMesh(int kind = 0) { return ModelMeshSpec{kind, 0, 1, 0, 3, 3, nullptr, nullptr}; }

int MakeBase(int frames = 2) {
  // Two meshes of kinds 0 and 1 and one 8 × 8 material; frames is passed straight to the base.
  ModelMeshSpec meshes[2] = {SmallMesh(0), SmallMesh(1)};
  std::vector<uint8_t> picture = MakeTgaFile(8, 8, [](int x, int) { return x * 0x102030u; });
  ModelMaterialSpec material = MaterialOf(picture);
  return CreateModelBase(meshes, 2, &material, 1, frames);
}

TEST_F(BothPathsTest, SoftwareModeLeavesTheModelTablesUnstarted) {
  // With false the model tables are never started, so creation and reservation fail and ending
  // frees nothing.
  ASSERT_NO_FATAL_FAILURE(Start(false, 64, 48, 32, 32));
  EXPECT_EQ(g_ModelSystemState.initialised, 0);
  EXPECT_EQ(MakeBase(), -1);
  EXPECT_EQ(ReserveModelBaseSlot(), -1);
  int blocks = GetTrackedMemoryBlockCount();
  EXPECT_EQ(EndModelSystem(), 0);
  EXPECT_EQ(g_ModelSystemState.initialised, 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// The end deletes instances, then bases, frees both tables and the built-in textures; a second end does nothing.
TEST_F(ModelTest, EndFreesEverythingOnceAndTheEngineEndsWithNothingAllocated) {
  // The fixture already started the tables; ending them first gives the block count to come back
  // to.
  ASSERT_EQ(EndModelSystem(), 0);
  int blocks = GetTrackedMemoryBlockCount();
  ASSERT_EQ(StartModelSystem(), 0);
  int base = MakeBase();
  ASSERT_GE(base, 0);
  ASSERT_GE(CreateModelInstance(base), 0);
  ASSERT_GE(CreateModelInstance(base), 0);
  ASSERT_GE(ReserveModelBaseSlot(), 0);
  ASSERT_GE(ReserveModelInstanceSlot(), 0);
  // A further holder the end does not know of: the base is freed all the same.
  BaseRecord(base)->reference_count += 5;
  // The five extra references do not keep the base: the end frees it whatever its count.
  EXPECT_EQ(EndModelSystem(), 0);
  EXPECT_EQ(g_ModelSystemState.initialised, 0);
  // Both tables and the built-in texture handles are reset, so a restart begins empty.
  EXPECT_EQ(g_ModelSystemState.bases.slots, nullptr);
  EXPECT_EQ(g_ModelSystemState.bases.capacity, 0);
  EXPECT_EQ(g_ModelSystemState.instances.slots, nullptr);
  EXPECT_EQ(g_ModelSystemState.builtin_graphs[0], -1);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
  // A second end finds nothing started and allocates or frees nothing.
  EXPECT_EQ(EndModelSystem(), 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);

  // Started again, with models left at the engine's end.
  ASSERT_EQ(StartModelSystem(), 0);
  base = MakeBase();
  ASSERT_GE(CreateModelInstance(base), 0);
  // Shutdown with a live base and instance must still log zero allocations.
  ShutDownEngine();
  EXPECT_NE(ReadLog().find("Alloc num:0"), std::string::npos);
}

TEST_F(ModelTest, BadHandlesAreRefusedWithoutReadingTheTables) {
  int base = MakeBase();
  ASSERT_GE(base, 0);
  int instance = CreateModelInstance(base);
  ASSERT_GE(instance, 0);
  // With capacity 8, MakeModelBaseHandle(8) is one past the last slot.
  int capacity = g_ModelSystemState.bases.capacity;
  ASSERT_EQ(capacity, 8);
  // The mask 0x78000000 covers bits 27 to 30, the kind field as these handles rewrite it. A base
  // handle carrying the instances' kind, or kind 0, is refused.
  std::vector<int> bad_bases = {
      MakeModelBaseHandle(capacity),       // at the capacity: past the slots
      MakeModelBaseHandle(0x1FFFF),        // far past
      MakeModelBaseHandle(1),              // a free slot
      base | static_cast<int>(0x80000000u),  // sign
      (base & ~0x78000000) | (2 << 27),    // other kinds
      (base & ~0x78000000) | (HANDLE_KIND_MODEL << 27),
      base & ~0x78000000,
  };
  // Any one of bits 17 to 26 set makes a handle refused, although its slot bits still point at the
  // live base.
  for (int bit = 17; bit <= 26; ++bit) bad_bases.push_back(base | (1 << bit));
  for (int bad : bad_bases) {
    EXPECT_EQ(DeleteModelBase(bad), -1) << std::hex << bad;
    EXPECT_EQ(ReleaseModelBaseBuffers(bad), -1) << std::hex << bad;
    EXPECT_EQ(BuildModelBaseBuffers(bad, 1), -1) << std::hex << bad;
    EXPECT_EQ(CreateModelInstance(bad), -1) << std::hex << bad;
  }
  // The bad instances are: the slot at capacity, a check value one off (wrapped by
  // HANDLE_CHECK_LIMIT), the light kind, the next slot, the sign bit, and the base handle itself.
  int slot = HandleIndexOf(instance);
  int check = HandleCheckOf(instance);
  const int bad_instances[] = {
      MakeHandleValue(HANDLE_KIND_MODEL, check, g_ModelSystemState.instances.capacity),
      MakeHandleValue(HANDLE_KIND_MODEL, (check + 1) % HANDLE_CHECK_LIMIT, slot),
      MakeHandleValue(HANDLE_KIND_LIGHT, check, slot),
      MakeHandleValue(HANDLE_KIND_MODEL, check, slot + 1),
      instance | static_cast<int>(0x80000000u),
      base,
  };
  for (int bad : bad_instances) {
    EXPECT_EQ(DeleteModelInstance(bad), -1) << std::hex << bad;
    EXPECT_EQ(ReleaseModelInstanceBuffers(bad), -1) << std::hex << bad;
    EXPECT_EQ(CreateModelInstanceBuffers(bad), -1) << std::hex << bad;
    EXPECT_EQ(ReleaseModelInstanceSlot(bad, 0), -1) << std::hex << bad;
    EXPECT_EQ(ReleaseModelInstanceList(bad, 0), -1) << std::hex << bad;
    EXPECT_EQ(ReleaseModelInstanceBlock(bad, 0, 0), -1) << std::hex << bad;
  }
  // Nothing was touched: the base keeps its creator and one instance, and each table one live
  // entry.
  EXPECT_EQ(BaseRecord(base)->reference_count, 2);
  EXPECT_EQ(g_ModelSystemState.bases.live_count, 1);
  EXPECT_EQ(g_ModelSystemState.instances.live_count, 1);
  // Indexes outside the instance's frames, attachments and blocks.
  EXPECT_EQ(ReleaseModelInstanceSlot(instance, 1), -1);
  EXPECT_EQ(ReleaseModelInstanceList(instance, 2), -1);
  EXPECT_EQ(ReleaseModelInstanceList(instance, -2), -1);
  EXPECT_EQ(ReleaseModelInstanceBlock(instance, 0, 2), -1);
}

// A reserved slot holds the value 1: every walk over the tables passes it by (reading it would crash).
TEST_F(ModelTest, ReservedSlotsAreKeptButNeverRead) {
  // A reserved slot counts as live but holds no record.
  int reserved_base = ReserveModelBaseSlot();
  int reserved_instance = ReserveModelInstanceSlot();
  ASSERT_GE(reserved_base, 0);
  ASSERT_GE(reserved_instance, 0);
  int base = MakeBase();
  ASSERT_GE(CreateModelInstance(base), 0);
  // Whole-table walks skip reserved slots and still succeed.
  EXPECT_EQ(ReleaseAllModelBuffers(), 0);
  EXPECT_EQ(RebuildAllModelBaseBuffers(), 0);
  EXPECT_EQ(RebuildModelTextures(), 0);
  // Buffer calls on a reserved slot succeed by doing nothing. Making an instance from it, or
  // releasing parts of it, fails.
  EXPECT_EQ(ReleaseModelBaseBuffers(reserved_base), 0);
  EXPECT_EQ(BuildModelBaseBuffers(reserved_base, 1), 0);
  EXPECT_EQ(CreateModelInstance(reserved_base), -1);
  EXPECT_EQ(ReleaseModelInstanceBuffers(reserved_instance), 0);
  EXPECT_EQ(CreateModelInstanceBuffers(reserved_instance), 0);
  EXPECT_EQ(ReleaseModelInstanceSlot(reserved_instance, 0), -1);
  EXPECT_EQ(ReleaseModelInstanceList(reserved_instance, -1), -1);
  EXPECT_EQ(ReleaseModelInstanceBlock(reserved_instance, -1, 0), -1);
  // The real base is built again by the release and rebuild walks above.
  EXPECT_EQ(BaseRecord(base)->buffers_built, 1);

  EXPECT_EQ(g_ModelSystemState.bases.live_count, 2);
  // Deleting a reserved base empties its slot and lowers the live count, so the second delete
  // finds nothing.
  EXPECT_EQ(DeleteModelBase(reserved_base), 0);
  EXPECT_EQ(g_ModelSystemState.bases.live_count, 1);
  EXPECT_EQ(DeleteModelBase(reserved_base), -1);
  EXPECT_EQ(DeleteModelInstance(reserved_instance), 0);
  EXPECT_EQ(g_ModelSystemState.instances.live_count, 1);
  // Reserved again, then left for the end.
  ASSERT_GE(ReserveModelBaseSlot(), 0);
  ASSERT_GE(ReserveModelInstanceSlot(), 0);
  // The end must cope with reserved slots left in both tables.
  EXPECT_EQ(EndModelSystem(), 0);
}

TEST_F(ModelTest, ABaseHeldByItsCreatorAndAnInstanceLivesUntilBothLetGo) {
  ASSERT_EQ(EndModelSystem(), 0);
  int blocks = GetTrackedMemoryBlockCount();
  ASSERT_EQ(StartModelSystem(), 0);
  int base = MakeBase(3);
  int instance = CreateModelInstance(base);
  int second = CreateModelInstance(base);
  ASSERT_GE(instance, 0);
  ASSERT_GE(second, 0);
  ModelBaseRecord* record = BaseRecord(base);
  // The creator holds one reference and each instance one more: 3 in all.
  EXPECT_EQ(record->reference_count, 3);
  EXPECT_EQ(record->instance_count, 2);
  // Instances are linked in creation order, the first as head and the second as tail.
  EXPECT_EQ(record->instance_head, InstanceRecord(instance));
  EXPECT_EQ(record->instance_tail, InstanceRecord(second));

  EXPECT_EQ(DeleteModelBase(base), 0);  // the creator lets go
  // The creator's release leaves the base in its slot while instances still hold it.
  EXPECT_EQ(BaseRecord(base), record);
  EXPECT_EQ(DeleteModelInstance(instance), 0);
  // A deleted instance's handle is refused.
  EXPECT_EQ(DeleteModelInstance(instance), -1);
  ASSERT_EQ(BaseRecord(base), record);
  EXPECT_EQ(record->reference_count, 1);
  EXPECT_EQ(record->instance_count, 1);
  EXPECT_EQ(record->instance_head, InstanceRecord(second));
  EXPECT_EQ(record->instance_tail, InstanceRecord(second));
  // Unlinking the head leaves the second instance as both ends of the list, with no previous.
  EXPECT_EQ(InstanceRecord(second)->previous, nullptr);

  EXPECT_EQ(DeleteModelInstance(second), 0);  // the last holder: the base goes with it
  // The count reaches 0 and the slot is emptied.
  EXPECT_EQ(BaseRecord(base), nullptr);
  EXPECT_EQ(g_ModelSystemState.bases.live_count, 0);
  EXPECT_EQ(g_ModelSystemState.instances.live_count, 0);
  EXPECT_EQ(DeleteModelBase(base), -1);
  EXPECT_EQ(EndModelSystem(), 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// A base let go once too often while an instance holds it is freed; the instance then leaves alone the base
// that takes the slot next.
TEST_F(ModelTest, AnInstanceOfAFreedBaseLeavesTheSlotsNextBaseAlone) {
  int base = MakeBase();
  int instance = CreateModelInstance(base);
  ASSERT_GE(instance, 0);
  EXPECT_EQ(DeleteModelBase(base), 0);
  // Two releases drop the count from 2 to 0, freeing the base under a live instance. That
  // instance's base field becomes -1.
  EXPECT_EQ(DeleteModelBase(base), 0);
  EXPECT_EQ(BaseRecord(base), nullptr);
  EXPECT_EQ(InstanceRecord(instance)->base, -1);
  int next = MakeBase();
  // The new base gets the very same handle value as the freed one.
  ASSERT_EQ(next, base);  // the same slot
  // The instance's base field is -1, so deleting it leaves the new base's count at 1 and its
  // instance count at 0.
  EXPECT_EQ(DeleteModelInstance(instance), 0);
  ASSERT_NE(BaseRecord(next), nullptr);
  EXPECT_EQ(BaseRecord(next)->reference_count, 1);
  EXPECT_EQ(BaseRecord(next)->instance_count, 0);
}

}  // namespace
}  // namespace tervalo::testing
