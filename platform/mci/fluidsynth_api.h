// fluidsynth_api.h -- the libfluidsynth functions the sequencer calls, opened by soname on first use.
#pragma once

#include <fluidsynth.h>

#include <string>

namespace tervalo::platform {

#define TERVALO_FLUID_FUNCTIONS(X)                                                                           \
  X(new_fluid_settings) X(delete_fluid_settings) X(fluid_settings_setnum) X(fluid_settings_setstr)           \
  X(new_fluid_synth) X(delete_fluid_synth) X(fluid_synth_sfload) X(fluid_synth_all_notes_off)                 \
  X(fluid_synth_write_s16) X(new_fluid_player) X(delete_fluid_player) X(fluid_player_add) X(fluid_player_play) \
  X(fluid_player_stop) X(fluid_player_get_status) X(fluid_is_midifile) X(fluid_set_log_function)

struct FluidApi {
#define TERVALO_FLUID_SLOT(name) decltype(&::name) name = nullptr;
  TERVALO_FLUID_FUNCTIONS(TERVALO_FLUID_SLOT)
#undef TERVALO_FLUID_SLOT
};

// The table every libfluidsynth call goes through; filled by LoadFluidSynth.
extern FluidApi fluid;

// Opens libfluidsynth once (its own messages silenced); false, with `why` naming the missing library or
// function, when this machine lacks it. Safe from any thread.
bool LoadFluidSynth(std::string* why);

}  // namespace tervalo::platform
