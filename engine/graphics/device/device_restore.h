// device_restore.h -- rebuilding the device after a loss (or for a new mode) and putting the pictures back.
#pragma once

#include "engine/graphics/window_events.h"

namespace tervalo {

using GraphReloadCallback = int (*)();

int InstallGraphReloadCallback(GraphReloadCallback callback);
int RunGraphReload();
// The number of file loads it made (pieces of one file share one load).
int ReloadGraphsFromFiles();
int RebuildGraphicsDevice(int mode, int width, int height, int color_bits, int refresh);
// The device's halves of a rebuild, reached through its table.
void ReleaseDeviceBeforeRebuild();
int RestoreDeviceAfterRebuild(int mode);

}  // namespace tervalo
