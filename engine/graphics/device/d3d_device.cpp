// d3d_device.cpp -- the device: its object, creation with the formats it offers, depth buffer, extra objects.
#include "engine/graphics/device/d3d_device.h"

#include <algorithm>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/system_state.h"
#include "engine/core/window_helpers.h"
#include "engine/graphics/backend.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/graphics/display_modes.h"
#include "engine/graphics/frame_reads.h"
#include "engine/graphics/graph_formats.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/screen_info.h"
#include "engine/graphics/soft/soft_screen.h"
#include "platform/kernel/clock.h"

namespace tervalo {

using namespace platform;

// Holds the device record and its state cache; every function here reaches them through this
// object.
DeviceRoomState g_DeviceRoom = {};

namespace {

DeviceRecord& Rec() { return g_DeviceRoom.device; }

// A candidate format paired with the name written to the log when it is chosen.
struct FormatTry {
  D3DFORMAT format;
  const char* name;
};

// Checks a texture format against back_buffer_format on the default HAL adapter, so
// back_buffer_format must already be set. CreateGraphicsDevice sets it before probing.
bool Supports(DWORD usage, D3DFORMAT format) {
  return SUCCEEDED(Rec().d3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, Rec().back_buffer_format, usage,
                                                D3DRTYPE_TEXTURE, format));
}

// The first format of the list the device offers; its name goes to the log.
bool Probe(int entry, DWORD usage, std::initializer_list<FormatTry> tries, const char* log_format) {
  // The first supported entry wins, so list order is the preference. On failure formats[entry] is
  // left untouched.
  for (const FormatTry& t : tries) {
    if (Supports(usage, t.format)) {
      Rec().formats[entry] = t.format;
      WriteLogFormat(log_format, t.name);
      return true;
    }
  }
  return false;
}

bool ProbeTextureFormats() {
  DeviceRecord& r = Rec();
  // Failures for 16-bit colour, the alpha formats and the alpha-test formats end device creation.
  // 32-bit colour and DXT fall back to formats already found. The render-target probes only write
  // to the log.
  if (!Probe(GRAPH_FORMAT_RGB16, 0, {{D3DFMT_R5G6B5, "K_D3DFMT_R5G6B5"}, {D3DFMT_X1R5G5B5, "K_D3DFMT_X1R5G5B5"}},
             "16bit カラーフォーマットは %s です")) {
    WriteLogText("使用できる 16bit カラーフォーマットが見つかりませんでした\n");
    return false;
  }
  if (!Probe(GRAPH_FORMAT_RGB32, 0, {{D3DFMT_X8R8G8B8, "K_D3DFMT_X8R8G8B8"}}, "32bit カラーフォーマットは %s です")) {
    // With no X8R8G8B8, 32-bit graphs reuse the 16-bit format, and the log names it.
    r.formats[GRAPH_FORMAT_RGB32] = r.formats[GRAPH_FORMAT_RGB16];
    WriteLogFormat("32bit カラーフォーマットは %s です",
                   r.formats[GRAPH_FORMAT_RGB16] == D3DFMT_R5G6B5 ? "K_D3DFMT_R5G6B5" : "K_D3DFMT_X1R5G5B5");
  }
  const FormatTry a4{D3DFMT_A4R4G4B4, "K_D3DFMT_A4R4G4B4"};
  const FormatTry a8{D3DFMT_A8R8G8B8, "K_D3DFMT_A8R8G8B8"};
  const FormatTry a1{D3DFMT_A1R5G5B5, "K_D3DFMT_A1R5G5B5"};
  if (!Probe(GRAPH_FORMAT_ALPHA16, 0, {a4, a8}, "アルファ付き 16bit カラーフォーマットは %s です")) {
    WriteLogText("使用できるアルファ付き 16bit カラーフォーマットが見つかりませんでした\n");
    return false;
  }
  if (!Probe(GRAPH_FORMAT_ALPHA32, 0, {a8, a4}, "アルファ付き 32bit カラーフォーマットは %s です")) {
    WriteLogText("使用できるアルファ付き 32bit カラーフォーマットが見つかりませんでした\n");
    return false;
  }
  if (!Probe(GRAPH_FORMAT_ALPHATEST16, 0, {a1, a8, a4}, "アルファテスト用 16bit カラーフォーマットは %s です")) {
    WriteLogText("使用できるアルファテスト用 16bit カラーフォーマットが見つかりませんでした\n");
    return false;
  }
  if (!Probe(GRAPH_FORMAT_ALPHATEST32, 0, {a8, a1, a4}, "アルファテスト用 32bit カラーフォーマットは %s です")) {
    WriteLogText("使用できるアルファテスト用 32bit カラーフォーマットが見つかりませんでした\n");
    return false;
  }
  static const char* const kDxtLog[5] = {"ＤＸＴ１テクスチャフォーマットは%s", "ＤＸＴ２テクスチャフォーマットは%s",
                                         "ＤＸＴ３テクスチャフォーマットは%s", "ＤＸＴ４テクスチャフォーマットは%s",
                                         "ＤＸＴ５テクスチャフォーマットは%s"};
  static const char* const kDxtName[5] = {" K_D3DFMT_DXT1 です", " K_D3DFMT_DXT2 です", " K_D3DFMT_DXT3 です",
                                          " K_D3DFMT_DXT4 です", " K_D3DFMT_DXT5 です"};
  const D3DFORMAT dxt[5] = {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5};
  for (int i = 0; i < 5; ++i) {
    if (!Probe(GRAPH_FORMAT_DXT1 + i, 0, {{dxt[i], kDxtName[i]}}, kDxtLog[i])) {
      WriteLogFormat(kDxtLog[i], "使えません");
      // A missing DXT1 falls back to the alpha-test 16-bit format; DXT2 to DXT5 fall back to the
      // alpha 32-bit format.
      r.formats[GRAPH_FORMAT_DXT1 + i] = r.formats[i == 0 ? GRAPH_FORMAT_ALPHATEST16 : GRAPH_FORMAT_ALPHA32];
    }
  }
  bool back_565 = r.back_buffer_format == D3DFMT_R5G6B5;
  // The render-target probe tries the back buffer's own 16-bit layout first, then the other 16-bit
  // layout, then X8R8G8B8.
  FormatTry first = back_565 ? FormatTry{D3DFMT_R5G6B5, "D3DFMT_R5G6B5"} : FormatTry{D3DFMT_X1R5G5B5, "K_D3DFMT_R5G5B5"};
  FormatTry second = back_565 ? FormatTry{D3DFMT_X1R5G5B5, "D3DFMT_R5G5B5"} : FormatTry{D3DFMT_R5G6B5, "K_D3DFMT_R5G6B5"};
  if (!Probe(GRAPH_FORMAT_TARGET16, D3DUSAGE_RENDERTARGET, {first, second, {D3DFMT_X8R8G8B8, "K_D3DFMT_X8R8G8B8"}},
             "描画用 16bit カラーフォーマットは %s です")) {
    WriteLogText("使用できる描画用 16bit カラーフォーマットがありませんでした\n");
  }
  if (!Probe(GRAPH_FORMAT_TARGET32, D3DUSAGE_RENDERTARGET,
             {{D3DFMT_X8R8G8B8, "K_D3DFMT_X8R8G8B8"}, {D3DFMT_R5G6B5, "D3DFMT_R5G6B5"}, {D3DFMT_X1R5G5B5, "D3DFMT_R5G5B5"}},
             "描画用 32bit カラーフォーマットは %s です")) {
    WriteLogText("使用できる描画用 32bit カラーフォーマットがありませんでした\n");
  }
  if (!Probe(GRAPH_FORMAT_TARGET_ALPHA32, D3DUSAGE_RENDERTARGET,
             {{D3DFMT_A8R8G8B8, "K_D3DFMT_A8R8G8B8"}, {D3DFMT_A4R4G4B4, "D3DFMT_A4R4G4B4"}},
             "描画用アルファ付き 32bit カラーフォーマットは %s です")) {
    WriteLogText("使用できる描画用アルファ付き 32bit カラーフォーマットがありませんでした\n");
  }
  bool screen32 = g_GraphicsState.screen_color_bits == 32;
  // The render-target and alpha-test formats follow the screen depth, so they are valid only after
  // the probes above.
  r.formats[DEVICE_FORMAT_RENDER_TARGET] = r.formats[screen32 ? GRAPH_FORMAT_TARGET32 : GRAPH_FORMAT_TARGET16];
  r.formats[DEVICE_FORMAT_ALPHA_TEST] = r.formats[screen32 ? GRAPH_FORMAT_ALPHATEST32 : GRAPH_FORMAT_ALPHATEST16];
  return true;
}

bool ChooseDepthFormat() {
  DeviceRecord& r = Rec();
  // Tried from shallowest to deepest. Each must match the back buffer format, which serves as both
  // adapter and render-target format.
  const FormatTry tries[3] = {{D3DFMT_D16, "D3DFMT_D16"}, {D3DFMT_D24X8, "D3DFMT_D24X8"}, {D3DFMT_D32, "D3DFMT_D32"}};
  for (const FormatTry& t : tries) {
    if (SUCCEEDED(r.d3d->CheckDepthStencilMatch(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, r.back_buffer_format,
                                                r.back_buffer_format, t.format))) {
      r.formats[DEVICE_FORMAT_DEPTH] = t.format;
      WriteLogFormat("Ｚバッファのフォーマットは %s です", t.name);
      return true;
    }
  }
  WriteLogText("使用できる Zバッファフォーマットが見つかりませんでした\n");
  return false;
}

int BytesOf(D3DFORMAT format) {
  const ColorLayout* layout = GetFormatDescriptorByD3DFormat(static_cast<int>(format));
  // 0 for a format with no descriptor makes TimeBackBufferReads skip the test.
  return layout != nullptr ? layout->bytes_per_pixel : 0;
}

// One pass of the lock test: -1 for a time that could not be taken.
void TimeBackBufferReads(int size, int64_t* lock_time, int64_t* copy_time) {
  DeviceRecord& r = Rec();
  IDirect3DDevice9* d = r.device;
  int bytes = BytesOf(r.back_buffer_format);
  *lock_time = -1;
  *copy_time = -1;
  if (bytes == 0) return;
  // Rows are copied as size * bytes per pixel, so the square must fit inside the back buffer.
  RECT rect{0, 0, size, size};
  IDirect3DSurface9* system = nullptr;
  if (SUCCEEDED(d->CreateOffscreenPlainSurface(size, size, r.back_buffer_format, D3DPOOL_SYSTEMMEM, &system, nullptr))) {
    D3DLOCKED_RECT target{};
    if (SUCCEEDED(system->LockRect(&target, nullptr, 0))) {
      uint64_t start = GetTickMicroseconds(0);
      D3DLOCKED_RECT source{};
      if (SUCCEEDED(r.back_buffer->LockRect(&source, &rect, D3DLOCK_READONLY))) {
        for (int y = 0; y < size; ++y) {
          std::memcpy(static_cast<uint8_t*>(target.pBits) + y * target.Pitch,
                      static_cast<const uint8_t*>(source.pBits) + y * source.Pitch, static_cast<size_t>(size * bytes));
        }
        r.back_buffer->UnlockRect();
        *lock_time = static_cast<int64_t>(GetTickMicroseconds(0) - start);
      }
      system->UnlockRect();
    }
  }
  // The second timer starts before its two surfaces are created, so their creation is part of the
  // measured time.
  uint64_t start = GetTickMicroseconds(0);
  IDirect3DSurface9* target = nullptr;
  IDirect3DSurface9* copy = nullptr;
  if (SUCCEEDED(d->CreateRenderTarget(size, size, r.back_buffer_format, D3DMULTISAMPLE_NONE, 0, 0, &target, nullptr)) &&
      SUCCEEDED(d->CreateOffscreenPlainSurface(size, size, r.back_buffer_format, D3DPOOL_SYSTEMMEM, &copy, nullptr)) &&
      SUCCEEDED(d->StretchRect(r.back_buffer, &rect, target, nullptr, D3DTEXF_NONE)) &&
      SUCCEEDED(d->GetRenderTargetData(target, copy))) {
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
      D3DLOCKED_RECT out{};
      if (system != nullptr && SUCCEEDED(system->LockRect(&out, nullptr, 0))) {
        for (int y = 0; y < size; ++y) {
          std::memcpy(static_cast<uint8_t*>(out.pBits) + y * out.Pitch,
                      static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch, static_cast<size_t>(size * bytes));
        }
        system->UnlockRect();
      }
      copy->UnlockRect();
      *copy_time = static_cast<int64_t>(GetTickMicroseconds(0) - start);
    }
  }
  ReleaseAndClear(target);
  ReleaseAndClear(copy);
  ReleaseAndClear(system);
}

