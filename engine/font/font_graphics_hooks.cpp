// font_graphics_hooks.cpp -- what fonts do when graphics starts, ends, gets its pictures back, changes mode or
// presents.
#include "engine/font/font_graphics_hooks.h"

#include "engine/font/font.h"
#include "engine/font/font_system.h"
#include "engine/font/screen_log.h"
#include "engine/graphics/graphics_hooks.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/present.h"

namespace tervalo {

namespace {

// The default font's size and thickness, carried over a screen-mode restart (which resets them to 16 and 6).
struct FontCarryOver {
  bool kept;
  int size;
  int thickness;
};

FontCarryOver g_FontCarryOver = {};

void StartFonts() { StartFontSystem(); }
void EndFonts() { EndFontSystem(); }
void RebuildFonts() { RebuildAllFonts(); }
void DrawLog() { DrawScreenLog(); }

void DrawScreenLogOverScreen() {
  if (IsScreenLogEnabled() != 0) DrawUnderPlainSettings(DrawLog);
}

void KeepDefaultFont() {
  FontCarryOver& c = g_FontCarryOver;
  c.size = -1;
  c.thickness = -1;
  c.kept = g_GraphicsState.started != 0 && IsFontHandleValid(FetchDefaultFont()) != 0 &&
           GetFontAttributes(nullptr, &c.size, &c.thickness, FetchDefaultFont()) == 0;
}

void GiveBackDefaultFont() {
  FontCarryOver& c = g_FontCarryOver;
  if (c.kept) SetDefaultFontSizeAndThickness(nullptr, c.size, c.thickness);
  c.kept = false;
}

}  // namespace

void RegisterFontGraphicsHooks() {
  AddGraphicsHook(GRAPHICS_STARTED, StartFonts);
  AddGraphicsHook(GRAPHICS_ENDING, EndFonts);
  AddGraphicsHook(GRAPHICS_PICTURES_RESTORED, RebuildFonts);
  AddGraphicsHook(GRAPHICS_MODE_CHANGING, KeepDefaultFont);
  AddGraphicsHook(GRAPHICS_MODE_CHANGED, GiveBackDefaultFont);
  AddGraphicsHook(GRAPHICS_PRESENTING, DrawScreenLogOverScreen);
}

}  // namespace tervalo
