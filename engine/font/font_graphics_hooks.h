// font_graphics_hooks.h -- registering what fonts do when graphics starts, ends, restores, changes mode or presents.
#pragma once

namespace tervalo {

// The engine's start calls it before graphics starts.
void RegisterFontGraphicsHooks();

}  // namespace tervalo
