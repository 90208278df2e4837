// render_tables.h -- the software renderer's lookup tables that stand in for per-pixel multiply and divide.
#pragma once

#include <cstdint>

namespace tervalo {

// Row n, index d + 255 (d = -255..255): d * n / 255 rounded toward zero. Address through the row centre.
extern int32_t SignedScaleTable[256][512];
// Row c, index v: v * c / 255 rounded down.
extern int32_t ScaleTable[256][256];
// Plane k, row a, index b: (a * k + b * (63 - k)) / 63 rounded down.
extern uint8_t Mix64Table[64][64][64];
// Blend factor for each blend-graph pixel value; refilled when a blend graph is attached.
extern uint8_t BlendGraphFactorTable[256];

// Fills the three fixed tables at once.
int BuildMemImgTables();
// Row c of ScaleTable and row n of SignedScaleTable, each filled the first time it is asked for (any thread):
// a start draws with a few rows, so it does not fill 768 KiB it never reads.
const int32_t* ScaleRow(int c);
const int32_t* SignedScaleRow(int n);
// parameter and range already clamped to 0..255.
void BuildBlendGraphFactorTable(int parameter, int range);

}  // namespace tervalo
