// random_test.cpp -- the generator against an independent MT19937 with the 69069 seeding.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <sstream>
#include <vector>

#include "engine/core/random_state.h"

using namespace tervalo;

namespace {

// The first published seeding: each word from two steps of x -> 69069 x + 1.
std::mt19937 ReferenceGenerator(uint32_t seed) {
  // The state is handed to std::mt19937 as text: 624 words, each followed by a space, and then the
  // trailing position that the stream extraction reads back.
  std::ostringstream state;
  for (int i = 0; i < 624; ++i) {
    // The high 16 bits of each word come from the seed as it stands before the first step of the
    // recurrence.
    uint32_t word = seed & 0xFFFF0000u;
    seed = 69069u * seed + 1u;
    // The low 16 bits come from the high half of the next value, shifted down by 16.
    word |= (seed & 0xFFFF0000u) >> 16;
    seed = 69069u * seed + 1u;
    state << word << ' ';
  }
  state << 624;  // no outputs ready: the first draw twists
  // A default-constructed engine is fine here, because the extraction below overwrites its whole
  // state.
  std::mt19937 generator;
  std::istringstream in(state.str());
  in >> generator;
  return generator;
}

// Index 624 with seeded 0 makes the next NextRandom32 seed itself. The unseeded test expects the
// result to equal seed 4357's second generation.
void ResetUnseeded() {
  g_RandomState.index = 624;
  g_RandomState.seeded = 0;
}

}  // namespace

TEST(Random, SeededSequenceMatchesReferenceAcrossRegenerations) {
  std::mt19937 reference = ReferenceGenerator(4357);
  SeedRandom(4357);
  // 1300 draws cross two regenerations, the 625th draw being the second generation's first output.
  for (int i = 0; i < 1300; ++i) ASSERT_EQ(NextRandom32(), reference()) << "draw " << i;

  // Reseeding in the middle of a sequence must restart from the new seed. The 700 draws cross one
  // regeneration.
  SeedRandom(0x12345678u);
  std::mt19937 other = ReferenceGenerator(0x12345678u);
  for (int i = 0; i < 700; ++i) ASSERT_EQ(NextRandom32(), other()) << "draw " << i;
}

TEST(Random, UnseededFirstDrawIsTheSecondGenerationOfSeed4357) {
  ResetUnseeded();
  std::mt19937 reference = ReferenceGenerator(4357);
  // Discarding 624 outputs skips the whole first generation, so the reference stands at the first
  // output of the second generation.
  reference.discard(624);
  EXPECT_EQ(NextRandom32(), reference());
  // The first draw marks the state as seeded, so the second draw continues the same generation
  // instead of seeding again.
  EXPECT_EQ(g_RandomState.seeded, 1);
  EXPECT_EQ(NextRandom32(), reference());
}

TEST(Random, MmxFlagDoesNotChangeTheNumbers) {
#if defined(__x86_64__)
  EXPECT_EQ(HasMmxInstructions(), 1);  // every x86-64 processor has it
#endif
  SeedRandom(99);
  std::vector<uint32_t> first;
  for (int i = 0; i < 700; ++i) first.push_back(NextRandom32());
  SeedRandom(99);
  // Flipping the flag between 0 and 1 picks the other path, and the 700 draws must repeat exactly.
  g_RandomState.mmx = 1 - g_RandomState.mmx;
  for (int i = 0; i < 700; ++i) ASSERT_EQ(NextRandom32(), first[i]) << i;
}

TEST(Random, PickIsTheUpperHalfOfTheProduct) {
  // For INT_MAX, max + 1 does not fit in an int, so the reference widens to 64 bits first. For -1
  // the factor is 0, so every pick is 0.
  const std::vector<int> maxima = {0, 1, 5, 1000, INT_MAX - 1, INT_MAX, -1, -2, INT_MIN};
  for (int max : maxima) {
    SeedRandom(7);
    std::mt19937 reference = ReferenceGenerator(7);
    for (int i = 0; i < 200; ++i) {
      uint64_t d = reference();
      // Example: with max 5 and d = 0x80000000, the product is 6 * 2^31, and shifting it right by
      // 32 gives 3.
      int64_t product = static_cast<int64_t>(d) * (static_cast<int64_t>(max) + 1);
      int expected = static_cast<int>(product >> 32);
      int picked = PickRandomNumber(max);
      ASSERT_EQ(picked, expected) << max;
      // The range is checked only for non-negative maxima. With max 0 the factor is 1 and d >> 32
      // is always 0.
      if (max >= 0) {
        ASSERT_GE(picked, 0);
        ASSERT_LE(picked, max);
      }
    }
  }
  // With 1: 0 below 2^31, else 1.
  SeedRandom(7);
  std::mt19937 reference = ReferenceGenerator(7);
  // With max 1 the product is d * 2, whose upper 32 bits are 1 exactly when d is at least 2^31.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(PickRandomNumber(1), reference() < 0x80000000u ? 0 : 1);
  EXPECT_EQ(PickRandomNumber(-1), 0);
}
