// startup_steps.cpp -- the start-up step marks: a fixed table, a clock read per step.
#include "engine/core/startup_steps.h"

#include <time.h>

namespace tervalo {

StartupStepLog g_StartupSteps{};

void MarkStartupStep(const char* name) {
  if (g_StartupSteps.count >= MAX_STARTUP_STEPS) return;
  // The real clock even headless, where the engine's own clock is virtual.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  g_StartupSteps.steps[g_StartupSteps.count++] =
      StartupStep{name, static_cast<int64_t>(now.tv_sec) * 1000000000LL + now.tv_nsec};
}

}  // namespace tervalo
