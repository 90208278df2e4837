// sdl_video.h -- starts SDL's video subsystem once, on first use by any window or desktop call; loads OpenGL on demand.
#pragma once

#include <string>

namespace tervalo::platform {

// False when video cannot start or would only start on an invisible driver nobody asked for; `reason`
// (may be null) then says why, for the person at the terminal.
bool EnsureSdlVideo(std::string* reason = nullptr);
// Loads the OpenGL library for GL windows; only the hardware renderer asks for it.
bool EnsureSdlOpenGl();

}  // namespace tervalo::platform
