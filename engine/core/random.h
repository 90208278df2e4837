// random.h -- the engine's one MT19937 generator: seeding it and picking numbers in a range.
#pragma once

#include <cstdint>

namespace tervalo {

void SeedRandom(uint32_t seed);
uint32_t NextRandom32();
int PickRandomNumber(int max);

}  // namespace tervalo
