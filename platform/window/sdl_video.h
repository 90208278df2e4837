// sdl_video.h -- starts SDL's video subsystem once, on first use by any window or desktop call; loads OpenGL on demand.
#pragma once

namespace tervalo::platform {

bool EnsureSdlVideo();
// Loads the OpenGL library for GL windows; only the hardware renderer asks for it.
bool EnsureSdlOpenGl();

}  // namespace tervalo::platform