// The test size starts at 256 and halves until it fits the screen; 640x480 keeps 256, and 200x150
// uses 128. Each pass overwrites both times, so the third pass decides.
void RunBackBufferLockTest() {
  DeviceRecord& r = Rec();
  r.direct_back_buffer_lock = 0;
  int size = 256;
  while (size > g_GraphicsState.screen_width || size > g_GraphicsState.screen_height) size /= 2;
  int64_t lock_time = -1;
  int64_t copy_time = -1;
  for (int pass = 0; pass < 3; ++pass) TimeBackBufferReads(size, &lock_time, &copy_time);
  // If either way fails, direct locking stays off.
  if (lock_time == -1 || copy_time == -1) {
    WriteLogText("バックバッファロックはロックできません\n");
    return;
  }
  WriteLogFormat("バックバッファロック転送の時間:%dnsec  一時的な描画可能バッファを使用した転送の時間:%dnsec",
                 static_cast<int>(lock_time), static_cast<int>(copy_time));
  // The direct lock is used only when it is strictly faster.
  if (lock_time < copy_time) {
    r.direct_back_buffer_lock = 1;
    WriteLogText("バックバッファロックを使用します\n");
  } else {
    WriteLogText("バックバッファロックを使用しません\n");
  }
}

// Each wait sleeps in 1 ms steps (a busy wait never ends on a virtual clock) and gives up after 100 ms: a
// display that never reports a blank must not hang the start.
void MeasureRasterRefresh() {
  DeviceRecord& r = Rec();
  // Returns as soon as the blank flag equals the wanted value, or when GetRasterStatus fails.
  auto wait_for = [&](BOOL wanted) {
    for (int i = 0; i < 100; ++i) {
      D3DRASTER_STATUS status{};
      if (FAILED(r.swap_chain->GetRasterStatus(&status)) || status.InVBlank == wanted) return;
      platform::Sleep(1);
    }
  };
  if (r.swap_chain == nullptr) return;
  // The first pair aligns to the end of a blank. The second pair, timed, spans one full
  // blank-to-blank period in milliseconds.
  wait_for(1);
  wait_for(0);
  uint32_t start = timeGetTime();
  wait_for(1);
  wait_for(0);
  r.raster_refresh_ms = static_cast<int>(timeGetTime() - start);
}

