// random_state.h -- the generator's record and its refill, behind the public functions of random.h.
#pragma once

#include <cstdint>

#include "engine/core/random.h"

namespace tervalo {

struct RandomState {
  uint32_t words[625];  // 624 state words and one scratch word
  int index;            // 624 at load: no outputs ready
  uint32_t outputs[624];
  int seeded;
  int mmx;
};

extern RandomState g_RandomState;

void RegenerateRandom();
int HasMmxInstructions();

}  // namespace tervalo
