// model_buffers.cpp -- the device vertex and index buffers of model bases and instances, made and released
// around device losses.
#include <cstring>

#include "engine/core/handle.h"
#include "engine/core/tracked_memory.h"
#include "engine/graphics/device/d3d_device.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"
#include "engine/graphics/models/model_tables.h"

namespace tervalo {

using namespace platform;

namespace {

// The model tables, shared with the creators through g_ModelSystemState.
ModelSystemState& State() { return g_ModelSystemState; }

// Models live on the device only: a question, not an operation of the path's table.
bool HardwareShaderModel2() { return IsDeviceRendering() && g_DeviceRoom.device.shader_model_2 != 0; }
bool BuiltInShadersUsable() { return g_DeviceRoom.states.shaders_in_use != 0; }

// Each node's next pointer is read before the node is freed. Afterwards every mesh's node and
// offsets are reset, so no mesh keeps a pointer into a freed node. The function also works on a
// base with no groups.
void ReleaseGroups(ModelBaseRecord* base) {
  for (int list = 0; list < MODEL_GROUP_LISTS; ++list) {
    ModelBufferNode* node = base->groups[list];
    while (node != nullptr) {
      ModelBufferNode* next = node->next;
      ReleaseAndClear(node->vertex_buffer);
      ReleaseAndClear(node->index_buffer);
      FreeTrackedMemory(node);
      node = next;
    }
    base->groups[list] = nullptr;
    base->group_nodes[list] = 0;
  }
  for (int i = 0; i < base->mesh_count; ++i) {
    base->meshes[i].node = nullptr;
    base->meshes[i].first_vertex = 0;
    base->meshes[i].first_index = 0;
  }
}

// Puts each mesh into the last node of its list, or a new node when the last would grow past a node's limits.
bool AssignMeshesToNodes(ModelBaseRecord* base) {
  // The tails are local, so each build starts fresh nodes. A mesh can join only the newest node of
  // its list.
  ModelBufferNode* tails[MODEL_GROUP_LISTS] = {};
  for (int i = 0; i < base->mesh_count; ++i) {
    ModelMesh& mesh = base->meshes[i];
    // Kind-2 meshes with a single normal are left unplaced when the built-in shaders are unusable.
    // Their node stays null, and the fill and instance steps skip them.
    if (mesh.kind == 2 && mesh.normal_set == 0 && !BuiltInShadersUsable()) continue;
    int list = ModelGroupList(mesh.kind, mesh.normal_set, mesh.texcoord_sets);
    ModelBufferNode* node = tails[list];
    // A new node starts when the tail would pass either limit. For example, a tail holding
    // MODEL_NODE_MAX_VERTICES - 100 vertices cannot take a 200-vertex mesh. ValidMesh caps each
    // mesh at the limits, so a fresh node always fits it.
    if (node == nullptr || node->vertex_count + mesh.vertex_count > MODEL_NODE_MAX_VERTICES ||
        node->index_count + mesh.index_count > MODEL_NODE_MAX_INDICES) {
      // The node is zeroed, so next, its counts and its buffers start null or 0. On a failed
      // allocation, the nodes made so far stay linked, and the caller's ReleaseGroups frees them.
      auto* made = static_cast<ModelBufferNode*>(AllocTrackedMemoryZeroed(sizeof(ModelBufferNode), __FILE__, __LINE__));
      if (made == nullptr) return false;
      made->fvf = ModelVertexFvf(mesh.kind, mesh.normal_set, mesh.texcoord_sets);
      made->vertex_size = ModelVertexSize(mesh.kind, mesh.normal_set, mesh.texcoord_sets);
      if (node == nullptr) {
        base->groups[list] = made;
      } else {
        node->next = made;
      }
      ++base->group_nodes[list];
      tails[list] = node = made;
    }
    mesh.node = node;
    // The offsets are taken before the counts grow, so each mesh starts where the previous one
    // ended in the same node.
    mesh.first_vertex = node->vertex_count;
    mesh.first_index = node->index_count;
    node->vertex_count += mesh.vertex_count;
    node->index_count += mesh.index_count;
  }
  return true;
}

// The vertex buffer holds vertex_count x vertex_size bytes, and the index buffer 2 bytes per
// 16-bit index. A failure returns false and leaves whatever was created on the node for
// ReleaseGroups to release. Lock(0, 0) locks each whole buffer.
bool CreateAndLockNode(ModelBufferNode* node) {
  node->vertex_buffer =
      CreateDeviceVertexBuffer(node->vertex_count * node->vertex_size, D3DUSAGE_WRITEONLY, static_cast<int>(node->fvf),
                               D3DPOOL_DEFAULT);
  if (node->vertex_buffer == nullptr) return false;
  node->index_buffer = CreateDeviceIndexBuffer(node->index_count * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT);
  if (node->index_buffer == nullptr) return false;
  void* vertices = nullptr;
  if (FAILED(node->vertex_buffer->Lock(0, 0, &vertices, 0))) return false;
  node->locked_vertices = static_cast<uint8_t*>(vertices);
  void* indices = nullptr;
  if (FAILED(node->index_buffer->Lock(0, 0, &indices, 0))) return false;
  node->locked_indices = static_cast<uint16_t*>(indices);
  return true;
}

// out is taken by reference, so successive calls pack the fields back to back.
void Append(uint8_t*& out, const void* data, size_t size) {
  std::memcpy(out, data, size);
  out += size;
}

}  // namespace

int ModelVertexSize(int kind, int normal_set, int sets) {
  // Position, per weight set its four indices and four weights, one or three normals, two colours.
  return 12 + kind * 20 + (normal_set != 0 ? 36 : 12) + 8 + 16 * sets;
}

uint32_t ModelVertexFvf(int kind, int normal_set, int sets) {
  // Only kind 0 with a single normal gets a fixed-function FVF. Every other combination gets 0.
  if (kind != 0 || normal_set != 0) return 0;
  uint32_t fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_SPECULAR |
                 (static_cast<uint32_t>(sets) << D3DFVF_TEXCOUNT_SHIFT);
  // Each set is declared as four floats, matching the 16 bytes per set. The format bits for set i
  // sit at bit 16 + 2i.
  for (int i = 0; i < sets; ++i) fvf |= D3DFVF_TEXTUREFORMAT4 << (16 + 2 * i);
  return fvf;
}

void WriteModelVertex(const ModelVertex& v, int kind, int normal_set, int sets, uint8_t* out) {
  Append(out, v.position, sizeof v.position);
  for (int i = 0; i < kind; ++i) Append(out, v.blend_indices[i], sizeof v.blend_indices[i]);
  for (int i = 0; i < kind; ++i) Append(out, v.blend_weights[i], sizeof v.blend_weights[i]);
  // With normal_set 0, only the first normal is written, matching the 12 bytes in ModelVertexSize.
  Append(out, v.normals, normal_set != 0 ? sizeof v.normals : sizeof v.normals[0]);
  Append(out, &v.diffuse, 4);
  Append(out, &v.specular, 4);
  Append(out, v.texcoords, 16 * static_cast<size_t>(sets));
}

// A bad handle gives -1, and a slot without a live record gives 0. Released buffers are cleared to
// null, which is what CreateModelInstanceBuffers looks for when it remakes them.
int ReleaseModelInstanceBuffers(int instance) {
  int slot = FindModelInstanceSlot(instance);
  if (slot < 0) return -1;
  ModelInstanceRecord* record = State().instances.slots[slot];
  if (!IsModelRecord(record)) return 0;
  for (int i = 0; i < record->mesh_count; ++i) ReleaseAndClear(record->mesh_buffers[i]);
  return 0;
}

// Does nothing unless the buffers are built. The instance buffers are released too, because their
// sizes and formats come from the base's nodes.
int ReleaseModelBaseBuffers(int base) {
  int slot = FindModelBaseSlot(base);
  if (slot < 0) return -1;
  ModelBaseRecord* record = State().bases.slots[slot];
  if (!IsModelRecord(record) || record->buffers_built == 0) return 0;
  ReleaseGroups(record);
  record->buffers_built = 0;
  for (ModelInstanceRecord* i = record->instance_head; i != nullptr; i = i->next) ReleaseModelInstanceBuffers(i->handle);
  return 0;
}

int ReleaseAllModelBuffers() {
  ModelSystemState& s = State();
  // The base loop tests only for a non-null slot. ReleaseModelBaseBuffers itself skips slots that
  // hold no model record.
  for (int slot = 0; slot < s.bases.capacity; ++slot) {
    if (s.bases.slots[slot] != nullptr) ReleaseModelBaseBuffers(MakeModelBaseHandle(slot));
  }
  // The second pass reaches every live instance, whether or not its base had buffers built.
  for (int slot = 0; slot < s.instances.capacity; ++slot) {
    ModelInstanceRecord* record = s.instances.slots[slot];
    if (IsModelRecord(record)) ReleaseModelInstanceBuffers(record->handle);
  }
  return 0;
}

// After ReleaseAllModelBuffers each base has buffers_built 0, so each is rebuilt. The rebuild also
// remakes its instances' buffers, and 1 is stored as build_value.
int RebuildAllModelBaseBuffers() {
  ModelSystemState& s = State();
  for (int slot = 0; slot < s.bases.capacity; ++slot) {
    if (s.bases.slots[slot] != nullptr) BuildModelBaseBuffers(MakeModelBaseHandle(slot), 1);
  }
  return 0;
}

// Returns 0 with no work off a shader model 2 device, or when the buffers are already built. The
// steps are: place the meshes, create and lock every node, copy the data, unlock, mark the base
// built, and then make the instance buffers.
int BuildModelBaseBuffers(int base, int value) {
  if (!HardwareShaderModel2()) return 0;
  int slot = FindModelBaseSlot(base);
  if (slot < 0) return -1;
  ModelBaseRecord* record = State().bases.slots[slot];
  if (!IsModelRecord(record) || record->buffers_built != 0) return 0;
  record->build_value = value;
  ReleaseGroups(record);
  bool made = AssignMeshesToNodes(record);
  // The made test in both loop conditions stops at the first failed node.
  for (int list = 0; made && list < MODEL_GROUP_LISTS; ++list) {
    for (ModelBufferNode* node = record->groups[list]; made && node != nullptr; node = node->next) {
      made = CreateAndLockNode(node);
    }
  }
  // On any failure all groups are released and buffers_built stays 0, so a later rebuild starts
  // over.
  if (!made) {
    ReleaseGroups(record);
    return -1;
  }
  for (int i = 0; i < record->mesh_count; ++i) {
    const ModelMesh& mesh = record->meshes[i];
    ModelBufferNode* node = mesh.node;
    if (node == nullptr) continue;
    // A mesh's vertices start first_vertex x vertex_size bytes into its node's locked area.
    uint8_t* out = node->locked_vertices + static_cast<size_t>(mesh.first_vertex) * node->vertex_size;
    for (int v = 0; v < mesh.vertex_count; ++v, out += node->vertex_size) {
      WriteModelVertex(mesh.vertices[v], mesh.kind, mesh.normal_set, mesh.texcoord_sets, out);
    }
    // Indices are copied unchanged at first_index, 2 bytes each.
    std::memcpy(node->locked_indices + mesh.first_index, mesh.indices, static_cast<size_t>(mesh.index_count) * 2);
  }
  // Unlocking happens only after every mesh is filled. The locked pointers are cleared so nothing
  // writes through them afterwards.
  for (int list = 0; list < MODEL_GROUP_LISTS; ++list) {
    for (ModelBufferNode* node = record->groups[list]; node != nullptr; node = node->next) {
      node->vertex_buffer->Unlock();
      node->index_buffer->Unlock();
      node->locked_vertices = nullptr;
      node->locked_indices = nullptr;
    }
  }
  record->buffers_built = 1;
  // Runs after buffers_built is set and every mesh node is placed, because
  // CreateModelInstanceBuffers sizes each buffer from its mesh's node.
  for (ModelInstanceRecord* i = record->instance_head; i != nullptr; i = i->next) CreateModelInstanceBuffers(i->handle);
  return 0;
}

// Creates only the buffers that are still null, so repeated calls add just what is missing. Kind-0
// meshes need a shader model 2 device, and other kinds need the built-in shaders.
int CreateModelInstanceBuffers(int instance) {
  ModelSystemState& s = State();
  if (s.initialised == 0) return -1;
  int slot = FindModelInstanceSlot(instance);
  if (slot < 0) return -1;
  ModelInstanceRecord* record = s.instances.slots[slot];
  if (!IsModelRecord(record)) return 0;
  if (!HardwareShaderModel2() && !BuiltInShadersUsable()) return 0;
  int base_slot = FindModelBaseSlot(record->base);
  if (base_slot < 0 || !IsModelRecord(s.bases.slots[base_slot])) return 0;
  const ModelBaseRecord* base = s.bases.slots[base_slot];
  // Bounded by both counts, so a base and an instance with different mesh counts cannot overrun
  // either array.
  for (int i = 0; i < base->mesh_count && i < record->mesh_count; ++i) {
    const ModelMesh& mesh = base->meshes[i];
    if (mesh.node == nullptr || record->mesh_buffers[i] != nullptr) continue;
    if (mesh.kind == 0 ? !HardwareShaderModel2() : !BuiltInShadersUsable()) continue;
    // A buffer that cannot be made stays missing; the next call (after a rebuild) tries again.
    record->mesh_buffers[i] = CreateDeviceVertexBuffer(mesh.vertex_count * mesh.node->vertex_size,
                                                       D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                                       static_cast<int>(mesh.node->fvf), D3DPOOL_DEFAULT);
    if (record->mesh_buffers[i] == nullptr) continue;
    // A new buffer flags a refill on the instance, and also on its frame when the frame index is
    // in range.
    record->refill = 1;
    if (mesh.frame >= 0 && mesh.frame < record->frame_count) record->frames[mesh.frame].refill = 1;
  }
  return 0;
}

}  // namespace tervalo