const char* BackBufferFormatName(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_X8R8G8B8: return "D3DFMT_X8R8G8B8";
    case D3DFMT_R5G6B5: return "D3DFMT_R5G6B5";
    case D3DFMT_X1R5G5B5: return "D3DFMT_X1R5G5B5";
    default: return "不明";
  }
}

}  // namespace

// Releases any previous object first.
int CreateDirect3DObject() {
  DeviceRecord& r = Rec();
  ReleaseAndClear(r.d3d);
  // d3d_ex refers to the same object as d3d, so it is only cleared, not released.
  r.d3d_ex = nullptr;
  WriteLogText("IDirect3D9Ex オブジェクトを取得します.... ");
  IDirect3D9Ex* ex = nullptr;
  // The Ex object is stored as both d3d and d3d_ex, so the rest of the code can use d3d either
  // way. The plain object is tried only when Ex creation fails.
  if (Direct3DCreate9Ex(D3D_SDK_VERSION, &ex) == S_OK && ex != nullptr) {
    r.d3d_ex = ex;
    r.d3d = ex;
  } else {
    WriteLogText("IDirect3D9 オブジェクトを取得します.... ");
    r.d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (r.d3d == nullptr) {
      WriteLogText("IDirect3D9 オブジェクトの取得に失敗しました\n");
      return -1;
    }
  }
  WriteLogText("成功\n");
  return 0;
}

