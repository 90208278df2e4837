// row_loop_build_test.cpp -- the switch between the AVX2 and SSE2 builds of the vectorised pixel loops.
#include <gtest/gtest.h>

#include "platform/kernel/row_loop_build.h"

namespace tervalo::platform {
namespace {

// Left alone, the switch runs the AVX2 build where the processor has AVX2 and the SSE2 build elsewhere; a test
// can ask for the SSE2 build on any machine, and for the AVX2 one only where the processor has it.
TEST(RowLoopBuildTest, TheProcessorChoosesAndATestCanAskForEitherBuildItRuns) {
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  const RowLoopBuild chosen = CurrentRowLoopBuild();
  EXPECT_EQ(chosen, avx2 ? RowLoopBuild::kAvx2 : RowLoopBuild::kSse2);
  EXPECT_EQ(RowLoopsRunAvx2(), avx2);

  EXPECT_TRUE(UseRowLoopBuild(RowLoopBuild::kSse2));
  EXPECT_EQ(CurrentRowLoopBuild(), RowLoopBuild::kSse2);
  EXPECT_FALSE(RowLoopsRunAvx2());
  EXPECT_EQ(UseRowLoopBuild(RowLoopBuild::kAvx2), avx2);
  EXPECT_EQ(CurrentRowLoopBuild(), chosen);
  EXPECT_EQ(RowLoopsRunAvx2(), avx2);
}

}  // namespace
}  // namespace tervalo::platform
