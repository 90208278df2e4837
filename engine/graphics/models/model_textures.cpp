// model_textures.cpp -- the model textures: the built-in ones and the materials' pictures, refilled after a reload.
#include <array>
#include <cstring>

#include "engine/graphics/device/device_record.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/matrix.h"
#include "engine/graphics/models/model_tables.h"
#include "engine/image/graph_image.h"
#include "engine/image/image_loader.h"

namespace tervalo {

namespace {

ModelSystemState& State() { return g_ModelSystemState; }

// A run-length TGA (type 10, bottom-left origin) whose every row is `Runs` equal runs of grey values, with
// the TGA 2.0 footer. Runs stop at each row's end, as the format asks.
template <int Width, int Height, int Bits, int Runs>
constexpr auto MakeGreyRunTga(uint8_t descriptor, const uint8_t (&greys)[Runs]) {
  // The array holds the 18-byte header, then one packet per run per row (a count byte plus one
  // pixel), then the 26-byte footer: 8 zero offset bytes and the 18-byte signature with its NUL.
  // For the grey steps this is 18 + 8*4*(1+3) + 26 = 172.
  constexpr int kPixelBytes = Bits / 8;
  constexpr int kRunLength = Width / Runs;
  // A run packet holds at most 128 pixels, because its count byte stores the length less one under
  // the 0x80 run flag; a 256-wide row in 4 runs gives runs of 64.
  static_assert(Width % Runs == 0 && kRunLength <= 128);
  std::array<uint8_t, 18 + Height * Runs * (1 + kPixelBytes) + 26> tga{};
  // Type 10 is run-length true colour, and width and height are stored low byte first.
  tga[2] = 10;
  tga[12] = Width & 0xFF;
  tga[13] = Width >> 8;
  tga[14] = Height & 0xFF;
  tga[15] = Height >> 8;
  tga[16] = Bits;
  tga[17] = descriptor;
  size_t n = 18;
  for (int y = 0; y < Height; ++y) {
    for (int run = 0; run < Runs; ++run) {
      tga[n++] = static_cast<uint8_t>(0x80 | (kRunLength - 1));
      for (int i = 0; i < 3; ++i) tga[n++] = greys[run];
      // A 32-bit pixel takes an opaque alpha byte after its three equal colour bytes.
      if (kPixelBytes == 4) tga[n++] = 0xFF;
    }
  }
  n += 8;  // no extension area, no developer directory
  const char signature[] = "TRUEVISION-XFILE.";
  for (char c : signature) tga[n++] = static_cast<uint8_t>(c);  // the NUL ends the footer
  return tga;
}

constexpr uint8_t kWhite[1] = {0xFF};
constexpr uint8_t kGreySteps[4] = {0x00, 0x55, 0xAA, 0xFF};
constexpr auto kWhiteTga = MakeGreyRunTga<8, 8, 32, 1>(0x08, kWhite);
constexpr auto kGreyStepsTga = MakeGreyRunTga<256, 8, 24, 4>(0x00, kGreySteps);
static_assert(kWhiteTga.size() == 84 && kGreyStepsTga.size() == 172);

// A height image (its red values) turned into a normal map; neighbours past the edge wrap to 0.
int MakeNormalMap(GraphImage* heights, float scale, GraphImage* normals) {
  // Each normal comes from forward differences to the right and lower neighbours, as (-s*dx,
  // -s*dy, s*s). That vector points the same way as (-dx, -dy, s), so a larger scale flattens the
  // normals. A flat area gives (0, 0, 1), which is written as (127, 127, 255).
  if (CreateXrgb8GraphImage(heights->width, heights->height, normals) != 0) return -1;
  float s = scale < 0.000001f ? 0.000001f : scale;
  auto height = [heights](int x, int y) {
    int red = 0;
    ReadGraphImagePixel(heights, x, y, &red, nullptr, nullptr, nullptr);
    return red;
  };
  for (int y = 0; y < heights->height; ++y) {
    int below = y + 1 < heights->height ? y + 1 : 0;
    for (int x = 0; x < heights->width; ++x) {
      int right = x + 1 < heights->width ? x + 1 : 0;
      int h = height(x, y);
      float dx = static_cast<float>(height(right, y) - h) / 255.0f;
      float dy = static_cast<float>(height(x, below) - h) / 255.0f;
      Vector3F n{};
      VecNormalizeXYZ(&n, -s * dx, -s * dy, s * s);
      WriteGraphImagePixel(normals, x, y, static_cast<int>((n.x + 1.0f) * 127.5f),
                           static_cast<int>((n.y + 1.0f) * 127.5f), static_cast<int>((n.z + 1.0f) * 127.5f), 0);
    }
  }
  return 0;
}

// Returns the smallest power of two not below value, stopping at 1 << 30; 300 gives 512, and 0 or
// 1 gives 1.
int NextPowerOfTwo(int value) {
  int p = 1;
  while (p < value && p < (1 << 30)) p <<= 1;
  return p;
}

// Scales a side that is not a power of two up to one, no larger than half the device's maximum.
int FitToTextureSizes(GraphImage* image) {
  // An image whose sides are both already powers of two returns unchanged, with no cap applied.
  // Otherwise each side is rounded up, then held to half the device maximum when that maximum is
  // known: 300x64 with a maximum width of 512 becomes 256x64. The scaled copy replaces the
  // original, which is freed.
  int width = NextPowerOfTwo(image->width);
  int height = NextPowerOfTwo(image->height);
  if (width == image->width && height == image->height) return 0;
  const DeviceRecord& r = g_DeviceRoom.device;
  if (r.max_texture_width > 0 && width > r.max_texture_width / 2) width = r.max_texture_width / 2;
  if (r.max_texture_height > 0 && height > r.max_texture_height / 2) height = r.max_texture_height / 2;
  GraphImage scaled{};
  if (CreateGraphImageLike(width, height, image, &scaled) != 0) return -1;
  ScaleGraphImageRect(0, 0, image->width, image->height, image, 0, 0, width, height, &scaled, 1);
  FreeGraphImage(image);
  *image = scaled;
  return 0;
}

int DecodeBlock(const void* block, int size, GraphImage* image) {
  if (LoadGraphImageFromMemory(nullptr, block, size, 1, image, 0) != 0) return -1;
  DecompressGraphImageBlocks(image);
  return 0;
}

// Reloads a material's pictures into an existing graphic without rotation, passing the second
// image only when one was decoded. A graph of -1 means there is nothing to refill.
void RefillTexture(const void* image_block, int image_size, const void* second_block, int second_size,
                   const ModelMaterial& material, int graph) {
  if (graph == -1) return;
  GraphImage image{};
  GraphImage second{};
  // A picture that no longer decodes leaves the graphic as it was.
  if (LoadModelTextureImages(&image, &second, image_block, image_size, second_block, second_size,
                             material.normal_map, material.height_scale, 0) != 0) {
    return;
  }
  bool has_second = second.pixels != nullptr;
  ReplaceGraphPixels(&image, has_second ? &second : nullptr, graph, 1, 0, 1);
  FreeGraphImage(&image);
  if (has_second) FreeGraphImage(&second);
}

}  // namespace

// The data is a namespace-scope constant, so the pointer stays valid for the whole program; the
// size is returned through size.
const uint8_t* BuiltInWhiteTga(int* size) {
  *size = static_cast<int>(kWhiteTga.size());
  return kWhiteTga.data();
}

const uint8_t* BuiltInGreyStepsTga(int* size) {
  *size = static_cast<int>(kGreyStepsTga.size());
  return kGreyStepsTga.data();
}

// Both outputs are reset first, so a failed call leaves no stale pictures in them. With only a
// second block, the first image becomes all white at the second's size: a 100x50 second image
// gives a white 100x50 first image, and both are later fitted to 128x64.
int LoadModelTextureImages(GraphImage* image, GraphImage* second, const void* image_block, int image_size,
                           const void* second_block, int second_size, int normal_map, float height_scale,
                           int rotate) {
  *image = GraphImage{};
  *second = GraphImage{};
  // Without either block there is no size to make a picture of.
  if (image_block == nullptr && second_block == nullptr) return -1;
  if (image_block != nullptr && DecodeBlock(image_block, image_size, image) != 0) return -1;
  if (second_block != nullptr && DecodeBlock(second_block, second_size, second) != 0) {
    FreeGraphImage(image);
    return -1;
  }
  auto fail = [&]() {
    FreeGraphImage(image);
    FreeGraphImage(second);
    return -1;
  };
  if (image_block == nullptr) {
    if (CreateXrgb8GraphImage(second->width, second->height, image) != 0) return fail();
    std::memset(image->pixels, 255, static_cast<size_t>(image->pitch) * image->height);
  }
  // The normal map is made from the first image's red values, even when that image is the white
  // fill; in that case every normal is (0, 0, 1).
  if (normal_map != 0) {
    GraphImage normals{};
    if (MakeNormalMap(image, height_scale, &normals) != 0) return fail();
    FreeGraphImage(image);
    *image = normals;
  }
  for (GraphImage* each : {image, second}) {
    if (each->pixels == nullptr) continue;
    if (FitToTextureSizes(each) != 0) return fail();
    if (rotate != 0) RotateGraphImage180(each);
  }
  return 0;
}

// Column x gets grey x, giving a ramp from 0 at the left to 255 at the right on all 8 rows. The
// transparency flag is cleared for the copy, and the saved value is written back directly.
int FillGreyRampGraph(int graph) {
  GraphImage image{};
  if (CreateXrgb8GraphImage(256, 8, &image) != 0) return -1;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 256; ++x) WriteGraphImagePixel(&image, x, y, x, x, x, 255);
  }
  int saved = g_DrawState.transfer_transparency;
  SetTransferTransparencyFlag(0);
  ReplaceGraphPixelsPlain(&image, graph);
  g_DrawState.transfer_transparency = saved;
  FreeGraphImage(&image);
  return graph;
}