// Needs CreateDirect3DObject first. Present parameters come from g_GraphicsState. The device is
// created with mixed vertex processing where shader model 2 is reported, with a software retry.
// Caps, formats and the lock test follow. Returns -1 on any failure.
int CreateGraphicsDevice() {
  DeviceRecord& r = Rec();
  GraphicsState& g = g_GraphicsState;
  if (r.d3d == nullptr) return -1;
  ReleaseAndClear(r.device);
  r.device_ex = nullptr;
  D3DPRESENT_PARAMETERS p{};
  p.BackBufferWidth = static_cast<UINT>(g.screen_width);
  p.BackBufferHeight = static_cast<UINT>(g.screen_height);
  p.BackBufferCount = 1;
  p.SwapEffect = D3DSWAPEFFECT_COPY;
  p.hDeviceWindow = GetMainHwnd();
  p.PresentationInterval = GetPresentVSyncFlag() != 0 ? D3DPRESENT_INTERVAL_ONE : D3DPRESENT_INTERVAL_IMMEDIATE;
  p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
  D3DDISPLAYMODEEX full_mode{};
  bool windowed_over_display = IsWindowedOverChangedDisplay();
  bool real_full_screen = IsWindowMode() == 0 && !windowed_over_display;
  // Window mode takes the desktop's format and rewrites screen_color_bits to match it.
  if (IsWindowMode() != 0) {
    D3DDISPLAYMODE desktop{};
    r.d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop);
    p.BackBufferFormat = desktop.Format;
    p.Windowed = 1;
    if (desktop.Format == D3DFMT_X8R8G8B8) g.screen_color_bits = 32;
    if (desktop.Format == D3DFMT_R5G6B5 || desktop.Format == D3DFMT_X1R5G5B5 || desktop.Format == D3DFMT_A1R5G5B5) {
      g.screen_color_bits = 16;
    }
    SetDesktopComposition(1);
  } else {
    // A window over a changed display counts as windowed for the device, but not as a real full
    // screen.
    p.Windowed = windowed_over_display ? 1 : 0;
    if (g.screen_color_bits == 16) {
      // A 16-bit full screen prefers R5G6B5 when the adapter lists modes in it.
      p.BackBufferFormat = r.d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, D3DFMT_R5G6B5) != 0 ? D3DFMT_R5G6B5
                                                                                                : D3DFMT_X1R5G5B5;
    } else if (g.screen_color_bits == 32) {
      p.BackBufferFormat = D3DFMT_X8R8G8B8;
    } else {
      WriteLogText("非対応のバックバッファービット深度が指定されました\n");
      return -1;
    }
  }
  if (real_full_screen) {
    // The back buffer becomes the display's mode: one the display does not offer is refused here, as the
    // software screen's display change refuses it, so that a mode change falls back the same way on both paths.
    if (IsDisplayModeAvailable(g.screen_width, g.screen_height, g.screen_color_bits) == 0) {
      WriteLogFormat("画面モード %d x %d %d bit はディスプレイが対応していません", g.screen_width, g.screen_height,
                     g.screen_color_bits);
      return -1;
    }
    p.FullScreen_RefreshRateInHz = static_cast<UINT>(g.refresh_rate);
    // The extended display mode is passed to CreateDeviceEx only for a real full screen; otherwise
    // null is passed.
    full_mode = D3DDISPLAYMODEEX{sizeof(D3DDISPLAYMODEEX), p.BackBufferWidth, p.BackBufferHeight,
                                 p.FullScreen_RefreshRateInHz, p.BackBufferFormat, D3DSCANLINEORDERING_PROGRESSIVE};
    SetDesktopComposition(0);
  }
  D3DCAPS9 object_caps{};
  r.d3d->GetDeviceCaps(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, &object_caps);
  r.shader_model_2 = (object_caps.VertexShaderVersion & 0xFFFF) >= 0x200 && (object_caps.PixelShaderVersion & 0xFFFF) >= 0x200;
  DWORD behaviour = r.shader_model_2 != 0 ? D3DCREATE_MIXED_VERTEXPROCESSING : D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  // At most two attempts. After a first failure the second uses software vertex processing and
  // clears shader_model_2.
  for (int attempt = 0; attempt < 2 && r.device == nullptr; ++attempt) {
    HRESULT result = E_FAIL;
    WriteLogText(r.d3d_ex != nullptr ? "IDirect3DDevice9Ex オブジェクトを取得します.... "
                                     : "IDirect3DDevice9 オブジェクトを取得します.... ");
    if (r.d3d_ex != nullptr) {
      IDirect3DDevice9Ex* device = nullptr;
      result = r.d3d_ex->CreateDeviceEx(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetMainHwnd(), behaviour, &p,
                                        real_full_screen ? &full_mode : nullptr, &device);
      if (SUCCEEDED(result)) {
        r.device = device;
        r.device_ex = device;
      }
    } else {
      IDirect3DDevice9* device = nullptr;
      result = r.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, GetMainHwnd(), behaviour, &p, &device);
      if (SUCCEEDED(result)) r.device = device;
    }
    if (r.device != nullptr) {
      WriteLogText(attempt == 0 ? "ハードウエア頂点演算を使用します\n" : "ソフトウエア頂点演算を使用します\n");
    } else if (attempt == 0) {
      r.shader_model_2 = 0;
      behaviour = D3DCREATE_SOFTWARE_VERTEXPROCESSING;
    }
  }
  if (r.device == nullptr) {
    WriteLogText(r.d3d_ex != nullptr ? "Direct3DDevice9Ex の作成に失敗しました\n" : "Direct3DDevice9 の作成に失敗しました\n");
    return -1;
  }
  // On the Ex device, frame latency is capped at one queued frame.
  if (r.device_ex != nullptr) r.device_ex->SetMaximumFrameLatency(1);
  MeasureRefreshPeriod();
  DeviceStateCache& c = g_DeviceRoom.states;
  // The cached shader, declaration and FVF are reset so the cache holds no pointers from a
  // previous device.
  c.vertex_shader = nullptr;
  c.pixel_shader = nullptr;
  c.declaration = nullptr;
  c.fvf = 0;
  r.device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  int red = 0;
  int green = 0;
  int blue = 0;
  GetBackgroundColor(&red, &green, &blue);
  // Packed as X8R8G8B8 with alpha 0; each channel is shifted without masking.
  D3DCOLOR background = static_cast<D3DCOLOR>((red << 16) | (green << 8) | blue);
  // Four clears and three presents leave the shown frames and the back buffer all in the
  // background colour; the last clear is not presented.
  for (int i = 0; i < 4; ++i) {
    r.device->Clear(0, nullptr, D3DCLEAR_TARGET, background, 1.0f, 0);
    if (i < 3) r.device->Present(nullptr, nullptr, GetMainHwnd(), nullptr);
  }
  // The back buffer and swap chain are fetched here. MeasureRasterRefresh needs the swap chain,
  // and the format probes need the back buffer.
  r.device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &r.back_buffer);
  r.device->GetSwapChain(0, &r.swap_chain);
  MeasureRasterRefresh();
  WriteLogText("成功\n");
  r.device->GetDeviceCaps(&r.caps);
  // These caps come from the created device, not the object caps used to choose vertex processing.
  r.temp_arg_supported = (r.caps.PrimitiveMiscCaps & D3DPMISCCAPS_TSSARGTEMP) != 0 ? 1 : 0;
  r.blend_op_supported = (r.caps.PrimitiveMiscCaps & D3DPMISCCAPS_BLENDOP) != 0 ? 1 : 0;
  r.vertex_shader_2 = r.shader_model_2 != 0 && (r.caps.VertexShaderVersion & 0xFFFF) >= 0x200 ? 1 : 0;
  r.pixel_shader_2 = r.shader_model_2 != 0 && (r.caps.PixelShaderVersion & 0xFFFF) >= 0x200 ? 1 : 0;
  // A reported maximum of 0 becomes 256.
  r.max_texture_width = r.caps.MaxTextureWidth != 0 ? static_cast<int>(r.caps.MaxTextureWidth) : 256;
  r.max_texture_height = r.caps.MaxTextureHeight != 0 ? static_cast<int>(r.caps.MaxTextureHeight) : 256;
  r.max_texture_size = std::min(r.max_texture_width, r.max_texture_height);
  c.diffuse_source = 255;
  c.specular_source = 255;
  D3DADAPTER_IDENTIFIER9 id{};
  r.d3d->GetAdapterIdentifier(D3DADAPTER_DEFAULT, 0, &id);
  WriteLogFormat("Driver:%s  Description:%s", id.Driver, id.Description);
  D3DSURFACE_DESC desc{};
  if (r.back_buffer != nullptr) r.back_buffer->GetDesc(&desc);
  // The real back buffer format replaces whatever was requested. With no back buffer, the zeroed
  // description gives format 0.
  r.back_buffer_format = desc.Format;
  if (desc.Format != D3DFMT_X8R8G8B8 && desc.Format != D3DFMT_R5G6B5 && desc.Format != D3DFMT_X1R5G5B5) {
    WriteLogFormat("バックバッファが対応していないフォーマット %d です", static_cast<int>(desc.Format));
  }
  WriteLogFormat("画面のフォーマットは %s です", BackBufferFormatName(desc.Format));
  // The depth format is chosen before the texture formats. Either failure returns -1, but the
  // device stays created.
  if (!ChooseDepthFormat() || !ProbeTextureFormats()) return -1;
  RunBackBufferLockTest();
  return 0;
}

