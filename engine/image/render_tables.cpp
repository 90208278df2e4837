// render_tables.cpp -- fills the software renderer's scale, signed-scale, 6-bit mix and blend-graph tables.
#include "engine/image/render_tables.h"

#include <atomic>
#include <mutex>

namespace tervalo {

int32_t SignedScaleTable[256][512];
int32_t ScaleTable[256][256];
uint8_t Mix64Table[64][64][64];
uint8_t BlendGraphFactorTable[256];

namespace {

std::atomic<bool> g_row_filled[256];
std::mutex g_row_mutex;

// Row n of both scale tables.
void FillRow(int n) {
  std::lock_guard<std::mutex> lock(g_row_mutex);
  if (g_row_filled[n].load(std::memory_order_relaxed)) return;
  // C++ division rounds toward zero, as the signed table wants.
  for (int j = 0; j < 511; ++j) SignedScaleTable[n][j] = (j - 255) * n / 255;
  for (int v = 0; v < 256; ++v) ScaleTable[n][v] = v * n / 255;
  g_row_filled[n].store(true, std::memory_order_release);
}

}  // namespace

const int32_t* ScaleRow(int c) {
  if (!g_row_filled[c].load(std::memory_order_acquire)) FillRow(c);
  return ScaleTable[c];
}

const int32_t* SignedScaleRow(int n) {
  if (!g_row_filled[n].load(std::memory_order_acquire)) FillRow(n);
  return SignedScaleTable[n];
}

int BuildMemImgTables() {
  for (int n = 0; n < 256; ++n) FillRow(n);
  for (int k = 0; k < 64; ++k) {
    for (int a = 0; a < 64; ++a) {
      for (int b = 0; b < 64; ++b) Mix64Table[k][a][b] = static_cast<uint8_t>((a * k + b * (63 - k)) / 63);
    }
  }
  return 0;
}

void BuildBlendGraphFactorTable(int parameter, int range) {
  int r1 = range + 1;
  int shifted = parameter * (65536 / r1 + 256) / 256;
  for (int i = 0; i < 256; ++i) {
    int factor = i * 256 / r1 + 256 - shifted;
    BlendGraphFactorTable[i] = static_cast<uint8_t>(factor < 0 ? 0 : factor > 255 ? 255 : factor);
  }
}

}  // namespace tervalo
