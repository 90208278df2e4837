// row_loop_build.h -- which build of the vectorised pixel loops runs: AVX2 where the processor has it, else SSE2.
#pragma once

#include <atomic>

namespace tervalo::platform {

enum class RowLoopBuild { kSse2, kAvx2 };

// Tests run the SSE2 build on an AVX2 machine too, so that neither rots. False, and nothing changes, when the
// processor lacks the build asked for.
bool UseRowLoopBuild(RowLoopBuild build);

// The processor's choice: AVX2 when it has it. Made as the program loads, and by CurrentRowLoopBuild if not yet.
RowLoopBuild ChooseRowLoopBuild();

// -1 until the choice is made; then the RowLoopBuild in force. Read on every loop call, so it stays a load.
extern std::atomic<int> g_row_loop_build;

inline RowLoopBuild CurrentRowLoopBuild() {
  int build = g_row_loop_build.load(std::memory_order_relaxed);
  return build < 0 ? ChooseRowLoopBuild() : static_cast<RowLoopBuild>(build);
}

}  // namespace tervalo::platform

// Each build of a loop is a function of its own, NAME##Avx2 and NAME##Sse2, kept out of the public NAME so that
// NAME is a load, a compare and a tail jump. BODY, and every helper it calls, is [[gnu::always_inline]], so each
// copy holds its own build of the code at any optimisation level. A loop run before the choice (from another
// file's static constructor) takes the SSE2 build, which every x86-64 processor runs.
#if defined(__clang__)
#define TERVALO_ROW_LOOP_COPY __attribute__((noinline))
#else
#define TERVALO_ROW_LOOP_COPY __attribute__((noinline, noclone))
#endif

// Defines `void NAME PARAMS`, which runs AVX2_BODY or SSE2_BODY with ARGS in the build in force: for loops whose
// vectors are written out, so that each build gets the width its registers hold.
#define TERVALO_ROW_LOOP_BUILDS(NAME, PARAMS, ARGS, AVX2_BODY, SSE2_BODY)                                 \
  TERVALO_ROW_LOOP_COPY __attribute__((target("avx2"))) static void NAME##Avx2 PARAMS { AVX2_BODY ARGS; } \
  TERVALO_ROW_LOOP_COPY static void NAME##Sse2 PARAMS { SSE2_BODY ARGS; }                                 \
  void NAME PARAMS {                                                                                      \
    if (::tervalo::platform::g_row_loop_build.load(std::memory_order_relaxed) ==                          \
        static_cast<int>(::tervalo::platform::RowLoopBuild::kAvx2)) {                                     \
      return NAME##Avx2 ARGS;                                                                             \
    }                                                                                                     \
    return NAME##Sse2 ARGS;                                                                               \
  }

// Defines `void NAME PARAMS`, which runs BODY with ARGS in the build in force.
#define TERVALO_ROW_LOOP(NAME, PARAMS, ARGS, BODY) TERVALO_ROW_LOOP_BUILDS(NAME, PARAMS, ARGS, BODY, BODY)
