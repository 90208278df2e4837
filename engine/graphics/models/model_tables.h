// model_tables.h -- the tables of 3-D model bases and instances, their device buffers and their textures.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace tervalo {

struct GraphImage;

// A base handle: kind 1 in the kind bits and a 17-bit slot index, no check value.
inline constexpr int MODEL_BASE_HANDLE_KIND = 1;
inline constexpr uint32_t MODEL_BASE_INDEX_BITS = 0x1FFFFu;
inline constexpr int MODEL_MESH_KINDS = 3;
inline constexpr int MODEL_MAX_TEXCOORD_SETS = 8;
// One list per (mesh kind, normal-set flag, texture-coordinate set count).
inline constexpr int MODEL_GROUP_LISTS = MODEL_MESH_KINDS * 2 * (MODEL_MAX_TEXCOORD_SETS + 1);
// A node holds no more than this; 16-bit indices address a node's vertices from the mesh's first one.
inline constexpr int MODEL_NODE_MAX_VERTICES = 0x5FFFF;
inline constexpr int MODEL_NODE_MAX_INDICES = 0xBFFFF;
inline constexpr int MODEL_BUILTIN_TEXTURES = 3;

inline int MakeModelBaseHandle(int slot) { return (MODEL_BASE_HANDLE_KIND << 27) | slot; }
inline int ModelGroupList(int kind, int flag, int sets) { return (kind * 2 + flag) * (MODEL_MAX_TEXCOORD_SETS + 1) + sets; }

// A block owned through a chain (a base's or an instance frame's block lists); the payload follows the link.
struct ModelBlockLink {
  ModelBlockLink* next;
};

// The source vertex of a mesh: everything any layout can take; the buffers get the fields of their layout.
struct ModelVertex {
  float position[3];
  uint8_t blend_indices[2][4];
  float blend_weights[2][4];
  float normals[3][3];  // normal, then tangent and binormal for meshes of the normal-set flag
  uint32_t diffuse;
  uint32_t specular;
  float texcoords[MODEL_MAX_TEXCOORD_SETS][4];
};

struct ModelBufferNode {
  platform::IDirect3DVertexBuffer9* vertex_buffer;
  platform::IDirect3DIndexBuffer9* index_buffer;
  int vertex_count;
  int index_count;
  uint8_t* locked_vertices;
  uint16_t* locked_indices;
  uint32_t fvf;
  int vertex_size;
  ModelBufferNode* next;
};

struct ModelFrame {
  void* buffer;  // owned
};

struct ModelMaterial {
  const void* image_block;  // owned by the base (tracked), or null
  int image_size;
  const void* second_block;
  int second_size;
  int normal_map;
  float height_scale;
  void* buffers[2];  // owned
  int graph;         // -1 when none
};

struct ModelMesh {
  int kind;           // 0-2
  int normal_set;     // the 0/1 flag of the mesh's source record
  int texcoord_sets;  // 0-8
  int frame;
  int vertex_count;
  int index_count;
  ModelVertex* vertices;  // owned
  uint16_t* indices;      // owned
  // Where the mesh sits in the buffer groups; null while not built.
  ModelBufferNode* node;
  int first_vertex;
  int first_index;
};

struct ModelInstanceRecord;

struct ModelBaseRecord {
  int reference_count;  // the creator and each instance
  int frame_count;
  ModelFrame* frames;
  int material_count;
  ModelMaterial* materials;
  int owns_materials;
  int mesh_count;
  ModelMesh* meshes;
  ModelBufferNode* groups[MODEL_GROUP_LISTS];
  int group_nodes[MODEL_GROUP_LISTS];
  int buffers_built;
  int build_value;
  ModelInstanceRecord* instance_head;
  ModelInstanceRecord* instance_tail;
  int instance_count;
  ModelBlockLink* blocks;
};

struct ModelInstanceFrame {
  ModelBlockLink* list;
  void* blocks[2];
  int refill;
};

struct ModelAttachment {
  void* block;
  void** frame_entries;  // owned, one per frame of the base
};

struct ModelOwnTexture {
  void* buffers[6];  // 0 and 1: the image and second image blocks
  int sizes[6];
  int graph;  // -1 when none
};

struct ModelInstanceRecord {
  int check;
  int handle;
  ModelInstanceRecord* previous;
  ModelInstanceRecord* next;
  int base;  // base handle
  int mesh_count;
  platform::IDirect3DVertexBuffer9** mesh_buffers;  // one per mesh of the base
  int refill;
  int attachment_count;
  ModelAttachment* attachments;
  ModelInstanceFrame self;
  int frame_count;
  ModelInstanceFrame* frames;
  int material_count;
  ModelOwnTexture* textures;
  void* block;
};

// A slot holds null (free), MODEL_SLOT_RESERVED (held without a record) or a record. Not a HandleTable:
// it grows with use, holds reserved slots, and base handles have a layout of their own.
template <typename Record>
struct ModelTable {
  Record** slots;
  int live_count;
  int capacity;
  int extra;
};

struct ModelSystemState {
  int initialised;
  ModelTable<ModelBaseRecord> bases;
  ModelTable<ModelInstanceRecord> instances;
  int instance_extra;
  void* further_block;
  int further_words[2];
  int next_check;
  int builtin_graphs[MODEL_BUILTIN_TEXTURES];  // white, four-step grey, smooth grey ramp; -1 when not made
};

extern ModelSystemState g_ModelSystemState;

template <typename Record>
inline bool IsModelRecord(const Record* slot) {
  return reinterpret_cast<uintptr_t>(slot) > 1;
}
template <typename Record>
inline Record* ReservedModelSlot() {
  return reinterpret_cast<Record*>(uintptr_t{1});
}

int StartModelSystem();
int EndModelSystem();
int DeleteModelBase(int base);
int DeleteModelInstance(int instance);
int ReleaseAllModelBuffers();
int ReleaseModelBaseBuffers(int base);
int ReleaseModelInstanceBuffers(int instance);
int RebuildAllModelBaseBuffers();
int BuildModelBaseBuffers(int base, int value);
int CreateModelInstanceBuffers(int instance);
int RebuildModelTextures();
// The first steps of the rebuild: the three built-in textures, each when made.
int RefillBuiltInModelTextures();
int LoadModelTextureImages(GraphImage* image, GraphImage* second, const void* image_block, int image_size,
                           const void* second_block, int second_size, int normal_map, float height_scale,
                           int rotate);
int FillGreyRampGraph(int graph);
int ReleaseModelInstanceSlot(int instance, int index);
// index -1: the instance's own list and blocks; else a frame's.
int ReleaseModelInstanceList(int instance, int index);
int ReleaseModelInstanceBlock(int instance, int index, int which);

// The slot of a handle of the right shape, in range and not free (a reserved slot counts: callers must
// not read it); -1 otherwise. An instance's check id is compared when the slot holds a record.
int FindModelBaseSlot(int base);
int FindModelInstanceSlot(int instance);

// Bytes of one vertex of a group list's layout, its FVF (0 for layouts drawn through the built-in shaders'
// declarations), and a source vertex written in that layout.
int ModelVertexSize(int kind, int normal_set, int sets);
uint32_t ModelVertexFvf(int kind, int normal_set, int sets);
void WriteModelVertex(const ModelVertex& vertex, int kind, int normal_set, int sets, uint8_t* out);

// The built-in TGA images the textures are refilled from.
const uint8_t* BuiltInWhiteTga(int* size);
const uint8_t* BuiltInGreyStepsTga(int* size);

}  // namespace tervalo
