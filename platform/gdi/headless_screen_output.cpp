// headless_screen_output.cpp -- no display: the window's picture stays in memory as the captured frame.
#include "platform/gdi/screen_output.h"

namespace tervalo::platform {
namespace {

// No window surface to write into and no window size: the picture kept by screen_output.cpp is the capture.
bool NoWindowRows(void* /*window*/, WindowRows* /*rows*/) { return false; }
void NothingToClose(void* /*window*/, int /*top*/, int /*bottom*/) {}
bool NoClientSize(void* /*window*/, int* /*width*/, int* /*height*/) { return false; }
// The kept picture is the capture itself; nothing is shown anywhere.
void NothingToShow(void* /*window*/, const WindowPicture& /*picture*/, int /*top*/, int /*bottom*/) {}
// The fill is noted by brush.cpp; there are no pixels to paint.
void NothingToFill(void* /*window*/, const RECT& /*rect*/, uint32_t /*color*/) {}

}  // namespace

const ScreenOutputBackend& HeadlessScreenOutputBackend() {
  static const ScreenOutputBackend backend = {
      .open_window_rows = NoWindowRows,
      .close_window_rows = NothingToClose,
      .window_client_size = NoClientSize,
      .present_picture = NothingToShow,
      .fill_window_rect = NothingToFill,
  };
  return backend;
}

}  // namespace tervalo::platform
