// vertex_batch.h -- pre-transformed vertices gathered in system memory and sent in one draw call.
#pragma once

#include <cstdint>

#include "engine/graphics/graph_record.h"
#include "platform/d3d9/d3d9.h"

namespace tervalo {

enum DrawSetupFlags : int {
  DRAW_SETUP_TRANSPARENT = 0x0001,
  DRAW_SETUP_INT_COORDS = 0x0002,
  DRAW_SETUP_GOURAUD = 0x0008,
  DRAW_SETUP_FORCE_TINT = 0x0020,
  DRAW_SETUP_FORCE_VERTEX_ALPHA = 0x0040,
  DRAW_SETUP_FOG = 0x0080,
  DRAW_SETUP_NO_TEXTURE = 0x0100,
  DRAW_SETUP_3D = 0x0200,
  DRAW_SETUP_SPECULAR = 0x0400,
  DRAW_SETUP_DEPTH_SET_B = 0x0800,
  DRAW_SETUP_STAGE_ADDRESSING = 0x1000,
  DRAW_SETUP_KEEP_SHADERS = 0x2000,
};

struct PlainVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
};
struct TexturedVertex {
  float x, y, z, rhw;
  uint32_t diffuse;
  float u, v;
};
struct BlendVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float blend_u, blend_v, u, v;
};
static_assert(sizeof(PlainVertex) == 20 && sizeof(TexturedVertex) == 28 && sizeof(BlendVertex) == 40);

inline constexpr int BATCH_CAPACITY[3] = {3225, 2340, 1638};
inline constexpr uint32_t BATCH_FVF[3] = {0x044, 0x144, 0x2C4};
inline constexpr int BATCH_VERTEX_SIZE[3] = {20, 28, 40};

struct VertexBatch {
  uint8_t* buffers[6];  // by kind, into the storage below
  // 2-D buffers (64,512 and twice 65,536 bytes) and the shared 3-D one.
  alignas(16) uint8_t plain_storage[64512];
  alignas(16) uint8_t textured_storage[65536];
  alignas(16) uint8_t blend_storage[65536];
  alignas(16) uint8_t three_d_storage[65536];
  int three_d;
  int count;
  int format_kind;
  int primitive_type;
  float blend_width, blend_height, blend_inverse_width, blend_inverse_height;
  uint32_t vertex_color;
  uint8_t* write;
};


// Fills the 2-D buffers' constant parts (z, rhw, second colour) once per device.
void PrefillVertexBatches();
// Makes room for n vertices of the current kind (sending what is pending when needed) and returns where
// they go; the count grows by n.
uint8_t* AppendToVertexBatch(int n, int primitive_type);
int FlushVertexBatch();
void SetupDrawStates(const GraphFormatRequest* request, platform::IDirect3DTexture9* texture, int flags);
uint32_t ComputeVertexColor();
void RefreshVertexColor();

int QueueGraphQuads(const GraphRecord* record, int x, int y, float fx, float fy, int transparent, int int_coords);
int QueueGraphStretchedQuads(int x1, int y1, int x2, int y2, float fx1, float fy1, float fx2, float fy2,
                             const GraphRecord* record, int transparent, int int_coords);
int QueueFilledRect(int x1, int y1, int x2, int y2, uint32_t color);
int QueueOutlineRect(int x1, int y1, int x2, int y2, uint32_t color);
// Free quadrilaterals: corners top-left, top-right, bottom-left, bottom-right.
int DrawGraphQuadD3D(float tlx, float tly, float trx, float try_, float blx, float bly, float brx, float bry,
                     const GraphRecord* record, int flags);
int DrawGraphQuadAffine(const GraphRecord* record, int tlx, int tly, int trx, int try_, int blx, int bly, int brx,
                        int bry, int flags);
int DrawGridStrips(int columns, const TexturedVertex* vertices, int rows);
int BeginDeviceScene();
int EndDeviceScene();

}  // namespace tervalo
