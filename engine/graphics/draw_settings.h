// draw_settings.h -- the setters of the draw settings in DrawState, and the reads the drawing code makes.
#pragma once

#include <cstdint>

#include "engine/core/rect.h"
#include "engine/graphics/draw_state.h"
#include "engine/graphics/matrix.h"

namespace tervalo {

// The highest blend mode there is; ChangeBlendMode refuses others.
inline constexpr int BLEND_MODE_LAST = BLEND_MODE_DEVICE_SUBTRACT;

int ChangeBlendMode(int mode, int parameter);
int SetDrawTint(int red, int green, int blue);
void SetDrawTintPacked(uint32_t rgb);
int SetTextureFilterMode(int mode);
int GetTextureFilterMode();
int AttachBlendGraph(int graph, int transition_param, int transition_range);
int SetDrawClipRect(int x1, int y1, int x2, int y2);
// The draw area ordered and clamped to a target of this size, for any target (also -3 and -5), and handed
// to the device in hardware mode; 0, or -1 without a device.
int ApplyDrawArea(int x1, int y1, int x2, int y2, int width, int height);
int SetWorldMatrix(const Matrix4F* matrix);
int SetViewMatrix(const Matrix4F* matrix);
int SetProjectionMatrix(const Matrix4F* matrix);
int SetScreenViewportMatrix(const Matrix4F* matrix);
int SetFogMode(int mode);
int SetFogColor(int red, int green, int blue);
int SetFogRange(float start, float end);
int RefreshCombinedMatrices();
float* MakeFloatColor(float* out, float red, float green, float blue, float alpha);
int ResetDrawState();

// Reads for the drawing functions and the fonts.
int GetBlendMode(int* parameter);
uint32_t GetDrawTint();
int GetDrawClipRect(RECT* rect);

}  // namespace tervalo
