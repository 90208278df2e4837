// device_without_sdl_test.cpp -- without SDL2 a device cannot have its OpenGL context: creation fails cleanly.
#include <gtest/gtest.h>

#include "platform/backend.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/sdl/sdl_api.h"
#include "platform/window/window.h"

namespace tervalo::platform {
namespace {

// The headless backend lets the window exist, while pointing the SDL loader at a library name that
// is not installed makes loading SDL fail.
class DeviceWithoutSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetBackend(Backend::Headless);
    SetSdlSonameForTests("libtervalo-absent-sdl.so.0");
    WNDCLASSEXA window_class{0, DefWindowProcA, "DeviceWithoutSdlWindow"};
    RegisterClassExA(&window_class);
    window_ = CreateWindowExA(0, "DeviceWithoutSdlWindow", "device", WS_POPUP, 0, 0, 64, 48);
  }
  // Restores the default SDL name and checks that the failed creation left no Direct3D object
  // alive.
  void TearDown() override {
    if (d3d_ != nullptr) d3d_->Release();
    DestroyWindow(window_);
    UnregisterClassA("DeviceWithoutSdlWindow");
    SetSdlSonameForTests(nullptr);
    EXPECT_EQ(CountLiveD3D9Objects(), 0);
  }
  HWND window_ = nullptr;
  IDirect3D9* d3d_ = nullptr;
};

TEST_F(DeviceWithoutSdlTest, CreateDeviceFailsAndLeavesNothingBehind) {
  ASSERT_NE(window_, nullptr);
  d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
  ASSERT_NE(d3d_, nullptr);
  D3DPRESENT_PARAMETERS parameters{};
  parameters.BackBufferWidth = 64;
  parameters.BackBufferHeight = 48;
  parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
  parameters.BackBufferCount = 1;
  parameters.SwapEffect = D3DSWAPEFFECT_COPY;
  parameters.hDeviceWindow = window_;
  parameters.Windowed = 1;
  IDirect3DDevice9* device = nullptr;
  // With no SDL the device cannot get its OpenGL context: CreateDevice reports failure and leaves
  // the output null.
  EXPECT_NE(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_MIXED_VERTEXPROCESSING, &parameters, &device),
            D3D_OK);
  EXPECT_EQ(device, nullptr);
}

}  // namespace
}  // namespace tervalo::platform
