// row_loop_builds.h -- runs a check once under each build of the vectorised pixel loops this machine can run.
#pragma once

#include <gtest/gtest.h>

#include "platform/kernel/row_loop_build.h"

namespace test_support {

// The SSE2 build everywhere, the AVX2 one where the processor has it: the machine's own choice would leave the
// other build untested. Each run is named in its failures; the build in force before is put back after.
template <class Check>
void ForEachRowLoopBuild(Check check) {
  using tervalo::platform::RowLoopBuild;
  const RowLoopBuild before = tervalo::platform::CurrentRowLoopBuild();
  for (RowLoopBuild build : {RowLoopBuild::kSse2, RowLoopBuild::kAvx2}) {
    if (!tervalo::platform::UseRowLoopBuild(build)) continue;  // no AVX2 here
    SCOPED_TRACE(build == RowLoopBuild::kAvx2 ? "AVX2 row loops" : "SSE2 row loops");
    check();
  }
  tervalo::platform::UseRowLoopBuild(before);
}

}  // namespace test_support
