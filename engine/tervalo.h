// tervalo.h -- the engine's public API: the one header a game includes.
#pragma once

// Each subsystem adds its public functions here as it is built.
#include "engine/core/log.h"
#include "engine/core/engine_frame.h"
#include "engine/core/random.h"
#include "engine/file/file_table.h"
#include "engine/file/scan_formatted.h"
#include "engine/sound/sound.h"
