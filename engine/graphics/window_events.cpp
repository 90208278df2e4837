// window_events.cpp -- what the window procedure asks of graphics, passed to the path's table.
#include "engine/graphics/window_events.h"

#include "engine/graphics/backend.h"
#include "engine/graphics/soft/soft_screen.h"

namespace tervalo {

void ReshowScreenAfterActivation() { Backend().reshow_after_activation(); }

int SwitchMenuDialogMode(int flag) { return Backend().switch_dialog_box_mode(flag); }

int RefreshMenuDialogMode(int flag) { return Backend().refresh_dialog_box_mode(flag); }

bool IsDisplayObjectMade() { return GetDirectDrawObject() != nullptr; }

}  // namespace tervalo
