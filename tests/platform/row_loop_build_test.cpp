// row_loop_build_test.cpp -- the switch between the AVX2 and SSE2 builds of the vectorised pixel loops.
#include <gtest/gtest.h>

#include "platform/kernel/row_loop_build.h"

namespace tervalo::platform {
namespace {

// The processor chooses AVX2 when it has it; a test can ask for the SSE2 build on any machine, and for the AVX2
// one only where the processor has it.
TEST(RowLoopBuildTest, TheProcessorChoosesAndATestCanAskForEitherBuildItRuns) {
  __builtin_cpu_init();
  const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  g_row_loop_build.store(-1);  // as at the start, whatever tests ran before
  const RowLoopBuild chosen = CurrentRowLoopBuild();
  EXPECT_EQ(chosen, avx2 ? RowLoopBuild::kAvx2 : RowLoopBuild::kSse2);
  EXPECT_EQ(g_row_loop_build.load(), static_cast<int>(chosen));  // kept: later calls only read it

  EXPECT_TRUE(UseRowLoopBuild(RowLoopBuild::kSse2));
  EXPECT_EQ(CurrentRowLoopBuild(), RowLoopBuild::kSse2);
  EXPECT_EQ(UseRowLoopBuild(RowLoopBuild::kAvx2), avx2);
  EXPECT_EQ(CurrentRowLoopBuild(), chosen);
}

}  // namespace
}  // namespace tervalo::platform