int CreateDepthBuffer() {
  DeviceRecord& r = Rec();
  if (r.device == nullptr) return -1;
  ReleaseAndClear(r.depth_surface);
  WriteLogText("Ｚバッファを作成します.... ");
  // Both sides are rounded up to powers of two; 800x600 gives 1024x1024.
  int w = 1;
  while (w < g_GraphicsState.screen_width) w *= 2;
  int h = 1;
  while (h < g_GraphicsState.screen_height) h *= 2;
  r.depth_width = w;
  r.depth_height = h;
  if (FAILED(r.device->CreateDepthStencilSurface(w, h, r.formats[DEVICE_FORMAT_DEPTH], D3DMULTISAMPLE_NONE, 0, 1,
                                                 &r.depth_surface, nullptr))) {
    r.depth_surface = nullptr;
    WriteLogText("Ｚバッファの作成に失敗しました\n");
    return -1;
  }
  // The new surface is bound at once and cleared to depth 1.0.
  r.device->SetDepthStencilSurface(r.depth_surface);
  r.device->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
  WriteLogText("成功\n");
  return 0;
}

int CreateSubBackBuffer() {
  DeviceRecord& r = Rec();
  if (r.device == nullptr) return -1;
  ReleaseAndClear(r.sub_back_buffer);
  // Screen-sized and in the back buffer's format, so StretchRect can copy between the two without
  // scaling.
  if (FAILED(r.device->CreateRenderTarget(g_GraphicsState.screen_width, g_GraphicsState.screen_height,
                                          r.back_buffer_format, D3DMULTISAMPLE_NONE, 0, 0, &r.sub_back_buffer,
                                          nullptr))) {
    r.sub_back_buffer = nullptr;
    WriteLogText("サブバックバッファの作成に失敗しました\n");
    return -1;
  }
  return 0;
}

