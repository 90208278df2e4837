// shaders.cpp -- unpacking the shader pack, the two test shaders, user shader handles and the constants.
#include "engine/graphics/device/shaders.h"

#include <cstring>

#include "engine/core/handle_table.h"
#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/file/kra_archive.h"
#include "engine/file/kra_directory.h"
#include "engine/graphics/device/device_record.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/graphics_state.h"

namespace tervalo {

using namespace platform;

namespace {

// Code is kept beside the device object so the object can be rebuilt after a device loss.
struct ShaderRecord {
  int check;
  int handle;
  int vertex;  // non-zero: vertex shader
  const uint8_t* code;
  IUnknown* object;
};

inline constexpr int SHADER_TABLE_SLOTS = 4096;

// Nothing in this build makes a user shader: the table is only looked up, emptied and walked.
using ShaderTable = HandleTable<ShaderRecord, HANDLE_KIND_SHADER, SHADER_TABLE_SLOTS>;

// image holds the unpacked archive and pack the unpacked pack file; the code pointers point into
// pack, and the sizes include the closing NUL.
struct ShaderPackState {
  KraArchive archive;
  uint8_t* image;
  uint8_t* pack;
  int64_t pack_size;
  const uint8_t* vertex_code[SHADER_VERTEX_VARIANTS];
  const uint8_t* pixel_code[SHADER_PIXEL_VARIANTS];
  uint16_t vertex_size[SHADER_VERTEX_VARIANTS];
  uint16_t pixel_size[SHADER_PIXEL_VARIANTS];
  IDirect3DVertexShader9* vertex_objects[SHADER_VERTEX_VARIANTS];
  IDirect3DPixelShader9* pixel_objects[SHADER_PIXEL_VARIANTS];
};

ShaderPackState g_pack = {};
ShaderTable g_shader_table = {};

// The archive is released before the image it was opened on is freed. A null pack marks the pack
// unloaded; GetShaderVariantCode checks it before reading the stale code pointers, and
// LoadShaderPack checks it before retrying.
void FreePackBuffers() {
  ReleaseKraArchive(&g_pack.archive);
  FreeTrackedMemory(g_pack.image);
  FreeTrackedMemory(g_pack.pack);
  g_pack.image = nullptr;
  g_pack.pack = nullptr;
  g_pack.pack_size = 0;
}

// The size table must describe code that lies inside the pack, and both test variants must be there.
bool IndexPack() {
  const uint8_t* sizes = g_pack.pack;
  // Code starts right after the size table, and each entry's size moves the position on. A zero
  // size gives a null pointer and uses no bytes; sizes 0, 120 put the second code at
  // SHADER_PACK_TABLE_BYTES.
  int64_t position = SHADER_PACK_TABLE_BYTES;
  for (int i = 0; i < SHADER_VERTEX_VARIANTS + SHADER_PIXEL_VARIANTS; ++i) {
    uint16_t size = LoadU16(sizes + 2 * i);
    const uint8_t* code = size != 0 ? g_pack.pack + position : nullptr;
    position += size;
    // Any entry running past the unpacked pack refuses the whole pack.
    if (position > g_pack.pack_size) return false;
    if (i < SHADER_VERTEX_VARIANTS) {
      g_pack.vertex_code[i] = code;
      g_pack.vertex_size[i] = size;
    } else {
      g_pack.pixel_code[i - SHADER_VERTEX_VARIANTS] = code;
      g_pack.pixel_size[i - SHADER_VERTEX_VARIANTS] = size;
    }
  }
  return g_pack.vertex_code[SHADER_TEST_VERTEX_VARIANT] != nullptr &&
         g_pack.pixel_code[SHADER_TEST_PIXEL_VARIANT] != nullptr;
}

int FailPack() {
  FreePackBuffers();
  return 0;
}

// Device calls are made only while shaders are in use and a device exists.
bool ShadersReachDevice() { return g_DeviceRoom.states.shaders_in_use != 0 && Device() != nullptr; }

ShaderRecord* LookupShader(int shader) { return LookupHandle(g_shader_table, shader); }

}  // namespace

// Returns 1 if already loaded. The weak BuiltInShaderPackImage is null when no image is linked,
// which leads to 0.
int LoadShaderPack() {
  if (g_pack.pack != nullptr) return 1;
  int image_size = 0;
  const uint8_t* built_in = BuiltInShaderPackImage != nullptr ? BuiltInShaderPackImage(&image_size) : nullptr;
  return LoadShaderPackFromImage(built_in, image_size);
}

int LoadShaderPackFromImage(const uint8_t* built_in, int image_size) {
  if (g_pack.pack != nullptr) return 1;
  if (built_in == nullptr || image_size <= 0) return 0;
  ClearKraArchive(&g_pack.archive);
  // A first call with no buffer is taken as the unpacked size, and the second call fills the
  // buffer; sizes past 1 GiB are refused.
  int64_t size = UnpackKraBlock(built_in, image_size, nullptr, 0);
  if (size <= 0 || size > (int64_t{1} << 30)) return 0;
  g_pack.image = static_cast<uint8_t*>(AllocTrackedMemory(size, __FILE__, __LINE__));
  if (g_pack.image == nullptr) return 0;
  if (UnpackKraBlock(built_in, image_size, g_pack.image, size) < 0) return FailPack();
  // The archive reads from g_pack.image, which must live until FreePackBuffers releases it.
  if (OpenKraArchiveFromImage(&g_pack.archive, g_pack.image, static_cast<int>(size), nullptr) != 0) return FailPack();
  int64_t offset = 0;
  int file_size = 0;
  if (LocateKraFile(&g_pack.archive, SHADER_PACK_FILE_NAME, &offset, &file_size) != 0) return FailPack();
  const uint8_t* data = GetKraArchiveImage(&g_pack.archive) + offset;
  // The bytes from the file's offset to the image's end bound the unpack.
  int64_t available = size - offset;
  if (offset < 0 || available <= 0) return FailPack();
  // The file's data is itself a packed block, sized the same two-step way, and it must at least
  // hold the size table.
  int64_t pack_size = UnpackKraBlock(data, available, nullptr, 0);
  if (pack_size < SHADER_PACK_TABLE_BYTES || pack_size > (int64_t{1} << 30)) return FailPack();
  g_pack.pack = static_cast<uint8_t*>(AllocTrackedMemory(pack_size, __FILE__, __LINE__));
  if (g_pack.pack == nullptr) return FailPack();
  g_pack.pack_size = pack_size;
  if (UnpackKraBlock(data, available, g_pack.pack, pack_size) < 0 || !IndexPack()) {
    WriteLogText("シェーダーパックの内容が壊れています\n");
    return FailPack();
  }
  return 1;
}

// size is the table entry with its NUL, and the pointer is null for a variant of size 0.
const uint8_t* GetShaderVariantCode(int pixel, int variant, int* size) {
  int limit = pixel != 0 ? SHADER_PIXEL_VARIANTS : SHADER_VERTEX_VARIANTS;
  if (g_pack.pack == nullptr || variant < 0 || variant >= limit) return nullptr;
  if (size != nullptr) *size = pixel != 0 ? g_pack.pixel_size[variant] : g_pack.vertex_size[variant];
  return pixel != 0 ? g_pack.pixel_code[variant] : g_pack.vertex_code[variant];
}

// Needs a device with both vertex_shader_2 and pixel_shader_2 set; a failed pack load or test
// shader creation leaves shaders_in_use 0. The c0 constants are stored either way and reach the
// device only while shaders are in use.
int SetupShaders() {
  ReleaseBuiltInShaders();
  DeviceStateCache& c = g_DeviceRoom.states;
  c.shaders_in_use = 0;
  IDirect3DDevice9* d = Device();
  if (d != nullptr && g_DeviceRoom.device.vertex_shader_2 != 0 && g_DeviceRoom.device.pixel_shader_2 != 0) {
    c.shaders_in_use = 1;
    if (LoadShaderPack() == 0) {
      WriteLogText("シェーダーコードを展開するメモリ領域の確保に失敗しました\n");
      c.shaders_in_use = 0;
    } else {
      const auto* vertex_code = reinterpret_cast<const DWORD*>(g_pack.vertex_code[SHADER_TEST_VERTEX_VARIANT]);
      const auto* pixel_code = reinterpret_cast<const DWORD*>(g_pack.pixel_code[SHADER_TEST_PIXEL_VARIANT]);
      if (FAILED(d->CreateVertexShader(vertex_code, &g_pack.vertex_objects[SHADER_TEST_VERTEX_VARIANT])) ||
          FAILED(d->CreatePixelShader(pixel_code, &g_pack.pixel_objects[SHADER_TEST_PIXEL_VARIANT]))) {
        c.shaders_in_use = 0;
      }
    }
  }
  WriteLogFormat(c.shaders_in_use != 0 ? "プログラマブルシェーダーを使用します\n" : "プログラマブルシェーダーを使用しません\n");
  const float vertex_c0[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  const float pixel_c0[4] = {0.0f, 0.5f, 1.0f, 2.0f};
  SetVertexShaderConstants(1, 0, vertex_c0);
  SetPixelShaderConstants(1, 0, pixel_c0);
  return 0;
}

int ReleaseBuiltInShaders() {
  DeviceStateCache& c = g_DeviceRoom.states;
  // Unbinding first and clearing the cached shaders keeps SetupDrawStates from treating a released
  // object as bound.
  if (Device() != nullptr) {
    Device()->SetVertexShader(nullptr);
    Device()->SetPixelShader(nullptr);
  }
  c.vertex_shader = nullptr;
  c.pixel_shader = nullptr;
  // Every created pack object is released and nulled, so a second call does nothing to them.
  for (IDirect3DVertexShader9*& object : g_pack.vertex_objects) {
    if (object != nullptr) object->Release();
    object = nullptr;
  }
  for (IDirect3DPixelShader9*& object : g_pack.pixel_objects) {
    if (object != nullptr) object->Release();
    object = nullptr;
  }
  return 0;
}

void FreeShaderPack() { FreePackBuffers(); }

// Returns -1 for an unknown handle; otherwise the device object is released, the slot removed and
// the record's memory freed.
int DeleteUserShader(int shader) {
  ShaderRecord* record = LookupShader(shader);
  if (record == nullptr) return -1;
  if (record->object != nullptr) record->object->Release();
  RemoveHandleRecord(g_shader_table, HandleIndexOf(shader));
  FreeTrackedMemory(record);
  return 0;
}

int DeleteAllUserShaders() {
  // Nothing is deleted before graphics have started.
  if (g_GraphicsState.started == 0) return 0;
  ForEachHandleRecord(g_shader_table, [](int shader, ShaderRecord*) { DeleteUserShader(shader); });
  return 0;
}

// The code stays, so CreateUserShaderObjects can rebuild each object.
void ReleaseUserShaderObjects() {
  ForEachHandleRecord(g_shader_table, [](int, ShaderRecord* record) {
    if (record->object == nullptr) return;
    record->object->Release();
    record->object = nullptr;
  });
}

void CreateUserShaderObjects() {
  IDirect3DDevice9* d = Device();
  if (d == nullptr) return;
  ForEachHandleRecord(g_shader_table, [d](int, ShaderRecord* record) {
    // Records without code, or that still hold an object, are skipped; creation results are not
    // checked.
    if (record->code == nullptr || record->object != nullptr) return;
    const auto* code = reinterpret_cast<const DWORD*>(record->code);
    if (record->vertex != 0) {
      IDirect3DVertexShader9* object = nullptr;
      d->CreateVertexShader(code, &object);
      record->object = object;
    } else {
      IDirect3DPixelShader9* object = nullptr;
      d->CreatePixelShader(code, &object);
      record->object = object;
    }
  });
}

// Acts only when shaders reach the device and the set changes. Going back to the engine set (0)
// resends all 256 vertex and 32 pixel registers from the mirrors.
int SwitchShaderConstantSet(int user) {
  DeviceStateCache& c = g_DeviceRoom.states;
  if (!ShadersReachDevice() || user == c.user_constants_loaded) return 0;
  // No operation fills user constant ranges, so switching to them sends nothing.
  if (user == 0) {
    Device()->SetVertexShaderConstantF(0, &c.vertex_constants[0][0], 256);
    Device()->SetPixelShaderConstantF(0, &c.pixel_constants[0][0], 32);
  }
  c.user_constants_loaded = user;
  return 0;
}

namespace {

// The engine's constants go to the device only while shaders are in use; the mirror keeps them always.
template <size_t Registers>
int SetShaderConstants(float (&mirror)[Registers][4], HRESULT (IDirect3DDevice9::*send)(UINT, const float*, UINT),
                       int count, int first, const float* values) {
  // A range past the mirror is refused: with 32 registers, first 30 and count 3 reach 33.
  if (first < 0 || count <= 0 || first + count > static_cast<int>(Registers)) return -1;
  if (ShadersReachDevice()) {
    // The engine set is restored first, resending the mirror's old values, and then the new ones
    // are sent.
    if (g_DeviceRoom.states.user_constants_loaded != 0) SwitchShaderConstantSet(0);
    (Device()->*send)(first, values, count);
  }
  // The mirror is written even without a device, so a later switch back to the engine set restores
  // these values.
  std::memcpy(&mirror[first][0], values, sizeof(float) * 4 * count);
  return 0;
}

}  // namespace

int SetVertexShaderConstants(int count, int first, const float* values) {
  return SetShaderConstants(g_DeviceRoom.states.vertex_constants, &IDirect3DDevice9::SetVertexShaderConstantF, count,
                            first, values);
}

int SetPixelShaderConstants(int count, int first, const float* values) {
  return SetShaderConstants(g_DeviceRoom.states.pixel_constants, &IDirect3DDevice9::SetPixelShaderConstantF, count,
                            first, values);
}

}  // namespace tervalo
