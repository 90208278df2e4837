// headless_engine.h -- the engine started once, headless, on a 512 x 384 x 16 window, for benches that draw.
#pragma once

#include <unistd.h>

#include <cstdlib>

#include "engine/tervalo.h"
#include "platform/backend.h"
#include "platform/window/headless_control.h"

namespace bench {

// Starts the engine in a fresh folder under /tmp (it writes its log where it starts) on the first call;
// later calls return false at once. True when this call started it.
inline bool StartHeadlessEngineOnce() {
  static bool started = false;
  if (started) return false;
  started = true;
  char folder[] = "/tmp/tervalo_bench_XXXXXX";
  if (mkdtemp(folder) == nullptr || chdir(folder) != 0) std::abort();
  tervalo::platform::SetBackend(tervalo::platform::Backend::Headless);
  tervalo::platform::SetHeadlessDesktop(1920, 1080, 32);
  tervalo::RequestScreenMode(512, 384, 16, 60);
  tervalo::ChangeWindowMode(1);
  if (tervalo::StartUpEngine() != 0) std::abort();
  tervalo::SelectDrawTarget(tervalo::DRAW_TARGET_BACK);
  return true;
}

}  // namespace bench