int EnsureSubBackBuffer() {
  DeviceRecord& r = Rec();
  // Does nothing once the buffer exists.
  if (r.sub_back_buffer != nullptr) return 0;
  // Pending vertices are drawn and the scene is ended before the target changes.
  FlushVertexBatch();
  EndDeviceScene();
  if (CreateSubBackBuffer() != 0) return -1;
  // The current back buffer image is copied in, so drawing continues on the same picture.
  r.device->StretchRect(r.back_buffer, nullptr, r.sub_back_buffer, nullptr, D3DTEXF_NONE);
  int saved = g_DeviceRoom.states.resend;
  // resend is forced on so the state cache sends the target change, and the caller's value is then
  // restored.
  g_DeviceRoom.states.resend = 1;
  SetDeviceRenderTarget(r.sub_back_buffer);
  g_DeviceRoom.states.resend = saved;
  return 0;
}

// Keeps the colour's hue and saturation while raising its brightest channel to 255. Black and
// greys become white. For example, (100, 50, 0) gives s 255 and returns (255, 127, 0).
void MaximizeColorBrightness(int r, int g, int b, int* out_r, int* out_g, int* out_b) {
  // Only the upper bound is clamped.
  r = std::min(r, 255);
  g = std::min(g, 255);
  b = std::min(b, 255);
  if (r + g + b == 0 || (r == g && g == b)) {
    *out_r = *out_g = *out_b = 255;
    return;
  }
  int channels[3] = {r, g, b};
  int max_i = 0;
  int min_i = 0;
  for (int i = 1; i < 3; ++i) {
    if (channels[i] > channels[max_i]) max_i = i;
    if (channels[i] < channels[min_i]) min_i = i;
  }
  if (max_i == min_i) min_i = (max_i + 1) % 3;
  // The three indices sum to 3, which gives the middle one.
  int mid_i = 3 - max_i - min_i;
  int max = channels[max_i];
  int min = channels[min_i];
  int mid = channels[mid_i];
  // max is above 0 and above min here, because black and equal channels returned early.
  int s = (max - min) * 255 / max;
  int out[3];
  out[max_i] = 255;
  out[min_i] = 255 - s;
  out[mid_i] = 255 - s * (255 - (mid - min) * 255 / (max - min)) / 255;
  *out_r = out[0];
  *out_g = out[1];
  *out_b = out[2];
}

