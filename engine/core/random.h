// random.h -- the engine's one MT19937 generator and picking numbers in a range.
#pragma once

#include <cstdint>

namespace tervalo {

struct RandomState {
  uint32_t words[625];  // 624 state words and one scratch word
  int index;            // 624 at load: no outputs ready
  uint32_t outputs[624];
  int seeded;
  int mmx;
};

extern RandomState g_RandomState;

void SeedRandom(uint32_t seed);
uint32_t NextRandom32();
int PickRandomNumber(int max);
void RegenerateRandom();
int HasMmxInstructions();

}  // namespace tervalo
