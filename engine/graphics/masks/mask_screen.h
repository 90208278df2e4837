// mask_screen.h -- mask handles and the mask screen: draws routed through an off-screen copy of the target
// and let back only where the mask bytes allow.
#pragma once

#include <cstdint>

#include "engine/core/handle_table.h"
#include "engine/core/rect.h"
#include "engine/image/memimg.h"
#include "platform/d3d9/d3d9.h"

namespace tervalo {

inline constexpr int MASK_TABLE_SLOTS = 512;

// Zeroed while free. The creator words belong to whoever makes masks; nothing in the engine reads them.
struct MaskRecord {
  int check;
  uint8_t* data;  // tracked allocation owned by the record
  int32_t creator_words[3];
  int32_t creator_word;
};

// The records lie in the table itself (a slot points at its own), so a mask costs one tracked block: its bytes.
struct MaskTable : HandleTable<MaskRecord, HANDLE_KIND_MASK, MASK_TABLE_SLOTS> {
  MaskRecord storage[MASK_TABLE_SLOTS];
};

struct MaskScreenState {
  // One byte per screen pixel (0 lets the drawn pixel through); pitch is the width rounded up to 4.
  uint8_t* mask_bytes;
  int pitch;
  int width, height;  // the screen size the byte buffer was made for
  int made;           // the mask screen exists, or must be made again after a device rebuild
  int requested;      // the last value given to EnableMaskScreen
  int enabled;        // requested and made: the draws go through the mask screen
  // Software mode.
  MEMIMG soft_screen;
  int soft_screen_made;
  // Hardware mode.
  int texture_width, texture_height;
  platform::IDirect3DTexture9* mask_texture;    // the mask bytes as alpha
  platform::IDirect3DTexture9* screen_texture;  // render target in the screen's format
  platform::IDirect3DSurface9* screen_surface;  // its level 0
  int reversal;  // 1: a non-zero mask byte lets the drawn pixel through
  // Remembered by BeginMaskedDraw for EndMaskedDraw.
  platform::IDirect3DSurface9* target_surface;
  platform::IDirect3DSurface9* mask_surface;
};

// The room's two records: the mask handles are one of the engine's handle tables, which keep their own shape;
// the mask screen is everything else the room keeps.
extern MaskTable g_MaskTable;
extern MaskScreenState g_MaskScreenState;

int ReleaseMaskHandle(int mask);
int ReleaseAllMaskHandles();
int IsMaskScreenRequested();
int MakeMaskScreen(int create);
int EnableMaskScreen(int flag);
int BeginMaskedDraw(RECT rect);
int EndMaskedDraw(RECT rect);
int ReleaseMaskSurfaces();
int RemakeMaskScreen();
int ReleaseMaskScreen();

// Each path's half of the making, switching and masked draws above, reached through the path's table.
void MakeSoftMaskScreen(int width, int height);
void MakeHardwareMaskScreen(int width, int height);
void RouteMaskScreenInSoftware();
void RouteMaskScreenOnDevice();
void BeginMaskedDrawOnDevice(RECT rect);
void EndMaskedDrawOnDevice(RECT rect);
void BeginMaskedDrawInSoftware(RECT rect);
void EndMaskedDrawInSoftware(RECT rect);

inline bool IsMaskScreenEnabled() { return g_MaskScreenState.enabled != 0; }

// Every drawing function and text go through here: with the mask screen on, the draw lands in its copy of
// the target and goes back through the mask; otherwise it is drawn straight.
template <typename Draw>
int DrawThroughMaskScreen(const RECT& rect, Draw draw) {
  if (!IsMaskScreenEnabled()) return draw();
  BeginMaskedDraw(rect);
  int result = draw();
  EndMaskedDraw(rect);
  return result;
}

// Software mode: the image of the selected draw target itself (never the mask screen).
MEMIMG* TargetImageBehindMask();
// The alpha format of the mask texture on this device (0 when it has none).
platform::D3DFORMAT MaskAlphaFormat();

}  // namespace tervalo