// Only built-in graphics that have been made are refilled: the first two from the TGAs above, the
// third from the generated ramp. The transparency flag is off for all three and restored
// afterwards.
int RefillBuiltInModelTextures() {
  ModelSystemState& s = State();
  int saved = g_DrawState.transfer_transparency;
  SetTransferTransparencyFlag(0);
  const int* builtin = s.builtin_graphs;
  if (builtin[0] != -1) ReplaceGraphPixelsFromMemory(kWhiteTga.data(), kWhiteTga.size(), builtin[0], nullptr, 0, 0, 0);
  if (builtin[1] != -1) {
    ReplaceGraphPixelsFromMemory(kGreyStepsTga.data(), kGreyStepsTga.size(), builtin[1], nullptr, 0, 0, 0);
  }
  if (builtin[2] != -1) FillGreyRampGraph(builtin[2]);
  g_DrawState.transfer_transparency = saved;
  return 0;
}

// Built-in textures are refilled first, then each base material from the blocks its base keeps,
// then each instance's own textures. Those take their normal-map setting and height scale from the
// matching material of their base. Instances whose base is gone are skipped, and only material
// slots that both the instance and the base have are refilled.
int RebuildModelTextures() {
  ModelSystemState& s = State();
  RefillBuiltInModelTextures();
  for (int slot = 0; slot < s.bases.capacity; ++slot) {
    const ModelBaseRecord* base = s.bases.slots[slot];
    if (!IsModelRecord(base)) continue;
    for (int i = 0; i < base->material_count; ++i) {
      const ModelMaterial& m = base->materials[i];
      RefillTexture(m.image_block, m.image_size, m.second_block, m.second_size, m, m.graph);
    }
  }
  for (int slot = 0; slot < s.instances.capacity; ++slot) {
    const ModelInstanceRecord* instance = s.instances.slots[slot];
    if (!IsModelRecord(instance)) continue;
    int base_slot = FindModelBaseSlot(instance->base);
    if (base_slot < 0 || !IsModelRecord(s.bases.slots[base_slot])) continue;
    const ModelBaseRecord* base = s.bases.slots[base_slot];
    for (int i = 0; i < instance->material_count && i < base->material_count; ++i) {
      const ModelOwnTexture& own = instance->textures[i];
      RefillTexture(own.buffers[0], own.sizes[0], own.buffers[1], own.sizes[1], base->materials[i], own.graph);
    }
  }
  return 0;
}

}  // namespace tervalo
