// headless_screen_output.cpp -- no display: the window's picture stays in memory as the captured frame.
#include "platform/gdi/screen_output.h"

namespace tervalo::platform {

// The picture kept by screen_output.cpp is the capture itself; nothing is shown anywhere.
void HeadlessPresentPicture(const WindowPicture& /*picture*/) {}

}  // namespace tervalo::platform
