// model_creators.cpp -- making model bases and instances from given meshes and pictures.
#include "engine/graphics/models/model_creators.h"

#include <cstring>

#include "engine/core/handle.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/image/graph_image.h"

namespace tervalo {

namespace {

ModelSystemState& State() { return g_ModelSystemState; }

// A size of zero or less still allocates 1 byte, so an empty array gets a non-null block. For
// example, material_count 0 still gets a materials block.
void* Zeroed(int64_t size) { return AllocTrackedMemoryZeroed(size > 0 ? size : 1, __FILE__, __LINE__); }

void* CopyOf(const void* data, int64_t size) {
  // Null data gives null. A size of 0 gives a 1-byte block with nothing copied.
  if (data == nullptr) return nullptr;
  void* copy = AllocTrackedMemory(size > 0 ? size : 1, __FILE__, __LINE__);
  if (copy != nullptr && size > 0) std::memcpy(copy, data, static_cast<size_t>(size));
  return copy;
}

// The first free slot, the table grown when full; -1 when the handles can address no more.
template <typename Record>
int TakeSlot(ModelTable<Record>* t, int limit) {
  // A linear scan for a null slot. Reserved slots hold a marker and are never null, so they are
  // not handed out.
  for (int slot = 0; slot < t->capacity; ++slot) {
    if (t->slots[slot] == nullptr) return slot;
  }
  if (t->capacity >= limit) return -1;
  // Capacity goes from 0 to 8 and then doubles, capped at limit. For example, a capacity of 16
  // with a limit of 20 grows to 20. The first new index is returned.
  int capacity = t->capacity == 0 ? 8 : t->capacity * 2;
  if (capacity > limit) capacity = limit;
  auto* grown = static_cast<Record**>(
      ReallocTrackedMemory(t->slots, static_cast<int64_t>(capacity) * sizeof(Record*), __FILE__, __LINE__));
  // On failure the old table and its capacity are kept.
  if (grown == nullptr) return -1;
  // New slots are zeroed so the next scan sees them as free.
  std::memset(grown + t->capacity, 0, static_cast<size_t>(capacity - t->capacity) * sizeof(Record*));
  t->slots = grown;
  int slot = t->capacity;
  t->capacity = capacity;
  return slot;
}

// The slot cap is one more than the constant, so slot indices run from 0 up to that constant.
constexpr int kBaseLimit = static_cast<int>(MODEL_BASE_INDEX_BITS) + 1;
constexpr int kInstanceLimit = static_cast<int>(HANDLE_INDEX_BITS) + 1;

// Besides the ranges, each mesh must fit in a single node. This guarantees AssignMeshesToNodes can
// always place it in a fresh node.
bool ValidMesh(const ModelMeshSpec& m, int frame_count) {
  return m.kind >= 0 && m.kind < MODEL_MESH_KINDS && (m.normal_set == 0 || m.normal_set == 1) &&
         m.texcoord_sets >= 0 && m.texcoord_sets <= MODEL_MAX_TEXCOORD_SETS && m.frame >= 0 &&
         m.frame < frame_count && m.vertex_count > 0 && m.vertex_count <= MODEL_NODE_MAX_VERTICES && m.index_count > 0 &&
         m.index_count <= MODEL_NODE_MAX_INDICES;
}

// A material's graphic from its pictures, as the refill after a reload makes them; -1 when they do not decode.
int MakeMaterialGraph(const void* image_block, int image_size, const void* second_block, int second_size,
                      int normal_map, float height_scale) {
  GraphImage image{};
  GraphImage second{};
  // The second picture is optional. Both decoded images are freed once the graph exists, and a
  // decode failure returns -1 before any graph is made.
  if (LoadModelTextureImages(&image, &second, image_block, image_size, second_block, second_size, normal_map,
                             height_scale, 0) != 0) {
    return -1;
  }
  bool has_second = second.pixels != nullptr;
  int graph = MakeGraphFromGraphImage(&image, has_second ? &second : nullptr, 1, 0, 0);
  FreeGraphImage(&image);
  if (has_second) FreeGraphImage(&second);
  return graph;
}

// The built-in textures are made with the first base, since only model drawing uses them, and released
// with the tables.
void MakeBuiltInTextures() {
  int* graphs = State().builtin_graphs;
  // A graphs[0] that is not -1 marks the textures as made, so only the first call creates them.
  if (graphs[0] != -1) return;
  graphs[0] = CreateBlankGraph(8, 8, 0);
  graphs[1] = CreateBlankGraph(256, 8, 0);
  graphs[2] = CreateBlankGraph(256, 8, 0);
  // The blank graphs are made first and then filled in by the refill.
  RefillBuiltInModelTextures();
}

ModelInstanceFrame MakeInstanceFrame() {
  ModelInstanceFrame frame{};
  // The list block gets 16 bytes beyond ModelBlockLink.
  frame.list = static_cast<ModelBlockLink*>(Zeroed(sizeof(ModelBlockLink) + 16));
  frame.blocks[0] = Zeroed(16);
  frame.blocks[1] = Zeroed(16);
  return frame;
}

}  // namespace

int CreateModelBase(const ModelMeshSpec* meshes, int mesh_count, const ModelMaterialSpec* materials,
                    int material_count, int frame_count) {
  ModelSystemState& s = State();
  // frame_count must be at least 1, while empty mesh and material lists are allowed.
  if (s.initialised == 0 || mesh_count < 0 || material_count < 0 || frame_count < 1) return -1;
  // All meshes are validated before a slot is taken, so bad input never grows the table.
  for (int i = 0; i < mesh_count; ++i) {
    if (!ValidMesh(meshes[i], frame_count)) return -1;
  }
  int slot = TakeSlot(&s.bases, kBaseLimit);
  if (slot < 0) return -1;
  MakeBuiltInTextures();
  auto* base = static_cast<ModelBaseRecord*>(Zeroed(sizeof(ModelBaseRecord)));
  // The base's own reference is 1, and each instance adds one more.
  base->reference_count = 1;
  base->frame_count = frame_count;
  base->frames = static_cast<ModelFrame*>(Zeroed(static_cast<int64_t>(frame_count) * sizeof(ModelFrame)));
  for (int i = 0; i < frame_count; ++i) base->frames[i].buffer = Zeroed(16);
  base->material_count = material_count;
  base->owns_materials = 1;
  base->materials = static_cast<ModelMaterial*>(Zeroed(static_cast<int64_t>(material_count) * sizeof(ModelMaterial)));
  for (int i = 0; i < material_count; ++i) {
    const ModelMaterialSpec& spec = materials[i];
    ModelMaterial& m = base->materials[i];
    // The caller's picture blocks are copied, so they may be freed after return. A material whose
    // pictures do not decode keeps graph -1, and the base is still made.
    m.image_block = CopyOf(spec.image_block, spec.image_size);
    m.image_size = spec.image_size;
    m.second_block = CopyOf(spec.second_block, spec.second_size);
    m.second_size = spec.second_size;
    m.normal_map = spec.normal_map;
    m.height_scale = spec.height_scale;
    m.graph = MakeMaterialGraph(m.image_block, m.image_size, m.second_block, m.second_size, m.normal_map,
                                m.height_scale);
  }
  base->mesh_count = mesh_count;
  base->meshes = static_cast<ModelMesh*>(Zeroed(static_cast<int64_t>(mesh_count) * sizeof(ModelMesh)));
  for (int i = 0; i < mesh_count; ++i) {
    const ModelMeshSpec& spec = meshes[i];
    ModelMesh& m = base->meshes[i];
    m.kind = spec.kind;
    m.normal_set = spec.normal_set;
    m.texcoord_sets = spec.texcoord_sets;
    m.frame = spec.frame;
    m.vertex_count = spec.vertex_count;
    m.index_count = spec.index_count;
    int64_t vertex_bytes = static_cast<int64_t>(spec.vertex_count) * sizeof(ModelVertex);
    int64_t index_bytes = static_cast<int64_t>(spec.index_count) * 2;
    // Null vertex or index arrays are replaced by zeroed data of the same size.
    m.vertices = static_cast<ModelVertex*>(spec.vertices != nullptr ? CopyOf(spec.vertices, vertex_bytes)
                                                                     : Zeroed(vertex_bytes));
    m.indices = static_cast<uint16_t*>(spec.indices != nullptr ? CopyOf(spec.indices, index_bytes) : Zeroed(index_bytes));
  }
  base->blocks = static_cast<ModelBlockLink*>(Zeroed(sizeof(ModelBlockLink) + 16));
  // The record enters the table only after it is fully built.
  s.bases.slots[slot] = base;
  ++s.bases.live_count;
  int handle = MakeModelBaseHandle(slot);
  // The result is ignored. A failed or skipped build leaves buffers_built 0, and
  // RebuildAllModelBaseBuffers tries again later.
  BuildModelBaseBuffers(handle, 1);
  return handle;
}

int CreateModelInstance(int base) {
  ModelSystemState& s = State();
  int base_slot = s.initialised != 0 ? FindModelBaseSlot(base) : -1;
  if (base_slot < 0 || !IsModelRecord(s.bases.slots[base_slot])) return -1;
  ModelBaseRecord* b = s.bases.slots[base_slot];
  int slot = TakeSlot(&s.instances, kInstanceLimit);
  if (slot < 0) return -1;
  auto* record = static_cast<ModelInstanceRecord*>(Zeroed(sizeof(ModelInstanceRecord)));
  record->check = s.next_check;
  // The check value wraps modulo HANDLE_CHECK_LIMIT, so a reused slot gets a different handle. For
  // example, limit - 1 is followed by 0.
  s.next_check = (s.next_check + 1) % HANDLE_CHECK_LIMIT;
  record->handle = MakeHandleValue(HANDLE_KIND_MODEL, record->check, slot);
  record->base = base;
  record->mesh_count = b->mesh_count;
  // One buffer pointer per base mesh, all null until CreateModelInstanceBuffers fills them.
  record->mesh_buffers = static_cast<platform::IDirect3DVertexBuffer9**>(
      Zeroed(static_cast<int64_t>(b->mesh_count) * sizeof(platform::IDirect3DVertexBuffer9*)));
  record->attachment_count = 1;
  record->attachments = static_cast<ModelAttachment*>(Zeroed(sizeof(ModelAttachment)));
  record->attachments[0].block = Zeroed(16);
  record->attachments[0].frame_entries = static_cast<void**>(Zeroed(static_cast<int64_t>(b->frame_count) * sizeof(void*)));
  record->self = MakeInstanceFrame();
  record->frame_count = b->frame_count;
  record->frames =
      static_cast<ModelInstanceFrame*>(Zeroed(static_cast<int64_t>(b->frame_count) * sizeof(ModelInstanceFrame)));
  for (int i = 0; i < b->frame_count; ++i) record->frames[i] = MakeInstanceFrame();
  record->material_count = b->material_count;
  record->textures =
      static_cast<ModelOwnTexture*>(Zeroed(static_cast<int64_t>(b->material_count) * sizeof(ModelOwnTexture)));
  // A graph of -1 marks a material with no texture of the instance's own.
  for (int i = 0; i < b->material_count; ++i) record->textures[i].graph = -1;
  record->block = Zeroed(16);
  // The instance is appended to the tail of the base's doubly linked instance list. An empty list
  // also sets the head.
  record->previous = b->instance_tail;
  if (b->instance_tail != nullptr) {
    b->instance_tail->next = record;
  } else {
    b->instance_head = record;
  }
  b->instance_tail = record;
  ++b->instance_count;
  ++b->reference_count;
  s.instances.slots[slot] = record;
  ++s.instances.live_count;
  // If the base is not built yet, its later build walks this list and makes the buffers then.
  if (b->buffers_built != 0) CreateModelInstanceBuffers(record->handle);
  return record->handle;
}

int SetModelInstanceTexture(int instance, int material, const void* image_block, int image_size) {
  ModelSystemState& s = State();
  int slot = FindModelInstanceSlot(instance);
  if (slot < 0 || !IsModelRecord(s.instances.slots[slot]) || image_block == nullptr) return -1;
  ModelInstanceRecord* record = s.instances.slots[slot];
  if (material < 0 || material >= record->material_count) return -1;
  const ModelBaseRecord* base = s.bases.slots[FindModelBaseSlot(record->base)];
  const ModelMaterial& m = base->materials[material];
  // The new graph is made first, so a picture that fails to decode leaves the old texture in
  // place. It uses the base material's normal-map setting and height scale.
  int graph = MakeMaterialGraph(image_block, image_size, nullptr, 0, m.normal_map, m.height_scale);
  if (graph == -1) return -1;
  ModelOwnTexture& own = record->textures[material];
  // Every old buffer is freed and the old graph released before the copy of the new block is
  // stored.
  for (void*& buffer : own.buffers) {
    FreeTrackedMemory(buffer);
    buffer = nullptr;
  }
  if (own.graph != -1) ReleaseGraph(own.graph, 0);
  own.buffers[0] = CopyOf(image_block, image_size);
  own.sizes[0] = image_size;
  own.graph = graph;
  return 0;
}

namespace {

// Fills the slot with a non-null marker counted as live, so TakeSlot skips it. Returns -1 before
// initialisation.
template <typename Record>
int ReserveSlot(ModelTable<Record>* table, int limit) {
  int slot = State().initialised != 0 ? TakeSlot(table, limit) : -1;
  if (slot < 0) return -1;
  table->slots[slot] = ReservedModelSlot<Record>();
  ++table->live_count;
  return slot;
}

}  // namespace

int ReserveModelBaseSlot() {
  int slot = ReserveSlot(&State().bases, kBaseLimit);
  return slot < 0 ? -1 : MakeModelBaseHandle(slot);
}

int ReserveModelInstanceSlot() {
  int slot = ReserveSlot(&State().instances, kInstanceLimit);
  // Reserved instance handles are built with check 0.
  return slot < 0 ? -1 : MakeHandleValue(HANDLE_KIND_MODEL, 0, slot);
}

}  // namespace tervalo
