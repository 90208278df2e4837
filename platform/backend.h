// backend.h -- which family of stand-ins runs: the real one over SDL2, or the headless one for tests.
#pragma once

namespace tervalo::platform {

enum class Backend { Sdl, Headless };

// Chosen on first use from TERVALO_PLATFORM ("headless" or "sdl"; sdl by default).
Backend GetBackend();
bool IsHeadless();

// Overrides the environment; call before start-up.
void SetBackend(Backend backend);

}  // namespace tervalo::platform
