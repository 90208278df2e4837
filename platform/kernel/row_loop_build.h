// row_loop_build.h -- which build of the vectorised pixel loops runs: AVX2 where the processor has it, else SSE2.
#pragma once

#include <atomic>

namespace tervalo::platform {

enum class RowLoopBuild { kSse2, kAvx2 };

// The build the loops run; the first call takes AVX2 when the processor has it.
RowLoopBuild CurrentRowLoopBuild();

// Tests run the SSE2 build on an AVX2 machine too, so that neither rots. False, and nothing changes, when the
// processor lacks the build asked for.
bool UseRowLoopBuild(RowLoopBuild build);

// -1 until the first loop asks; then the RowLoopBuild in force. Read on every loop call, so it stays a load.
extern std::atomic<int> g_row_loop_build;

inline bool RowLoopsRunAvx2() {
  int build = g_row_loop_build.load(std::memory_order_relaxed);
  return build < 0 ? CurrentRowLoopBuild() == RowLoopBuild::kAvx2 : build == static_cast<int>(RowLoopBuild::kAvx2);
}

}  // namespace tervalo::platform

// Defines `void NAME PARAMS`, which runs the inline function BODY with ARGS built for AVX2 or for the SSE2
// baseline, as the switch above says: each build inlines its own copy of BODY.
#define TERVALO_ROW_LOOP(NAME, PARAMS, ARGS, BODY)                                          \
  __attribute__((target("avx2"))) static void NAME##Avx2 PARAMS { BODY ARGS; }              \
  static void NAME##Sse2 PARAMS { BODY ARGS; }                                              \
  void NAME PARAMS {                                                                        \
    if (::tervalo::platform::RowLoopsRunAvx2()) {                                           \
      NAME##Avx2 ARGS;                                                                      \
    } else {                                                                                \
      NAME##Sse2 ARGS;                                                                      \
    }                                                                                       \
  }
