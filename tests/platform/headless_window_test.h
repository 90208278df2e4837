// headless_window_test.h -- a fixture base owning one headless popup window of a class of its own.
#pragma once

#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/window/window.h"

namespace tervalo::platform::testing {

// The end of each test destroys the window, drops what it left in the queue and unregisters its class, so
// the next test starts from an empty queue.
class HeadlessWindowTest : public ::testing::Test {
 protected:
  void OpenWindow(WNDPROC procedure, const char* class_name, int x, int y, int width, int height) {
    SetBackend(Backend::Headless);
    class_name_ = class_name;
    WNDCLASSEXA window_class{0, procedure, class_name};
    ASSERT_EQ(RegisterClassExA(&window_class), 1);
    window_ = CreateWindowExA(0, class_name, "title", WS_POPUP, x, y, width, height);
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    DestroyWindow(window_);
    MSG left{};
    while (PeekMessageA(&left, nullptr, PM_REMOVE) != 0) {
    }
    UnregisterClassA(class_name_);
  }
  HWND window_ = nullptr;
  const char* class_name_ = "";
};

}  // namespace tervalo::platform::testing
