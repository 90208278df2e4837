// row_loop_build.cpp -- the choice between the AVX2 and SSE2 builds of the pixel loops.
#include "platform/kernel/row_loop_build.h"

namespace tervalo::platform {

std::atomic<int> g_row_loop_build{-1};

namespace {

bool ProcessorHasAvx2() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_cpu_init();  // the loops may run from another file's static constructor, before libgcc's own
  return __builtin_cpu_supports("avx2") != 0;
#else
  return false;
#endif
}

}  // namespace

RowLoopBuild ChooseRowLoopBuild() {
  const RowLoopBuild build = ProcessorHasAvx2() ? RowLoopBuild::kAvx2 : RowLoopBuild::kSse2;
  g_row_loop_build.store(static_cast<int>(build), std::memory_order_relaxed);
  return build;
}

namespace {

// Chosen at load, so that the loops need not ask whether it is made; a choice made before stands.
[[maybe_unused]] const RowLoopBuild g_build_at_load = CurrentRowLoopBuild();

}  // namespace

bool UseRowLoopBuild(RowLoopBuild build) {
  if (build == RowLoopBuild::kAvx2 && !ProcessorHasAvx2()) return false;
  g_row_loop_build.store(static_cast<int>(build), std::memory_order_relaxed);
  return true;
}

}  // namespace tervalo::platform