// A 128-cube lookup texture. The texel at (x, y, z) holds MaximizeColorBrightness of (2x, 2y, 2z),
// so red runs along x. It is filled in system memory, then copied into the default-pool texture.
int CreateMaxBrightnessVolumeTexture() {
  DeviceRecord& r = Rec();
  if (r.device == nullptr) return -1;
  ReleaseAndClear(r.brightness_volume);
  if (FAILED(r.device->CreateVolumeTexture(128, 128, 128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &r.brightness_volume,
                                           nullptr))) {
    r.brightness_volume = nullptr;
    WriteLogText("RGBカラーを輝度を最大にしたRGB値に変換するためのボリュームテクスチャの作成に失敗しました\n");
    return -1;
  }
  IDirect3DVolumeTexture9* source = nullptr;
  if (FAILED(r.device->CreateVolumeTexture(128, 128, 128, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &source, nullptr))) {
    ReleaseAndClear(r.brightness_volume);
    WriteLogText("RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャの作成に失敗しました\n");
    return -1;
  }
  D3DLOCKED_BOX box{};
  if (FAILED(source->LockBox(0, &box, nullptr, 0))) {
    source->Release();
    ReleaseAndClear(r.brightness_volume);
    WriteLogText("RGBカラーを輝度を最大にしたRGB値に変換するための転送元用ボリュームテクスチャのロックに失敗しました\n");
    return -1;
  }
  for (int z = 0; z < 128; ++z) {
    for (int y = 0; y < 128; ++y) {
      uint8_t* row = static_cast<uint8_t*>(box.pBits) + z * box.SlicePitch + y * box.RowPitch;
      for (int x = 0; x < 128; ++x) {
        int red = 255;
        int green = 255;
        int blue = 255;
        // Texels whose inputs are all below 16 stay white.
        if (!(x < 8 && y < 8 && z < 8)) MaximizeColorBrightness(2 * x, 2 * y, 2 * z, &red, &green, &blue);
        // Bytes go in blue, green, red, alpha order, the in-memory layout of X8R8G8B8.
        row[x * 4 + 0] = static_cast<uint8_t>(blue);
        row[x * 4 + 1] = static_cast<uint8_t>(green);
        row[x * 4 + 2] = static_cast<uint8_t>(red);
        row[x * 4 + 3] = 255;
      }
    }
  }
  source->UnlockBox(0);
  r.device->UpdateTexture(source, r.brightness_volume);
  source->Release();
  return 0;
}

