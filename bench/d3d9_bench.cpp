// d3d9_bench.cpp -- the Direct3D 9 stand-in on SDL's offscreen driver: batched quads, one draw per quad, and
// a 512 x 384 present into the headless capture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/backend.h"
#include "platform/d3d9/d3d9.h"
#include "platform/window/window.h"

namespace {

namespace platform = tervalo::platform;

constexpr int kWidth = 512;
constexpr int kHeight = 384;

// Matches the FVF set in the constructor: pre-transformed position, packed diffuse colour and one
// texture pair, 28 bytes, which is the stride handed to DrawPrimitiveUP.
struct Vertex {
  float x, y, z, rhw;
  uint32_t color;
  float u, v;
};

// One device with a 32 x 32 texture bound, made once for every benchmark.
struct Bench {
  platform::HWND window = nullptr;
  platform::IDirect3D9* d3d = nullptr;
  platform::IDirect3DDevice9* device = nullptr;
  // Both textures get the same pixels; they exist only so BM_OneDrawPerQuad can switch between two
  // bound textures.
  platform::IDirect3DTexture9* textures[2] = {};
  platform::IDirect3DSurface9* back = nullptr;

  // The headless backend must be chosen before the window and device exist. If CreateDevice fails,
  // the constructor returns with device still null and textures and back never made; each
  // benchmark checks device and skips.
  Bench() {
    platform::SetBackend(platform::Backend::Headless);
    platform::WNDCLASSEXA window_class{0, platform::DefWindowProcA, "D3D9Bench"};
    platform::RegisterClassExA(&window_class);
    window = platform::CreateWindowExA(0, "D3D9Bench", "bench", platform::WS_POPUP, 0, 0, kWidth, kHeight);
    d3d = platform::Direct3DCreate9(platform::D3D_SDK_VERSION);
    platform::D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = kWidth;
    parameters.BackBufferHeight = kHeight;
    parameters.BackBufferFormat = platform::D3DFMT_X8R8G8B8;
    parameters.SwapEffect = platform::D3DSWAPEFFECT_COPY;
    parameters.hDeviceWindow = window;
    parameters.Windowed = 1;
    parameters.Flags = platform::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    parameters.PresentationInterval = platform::D3DPRESENT_INTERVAL_IMMEDIATE;
    if (d3d->CreateDevice(0, platform::D3DDEVTYPE_HAL, window, 0, &parameters, &device) != platform::D3D_OK) return;
    for (auto*& texture : textures) {
      device->CreateTexture(32, 32, 1, 0, platform::D3DFMT_A8R8G8B8, platform::D3DPOOL_MANAGED, &texture, nullptr);
      platform::D3DLOCKED_RECT locked{};
      texture->LockRect(0, &locked, nullptr, 0);
      // The top bit fixes alpha at 0x80, since the shifted hash fills at most 24 bits, so blending
      // really mixes. For i = 1: 0x9E3779B1 >> 8 = 0x9E3779, giving 0x809E3779.
      for (int i = 0; i < 32 * 32; ++i) static_cast<uint32_t*>(locked.pBits)[i] = 0x80000000u | (i * 2654435761u >> 8);
      texture->UnlockRect(0);
    }
    // This is the surface Finish locks; the lock relies on D3DPRESENTFLAG_LOCKABLE_BACKBUFFER
    // above.
    device->GetBackBuffer(0, 0, platform::D3DBACKBUFFER_TYPE_MONO, &back);
    device->SetFVF(platform::D3DFVF_XYZRHW | platform::D3DFVF_DIFFUSE | platform::D3DFVF_TEX1);
    device->SetRenderState(platform::D3DRS_CULLMODE, platform::D3DCULL_NONE);
    device->SetRenderState(platform::D3DRS_ALPHABLENDENABLE, 1);
    device->SetRenderState(platform::D3DRS_SRCBLEND, platform::D3DBLEND_SRCALPHA);
    device->SetRenderState(platform::D3DRS_DESTBLEND, platform::D3DBLEND_INVSRCALPHA);
  }

  // Waits for the drawing to finish by reading one pixel back.
  void Finish() {
    // Locking a single pixel keeps the readback cost small next to the draws being timed.
    platform::RECT one{0, 0, 1, 1};
    platform::D3DLOCKED_RECT locked{};
    back->LockRect(&locked, &one, platform::D3DLOCK_READONLY);
    back->UnlockRect();
  }
};

// The function-local static is built on the first call and shared by all three benchmarks, so
// device setup runs before the first benchmark's loop and is never timed.
Bench& Shared() {
  static Bench bench;
  return bench;
}

// 389 quads of 32 x 32 pixels, the most one 28-byte batch of the engine holds.
std::vector<Vertex> Quads(int count) {
  std::vector<Vertex> vertices;
  for (int i = 0; i < count; ++i) {
    // The steps of 37 and 53 wrap inside width - 32 and height - 32, so every 32-pixel quad stays
    // on screen. For example, i = 14 gives 518 % 480 = 38, so x = 37.5. The half-pixel shift is
    // applied to every quad.
    float x = static_cast<float>((i * 37) % (kWidth - 32)) - 0.5f, y = static_cast<float>((i * 53) % (kHeight - 32)) - 0.5f;
    Vertex tl{x, y, 0, 1, 0xFFFFFFFF, 0, 0}, tr{x + 32, y, 0, 1, 0xFFFFFFFF, 1, 0};
    Vertex bl{x, y + 32, 0, 1, 0xFFFFFFFF, 0, 1}, br{x + 32, y + 32, 0, 1, 0xFFFFFFFF, 1, 1};
    // Two triangles per quad: (tl, tr, bl) and (br, bl, tr). Culling is off, so their differing
    // winding does not drop one.
    for (const Vertex& v : {tl, tr, bl, br, bl, tr}) vertices.push_back(v);
  }
  return vertices;
}

void BM_BatchedQuads(benchmark::State& state) {
  Bench& bench = Shared();
  // Skips rather than dereferencing a null device when setup failed.
  if (bench.device == nullptr) return state.SkipWithError("no OpenGL device");
  std::vector<Vertex> vertices = Quads(389);
  bench.device->SetTexture(0, bench.textures[0]);
  for (auto _ : state) {
    // 389 quads give 778 triangles from 2,334 vertices in a single call, with the texture bound
    // once outside the loop.
    bench.device->DrawPrimitiveUP(platform::D3DPT_TRIANGLELIST, 389 * 2, vertices.data(), sizeof(Vertex));
    bench.Finish();
  }
  state.SetItemsProcessed(state.iterations() * 389);
}
BENCHMARK(BM_BatchedQuads)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A texture change between every quad: one draw call each.
void BM_OneDrawPerQuad(benchmark::State& state) {
  Bench& bench = Shared();
  if (bench.device == nullptr) return state.SkipWithError("no OpenGL device");
  std::vector<Vertex> vertices = Quads(100);
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      // i & 1 alternates textures 0 and 1, so every draw follows a texture change.
      bench.device->SetTexture(0, bench.textures[i & 1]);
      // Quad i's six vertices start at index i * 6.
      bench.device->DrawPrimitiveUP(platform::D3DPT_TRIANGLELIST, 2, vertices.data() + i * 6, sizeof(Vertex));
    }
    bench.Finish();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_OneDrawPerQuad)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Present512x384(benchmark::State& state) {
  Bench& bench = Shared();
  if (bench.device == nullptr) return state.SkipWithError("no OpenGL device");
  // No Finish here: only the present itself is timed.
  for (auto _ : state) bench.device->Present(nullptr, nullptr, nullptr, nullptr);
}
BENCHMARK(BM_Present512x384)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
