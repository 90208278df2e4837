// tervalo.h -- the engine's public API: the one header a game includes.
#pragma once

// The engine's frame: start-up, per-frame processing, end, the window's title, icon and mode, the clock.
#include "engine/core/engine_frame.h"
// Writing the log, and random numbers.
#include "engine/core/log.h"
#include "engine/core/random.h"

// Files: opening, formatted reading and closing.
#include "engine/file/file.h"
#include "engine/file/scan_formatted.h"

// Graphics: the screen mode, graphic handles, drawing, clearing, capturing and presenting.
#include "engine/graphics/graphics.h"

// Input: keys and joypads.
#include "engine/input/input.h"

// Sound: sound handles, loading, playing, stopping and volume.
#include "engine/sound/sound.h"
