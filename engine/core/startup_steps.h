// startup_steps.h -- when each start-up step ended (monotonic clock), read by the start-up bench for its shares.
#pragma once

#include <cstdint>

namespace tervalo {

struct StartupStep {
  const char* name;
  int64_t end_ns;  // CLOCK_MONOTONIC, nanoseconds
};

inline constexpr int MAX_STARTUP_STEPS = 24;

struct StartupStepLog {
  StartupStep steps[MAX_STARTUP_STEPS];
  int count;
};

extern StartupStepLog g_StartupSteps;

// Notes that the step `name` (a literal) has just ended; steps past the table's size are not noted.
void MarkStartupStep(const char* name);

}  // namespace tervalo