// Builds 54 declarations: 6 base layouts, each with 0 to 8 float4 texcoords, stored at layout * 9
// + n. A creation failure leaves that slot null. Returns 0 even without a device, after releasing.
int CreateVertexDeclarations() {
  DeviceRecord& r = Rec();
  ReleaseVertexDeclarations();
  if (r.device == nullptr) return 0;
  using E = D3DVERTEXELEMENT9;
  const E position{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0};
  const E indices1{0, 12, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 0};
  const E weights1{0, 16, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0};
  const E indices2b{0, 16, D3DDECLTYPE_UBYTE4, 0, D3DDECLUSAGE_BLENDINDICES, 1};
  const E weights2a{0, 20, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 0};
  const E weights2b{0, 36, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_BLENDWEIGHT, 1};
  auto normal = [](WORD offset, BYTE index) { return E{0, offset, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, index}; };
  auto color = [](WORD offset, BYTE index) { return E{0, offset, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, index}; };
  struct Layout {
    E elements[12];
    int count;
    int size;
  };
  // Layouts 0 to 2 carry one normal with no blend data, one set of indices and weights, and two
  // sets. Layouts 3 to 5 are the same with three normals. Each ends with two colours and gives its
  // vertex size.
  const Layout layouts[6] = {
      {{position, normal(12, 0), color(24, 0), color(28, 1)}, 4, 32},
      {{position, indices1, weights1, normal(32, 0), color(44, 0), color(48, 1)}, 6, 52},
      {{position, indices1, indices2b, weights2a, weights2b, normal(52, 0), color(64, 0), color(68, 1)}, 8, 72},
      {{position, normal(12, 0), normal(24, 1), normal(36, 2), color(48, 0), color(52, 1)}, 6, 56},
      {{position, indices1, weights1, normal(32, 0), normal(44, 1), normal(56, 2), color(68, 0), color(72, 1)}, 8, 76},
      {{position, indices1, indices2b, weights2a, weights2b, normal(52, 0), normal(64, 1), normal(76, 2), color(88, 0),
        color(92, 1)},
       10,
       96},
  };
  for (int layout = 0; layout < 6; ++layout) {
    for (int n = 0; n <= 8; ++n) {
      E list[24];
      int count = 0;
      for (int i = 0; i < layouts[layout].count; ++i) list[count++] = layouts[layout].elements[i];
      for (int i = 0; i < n; ++i) {
        // Texcoords follow the base vertex 16 bytes apart. For example, layout 1 with n 2 places
        // them at 52 and 68.
        list[count++] = E{0, static_cast<WORD>(layouts[layout].size + 16 * i), D3DDECLTYPE_FLOAT4, 0,
                          D3DDECLUSAGE_TEXCOORD, static_cast<BYTE>(i)};
      }
      // The largest list is 10 + 8 elements plus the end marker, well inside 24.
      list[count] = D3DDECL_END;
      IDirect3DVertexDeclaration9* declaration = nullptr;
      if (SUCCEEDED(r.device->CreateVertexDeclaration(list, &declaration))) r.declarations[layout * 9 + n] = declaration;
    }
  }
  return 0;
}

int ReleaseVertexDeclarations() {
  for (IDirect3DVertexDeclaration9*& d : Rec().declarations) ReleaseAndClear(d);
  return 0;
}

int RefreshDialogBoxModeOnDevice(int flag) {
  if (Rec().device == nullptr) return 0;
  // The mode is turned off first, then turned back on when asked for, so an on request is applied
  // again even if it was already on.
  Rec().device->SetDialogBoxMode(0);
  if (flag != 0) Rec().device->SetDialogBoxMode(1);
  return 0;
}

int SwitchDeviceDialogBoxMode(int flag) {
  if (Rec().device == nullptr) return 0;
  // Any open scene is ended first, and the cache is told it is closed.
  if (g_DeviceRoom.states.in_scene != 0) {
    Rec().device->EndScene();
    g_DeviceRoom.states.in_scene = 0;
  }
  Rec().device->SetDialogBoxMode(flag);
  return 0;
}

// Returns null without a device or when creation fails; the caller owns the buffer.
IDirect3DVertexBuffer9* CreateDeviceVertexBuffer(int length, int usage, int fvf, int pool) {
  if (Rec().device == nullptr) return nullptr;
  IDirect3DVertexBuffer9* buffer = nullptr;
  if (FAILED(Rec().device->CreateVertexBuffer(length, usage, fvf, pool, &buffer, nullptr))) return nullptr;
  return buffer;
}

IDirect3DIndexBuffer9* CreateDeviceIndexBuffer(int length, int usage, int format, int pool) {
  if (Rec().device == nullptr) return nullptr;
  IDirect3DIndexBuffer9* buffer = nullptr;
  if (FAILED(Rec().device->CreateIndexBuffer(length, usage, format, pool, &buffer, nullptr))) return nullptr;
  return buffer;
}

// Dependent objects go first, then the device, then the Direct3D object. The Ex pointers only
// refer to the same objects, so they are cleared rather than released.
void ReleaseDeviceObjects() {
  DeviceRecord& r = Rec();
  ReleaseVertexDeclarations();
  ReleaseAndClear(r.depth_surface);
  ReleaseAndClear(r.sub_back_buffer);
  ReleaseAndClear(r.back_buffer);
  ReleaseAndClear(r.swap_chain);
  ReleaseAndClear(r.brightness_volume);
  ReleaseAndClear(r.device);
  r.device_ex = nullptr;
  ReleaseAndClear(r.d3d);
  r.d3d_ex = nullptr;
  // The cache is told no scene is open and no render target is bound.
  g_DeviceRoom.states.in_scene = 0;
  g_DeviceRoom.states.render_target = nullptr;
}

}  // namespace tervalo
