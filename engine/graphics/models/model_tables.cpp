// model_tables.cpp -- starting and ending the model tables, and deleting bases and instances.
#include "engine/graphics/models/model_tables.h"

#include <cstring>

#include "engine/core/handle_table.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"

namespace tervalo {

// All fields start empty or zero, and the built-in texture graphs start at -1, so none of them is
// released before it has been made.
ModelSystemState g_ModelSystemState = {0, {}, {}, 0, nullptr, {0, 0}, 0, {-1, -1, -1}};

namespace {

ModelSystemState& State() { return g_ModelSystemState; }

// Each link heads its own tracked block with the payload after it, so freeing the link frees the
// whole block. next is read before that free, and the head is nulled so the chain reads as empty
// afterwards.
void FreeBlockChain(ModelBlockLink** chain) {
  ModelBlockLink* link = *chain;
  while (link != nullptr) {
    ModelBlockLink* next = link->next;
    FreeTrackedMemory(link);
    link = next;
  }
  *chain = nullptr;
}

// The const_cast lets const blocks, such as a material's image_block, go through the same free.
// The caller's pointer is nulled so later code sees the block as gone.
template <typename T>
void FreeAndClear(T*& block) {
  FreeTrackedMemory(const_cast<void*>(static_cast<const void*>(block)));
  block = nullptr;
}

// Only the slot array is freed here; the records must already be deleted, as EndModelSystem does
// before calling this.
template <typename Record>
void FreeTable(ModelTable<Record>* table) {
  FreeAndClear(table->slots);
  table->live_count = 0;
  table->capacity = 0;
  table->extra = 0;
}

// Frees everything the record owns except its device buffers, which DeleteModelBase releases
// first. The materials array itself goes only when owns_materials is set, while each material's
// blocks, buffers and graph are freed in every case.
void FreeBaseRecord(ModelBaseRecord* base) {
  // Instances still pointing here (a holder let go once too often) forget the base: its slot may be reused.
  for (ModelInstanceRecord* i = base->instance_head; i != nullptr; i = i->next) i->base = -1;
  FreeBlockChain(&base->blocks);
  for (int i = 0; i < base->material_count; ++i) {
    ModelMaterial& m = base->materials[i];
    FreeAndClear(m.image_block);
    FreeAndClear(m.second_block);
    for (void*& buffer : m.buffers) FreeAndClear(buffer);
    if (m.graph != -1) ReleaseGraph(m.graph, 0);
    m.graph = -1;
  }
  if (base->owns_materials != 0) FreeAndClear(base->materials);
  for (int i = 0; i < base->frame_count; ++i) FreeAndClear(base->frames[i].buffer);
  FreeAndClear(base->frames);
  for (int i = 0; i < base->mesh_count; ++i) {
    FreeAndClear(base->meshes[i].vertices);
    FreeAndClear(base->meshes[i].indices);
  }
  FreeAndClear(base->meshes);
  FreeTrackedMemory(base);
}

// Index -1 is the instance's own frame, and 0 to frame_count-1 name its frames; anything else
// gives null, so with 3 frames index 3 fails.
ModelInstanceFrame* InstanceFrame(ModelInstanceRecord* instance, int index) {
  if (index == -1) return &instance->self;
  if (index < 0 || index >= instance->frame_count) return nullptr;
  return &instance->frames[index];
}

}  // namespace

// A base handle is (1 << 27) | slot with no check value, so only its shape and its slot are
// tested. 0x08000005 gives slot 5, while -1 or a handle with other kind bits fails the mask test.
int FindModelBaseSlot(int base) {
  const ModelTable<ModelBaseRecord>& t = State().bases;
  // The sign bit and bits 17-26 must be clear: the index is 17 bits and the kind sits above bit 26.
  if ((static_cast<uint32_t>(base) & ~MODEL_BASE_INDEX_BITS) != static_cast<uint32_t>(MakeModelBaseHandle(0))) {
    return -1;
  }
  int slot = static_cast<int>(static_cast<uint32_t>(base) & MODEL_BASE_INDEX_BITS);
  if (slot >= t.capacity || t.slots[slot] == nullptr) return -1;
  return slot;
}

int FindModelInstanceSlot(int instance) {
  const ModelTable<ModelInstanceRecord>& t = State().instances;
  int slot = HandleSlotOf(instance, HANDLE_KIND_MODEL, t.capacity);
  if (slot < 0 || t.slots[slot] == nullptr) return -1;
  // A reserved slot has no check value to compare.
  if (IsModelRecord(t.slots[slot]) && t.slots[slot]->check != HandleCheckOf(instance)) return -1;
  return slot;
}

// Returns 0 whether or not it starts anything. When the system is already started, or is not
// rendering through the device, the tables stay as they are and initialised shows which case
// applies.
int StartModelSystem() {
  ModelSystemState& s = State();
  // Models live on the device only: a question, not an operation of the path's table.
  if (s.initialised != 0 || !IsDeviceRendering()) return 0;
  s.bases = {};
  s.instances = {};
  s.instance_extra = 0;
  s.initialised = 1;
  return 0;
}

// Instances go first because each deletion drops that instance's reference on its base. Bases held
// only by instances are freed there, and the base loop then finds the rest.
int EndModelSystem() {
  ModelSystemState& s = State();
  if (s.initialised == 0) return 0;
  for (int slot = 0; slot < s.instances.capacity; ++slot) {
    ModelInstanceRecord* record = s.instances.slots[slot];
    if (record == nullptr) continue;
    // A reserved slot has no check value; 0 serves because FindModelInstanceSlot compares checks
    // only for records.
    int check = IsModelRecord(record) ? record->check : 0;
    DeleteModelInstance(MakeHandleValue(HANDLE_KIND_MODEL, check, slot));
  }
  for (int slot = 0; slot < s.bases.capacity; ++slot) {
    ModelBaseRecord* record = s.bases.slots[slot];
    if (record == nullptr) continue;
    // The end frees every base, however many holders it still counts.
    if (IsModelRecord(record)) record->reference_count = 1;
    // With the count forced to 1, the decrement in DeleteModelBase reaches 0 and the record is
    // freed.
    DeleteModelBase(MakeModelBaseHandle(slot));
  }
  FreeTable(&s.bases);
  FreeAndClear(s.further_block);
  s.further_words[0] = s.further_words[1] = 0;
  FreeTable(&s.instances);
  s.instance_extra = 0;
  // The built-in textures were made with the first base; they go with the tables.
  for (int& graph : s.builtin_graphs) {
    if (graph != -1) ReleaseGraph(graph, 0);
    graph = -1;
  }
  s.initialised = 0;
  return 0;
}

// A record is freed only when its count falls to 0. For example, a base made by its creator and
// given two instances counts 3, and the creator's delete leaves it at 2. A reserved slot has no
// count and is cleared at once.
int DeleteModelBase(int base) {
  ModelTable<ModelBaseRecord>& t = State().bases;
  int slot = FindModelBaseSlot(base);
  if (slot < 0) return -1;
  ModelBaseRecord* record = t.slots[slot];
  if (IsModelRecord(record)) {
    if (--record->reference_count != 0) return 0;  // still held
    ReleaseModelBaseBuffers(base);
    FreeBaseRecord(record);
  }
  t.slots[slot] = nullptr;
  --t.live_count;
  return 0;
}

// Frees one attachment's block and frame entries but keeps the attachment array. Valid indexes run
// from 0 to attachment_count-1, and a reserved slot fails.
int ReleaseModelInstanceSlot(int instance, int index) {
  int slot = FindModelInstanceSlot(instance);
  if (slot < 0) return -1;
  ModelInstanceRecord* record = State().instances.slots[slot];
  if (!IsModelRecord(record) || index < 0 || index >= record->attachment_count) return -1;
  ModelAttachment& a = record->attachments[index];
  FreeAndClear(a.block);
  FreeAndClear(a.frame_entries);
  return 0;
}

int ReleaseModelInstanceList(int instance, int index) {
  int slot = FindModelInstanceSlot(instance);
  if (slot < 0) return -1;
  ModelInstanceRecord* record = State().instances.slots[slot];
  ModelInstanceFrame* frame = IsModelRecord(record) ? InstanceFrame(record, index) : nullptr;
  if (frame == nullptr) return -1;
  FreeBlockChain(&frame->list);
  return 0;
}

int ReleaseModelInstanceBlock(int instance, int index, int which) {
  int slot = FindModelInstanceSlot(instance);
  if (slot < 0) return -1;
  ModelInstanceRecord* record = State().instances.slots[slot];
  ModelInstanceFrame* frame = IsModelRecord(record) ? InstanceFrame(record, index) : nullptr;
  if (frame == nullptr || which < 0 || which > 1) return -1;
  FreeAndClear(frame->blocks[which]);
  return 0;
}

// The release helpers take the handle and look the slot up again, so the record stays in its slot
// until everything it owns is freed. Only then are the slot and the live count cleared.
int DeleteModelInstance(int instance) {
  ModelSystemState& s = State();
  int slot = FindModelInstanceSlot(instance);
  if (slot < 0) return -1;
  ModelInstanceRecord* record = s.instances.slots[slot];
  if (IsModelRecord(record)) {
    for (int i = 0; i < record->attachment_count; ++i) ReleaseModelInstanceSlot(instance, i);
    ReleaseModelInstanceBuffers(instance);
    FreeAndClear(record->attachments);
    record->attachment_count = 0;
    // Starting at -1 covers the instance's own frame, then each of its frames.
    for (int index = -1; index < record->frame_count; ++index) {
      ReleaseModelInstanceBlock(instance, index, 0);
      ReleaseModelInstanceBlock(instance, index, 1);
      ReleaseModelInstanceList(instance, index);
    }
    FreeAndClear(record->frames);
    FreeAndClear(record->mesh_buffers);
    for (int i = 0; i < record->material_count; ++i) {
      ModelOwnTexture& own = record->textures[i];
      for (void*& buffer : own.buffers) FreeAndClear(buffer);
      if (own.graph != -1) ReleaseGraph(own.graph, 0);
      own.graph = -1;
    }
    FreeAndClear(record->textures);
    FreeAndClear(record->block);
    // The instance is unlinked from its base's list, then gives up its reference, which frees the
    // base when the count reaches 0. If the base was freed earlier, this handle was set to -1 and
    // the lookup fails, so nothing is unlinked.
    int base_slot = FindModelBaseSlot(record->base);
    if (base_slot >= 0 && IsModelRecord(s.bases.slots[base_slot])) {
      ModelBaseRecord* base = s.bases.slots[base_slot];
      if (record->previous != nullptr) record->previous->next = record->next;
      if (record->next != nullptr) record->next->previous = record->previous;
      if (base->instance_head == record) base->instance_head = record->next;
      if (base->instance_tail == record) base->instance_tail = record->previous;
      --base->instance_count;
      DeleteModelBase(record->base);
    }
    FreeTrackedMemory(record);
  }
  s.instances.slots[slot] = nullptr;
  --s.instances.live_count;
  return 0;
}

}  // namespace tervalo
