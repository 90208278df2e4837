// sdl_video.h -- starts SDL's video subsystem once, on first use by any window or desktop call.
#pragma once

namespace tervalo::platform {

bool EnsureSdlVideo();

}  // namespace tervalo::platform
