// random.cpp -- the engine's MT19937 generator with the 69069 seeding, and picking numbers in a range.
#include "engine/core/random_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace tervalo {

RandomState g_RandomState = {{0}, 624, {0}, 0, 0};

namespace {
constexpr int N = 624;
constexpr int M = 397;

uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t far) {
  uint32_t y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
  return far ^ (y >> 1) ^ ((y & 1u) != 0 ? 0x9908B0DFu : 0u);
}

uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}
}  // namespace

void SeedRandom(uint32_t seed) {
  uint32_t x = seed;
  for (int i = 0; i < N; ++i) {
    g_RandomState.words[i] = (x & 0xFFFF0000u) | ((x * 69069u + 1u) >> 16);
    x = x * 475559465u + 69070u;  // two steps of x -> 69069 x + 1
  }
  g_RandomState.mmx = HasMmxInstructions();
  g_RandomState.seeded = 1;
  RegenerateRandom();
}

// One portable path serves with and without MMX: both give the same words.
void RegenerateRandom() {
  uint32_t* w = g_RandomState.words;
  for (int i = 0; i < N; ++i) {
    w[i] = Twist(w[i], w[i + 1], w[(i + M) % N]);
    if (i == 0) w[N] = w[0];  // scratch: word 623 takes the new word 0 as its neighbour
  }
  for (int i = 0; i < N; ++i) g_RandomState.outputs[i] = Temper(w[i]);
  g_RandomState.index = 0;
}

uint32_t NextRandom32() {
  if (g_RandomState.index >= N) {
    if (g_RandomState.seeded == 0) SeedRandom(4357);
    RegenerateRandom();
  }
  return g_RandomState.outputs[g_RandomState.index++];
}

// max + 1 is formed in 64 bits, so INT_MAX gives the full range rather than overflowing.
int PickRandomNumber(int max) {
  const int64_t d = NextRandom32();
  const int64_t m = static_cast<int64_t>(max) + 1;
  return static_cast<int>((d * m) >> 32);
}

int HasMmxInstructions() {
#if defined(__x86_64__) || defined(__i386__)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx) == 0 || eax == 0) return 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return 0;
  return (edx & (1u << 23)) != 0 ? 1 : 0;
#else
  return 0;
#endif
}

}  // namespace tervalo
