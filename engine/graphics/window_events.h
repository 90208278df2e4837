// window_events.h -- what the window procedure asks of graphics, whichever path draws.
#pragma once

namespace tervalo {

// A window that regains the focus shows its screen again; a device that cannot present is rebuilt.
void ReshowScreenAfterActivation();
// After a full-screen loss: the device made again and the pictures put back; 0. Asked for inside a start, a
// recovery or a mode change, it waits for RunDeferredGraphicsSteps (0). While the engine does not run, before
// its start, from the beginning of its end and after it, it does nothing and returns -1.
int RecoverGraphicsDevice();
// The screen-mode switch and the recovery that were asked for while another step ran.
void RunDeferredGraphicsSteps();
void ClearDeferredGraphicsSteps();
// A menu over a full-screen device needs the device's dialog-box mode; the software screen has none.
int SwitchMenuDialogMode(int flag);
int RefreshMenuDialogMode(int flag);
// Whether the game registered what puts its pictures back after a full-screen loss or a display change.
int HasGraphReloadCallback();
// Whether the screen's display object is made (it is from graphics' start to its end, on either path).
bool IsDisplayObjectMade();

}  // namespace tervalo
