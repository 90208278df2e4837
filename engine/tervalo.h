// tervalo.h -- the engine's public API: the one header a game includes.
#pragma once

// Each subsystem adds its public functions here as it is built.
#include "engine/core/log.h"
#include "engine/core/engine_frame.h"
#include "engine/core/random.h"
#include "engine/file/file_table.h"
#include "engine/file/scan_formatted.h"

// Graphics: screen mode, graphic handles, drawing, the draw target and presenting.
#include "engine/graphics/draw_functions.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_make.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/graphics_state.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_info.h"

// Graphics on the device: blend states, lights, camera, display modes, shaders and restore after a loss.
#include "engine/graphics/device/blend_states.h"
#include "engine/graphics/camera.h"
#include "engine/graphics/device/d3d_device.h"
#include "engine/graphics/device/device_restore.h"
#include "engine/graphics/display_modes.h"
#include "engine/graphics/graph_formats.h"
#include "engine/graphics/lights.h"
#include "engine/graphics/device/shaders.h"

// Fonts: font handles and drawing text.
#include "engine/font/font.h"

// Sound: sound handles, loading, playing, stopping and volume.
#include "engine/sound/sound.h"

// Movies: movie handles, their frames, playing and suspending (a movie file read as a graphic opens one).
#include "engine/movie/movie.h"

// Input: keys and joypads.
#include "engine/input/input.h"
