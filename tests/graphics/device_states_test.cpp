// device_states_test.cpp -- the state cache sends only changes; lights, shaders and modes on a real device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/graphics/device/d3d_device.h"
#include "engine/graphics/device/device_state_cache.h"
#include "engine/graphics/display_modes.h"
#include "engine/graphics/device/graph_textures.h"
#include "engine/graphics/draw_target.h"
#include "engine/graphics/lights.h"
#include "engine/graphics/device/shader_pack_writer.h"
#include "engine/graphics/device/shaders.h"
#include "engine/graphics/device/vertex_batch.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_info.h"
#include "tests/graphics/both_paths.h"

namespace tervalo::testing {
namespace {

using namespace platform;

// Fixture for tests that start the engine on the device path and read back cached device states,
// call counts and the log file written into the test folder.
class DeviceStatesTest : public BothPathsTest {
 protected:
  // A 64 x 48 window with 32 bits requested and a 32-bit desktop, the same shape the frame
  // comparisons use.
  void StartDevice() { ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 32)); }

  // Reads the whole log as bytes so lines with Japanese text and CRLF endings can be searched
  // without any newline conversion.
  std::string Log() {
    std::ifstream in(folder_ + "/Log.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

// The call counts are reset after start-up so only the two calls below are counted; the cache must
// drop the second, identical Z function.
TEST_F(DeviceStatesTest, RepeatedRenderStateIsSentOnce) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  ResetD3D9CallCounts();
  EXPECT_EQ(SetDeviceZFunc(3), 0);
  EXPECT_EQ(SetDeviceZFunc(3), 0);
  EXPECT_EQ(GetD3D9CallCounts().set_render_state, 1);
}

TEST_F(DeviceStatesTest, CullModeKeepsItsArgument) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  ResetD3D9CallCounts();
  EXPECT_EQ(SetDeviceCullMode(5), 0);
  // The cache stores the caller's value 5 exactly as given, and that stored value is what filters
  // the repeated call below.
  EXPECT_EQ(g_DeviceRoom.states.cull_mode, 5);
  EXPECT_EQ(SetDeviceCullMode(5), 0);
  EXPECT_EQ(GetD3D9CallCounts().set_render_state, 1);
  DWORD value = 0;
  Device()->GetRenderState(D3DRS_CULLMODE, &value);
  // The device itself holds D3DCULL_CCW, so the value sent is not the raw argument.
  EXPECT_EQ(value, D3DCULL_CCW);
}

TEST_F(DeviceStatesTest, FilterGoesToTheSamplersInUse) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  // Two stages in use means each filter change goes to two samplers.
  g_DeviceRoom.states.stages_in_use = 2;
  // Sets filter 0 before the counts are reset, so the change to filter 1 starts from a known
  // state.
  SetDeviceTextureFilter(0);
  ResetD3D9CallCounts();
  EXPECT_EQ(SetDeviceTextureFilter(1), 0);
  EXPECT_EQ(GetD3D9CallCounts().set_sampler_state, 4);  // MAG and MIN change on both; MIP stays NONE
  ResetD3D9CallCounts();
  EXPECT_EQ(SetDeviceTextureFilter(1), 0);
  EXPECT_EQ(GetD3D9CallCounts().set_sampler_state, 0);
  // An unknown filter and the address call with arguments 3 and 9 are both refused with -1.
  EXPECT_EQ(SetDeviceTextureFilter(7), -1);
  EXPECT_EQ(SetDeviceTextureAddressU(3, 9), -1);
}

// Enables slots 0 and 2 and leaves slot 1 unset, then checks that disabling slot 2 drops the
// highest index straight to 0.
TEST_F(DeviceStatesTest, LightEnableFollowsTheHighestIndex) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  D3DLIGHT9 light{};
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Direction = {0.0f, 0.0f, 1.0f};
  ApplyDeviceLightSlot(0, 1, &light);
  ApplyDeviceLightSlot(2, 1, &light);
  EXPECT_EQ(g_DeviceRoom.states.highest_light, 2);
  SetDeviceLightEnable(2, 0);
  EXPECT_EQ(g_DeviceRoom.states.highest_light, 0);
}

TEST_F(DeviceStatesTest, ViewportOutsideTheTargetIsRefusedAndLogged) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  D3DVIEWPORT9 before = g_DeviceRoom.states.viewport;
  // 4000 x 4000 is far larger than the 64 x 48 target. The call returns -1, the cached viewport
  // keeps its old width, and the failure text goes to the log.
  EXPECT_EQ(SetDeviceViewportRect(0, 0, 4000, 4000), -1);
  EXPECT_EQ(g_DeviceRoom.states.viewport.Width, before.Width);
  EXPECT_NE(Log().find(std::string("ビューポートのセットに失敗しました ErrorCode")), std::string::npos);
}

// Two blank graphics of one size differ only in their texture, so drawing b right after a must
// change nothing but the bound texture.
TEST_F(DeviceStatesTest, OnlyTheDrawnTextureChangingSendsOneTexture) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  int a = CreateBlankGraph(8, 8, 0);
  int b = CreateBlankGraph(8, 8, 0);
  ASSERT_EQ(BlitGraph(0, 0, a, 0), 0);
  ResetD3D9CallCounts();
  // The first blit bound texture a and its states; only this second blit is counted.
  ASSERT_EQ(BlitGraph(10, 0, b, 0), 0);
  D3D9CallCounts counts = GetD3D9CallCounts();
  EXPECT_EQ(counts.set_texture, 1);
  EXPECT_EQ(counts.set_render_state, 0);
  EXPECT_EQ(counts.set_texture_stage_state, 0);
}

// With the quit flag set, a flush must empty the batch and still return 0 without drawing
// anything.
TEST_F(DeviceStatesTest, QuitDropsThePendingVertices) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  int graph = CreateBlankGraph(4, 4, 0);
  ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
  ASSERT_GT(g_DeviceRoom.batch.count, 0);
  ResetD3D9CallCounts();
  g_SystemState.run.quit = 1;
  EXPECT_EQ(FlushVertexBatch(), 0);
  // The flag is cleared again so later tests and teardown run normally.
  g_SystemState.run.quit = 0;
  EXPECT_EQ(g_DeviceRoom.batch.count, 0);
  EXPECT_EQ(GetD3D9CallCounts().draw_primitive, 0);
}

// The first blit and flush leave the batch empty with its states already sent, so the count starts
// from zero.
TEST_F(DeviceStatesTest, BatchSendsWhenTheNextQuadWouldReachCapacity) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  int graph = CreateBlankGraph(4, 4, 0);
  ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
  FlushVertexBatch();
  ResetD3D9CallCounts();
  // 389 quads of six vertices each give 2334 pending vertices and no draw yet.
  for (int i = 0; i < 389; ++i) ASSERT_EQ(BlitGraph(i % 60, 0, graph, 0), 0);
  EXPECT_EQ(g_DeviceRoom.batch.count, 2334);
  EXPECT_EQ(GetD3D9CallCounts().draw_primitive, 0);
  // The 390th quad sends the pending vertices as one draw, then starts a fresh batch that holds
  // only its own six.
  ASSERT_EQ(BlitGraph(0, 0, graph, 0), 0);
  EXPECT_EQ(GetD3D9CallCounts().draw_primitive, 1);
  EXPECT_EQ(g_DeviceRoom.batch.count, 6);
}

// Reads vertex 0 straight from the batch buffers, so the flush first empties them.
TEST_F(DeviceStatesTest, QuadCornersSitHalfAPixelBeforeGraphicsAndOnBoxEdges) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  int graph = CreateBlankGraph(4, 4, 0);
  FlushVertexBatch();
  ASSERT_EQ(BlitGraph(10, 20, graph, 0), 0);
  auto* textured = reinterpret_cast<TexturedVertex*>(g_DeviceRoom.batch.buffers[VERTEX_FORMAT_TEXTURED]);
  // A graphic drawn at (10, 20) gets its first corner at (9.5, 19.5), half a pixel before the
  // given point.
  EXPECT_EQ(textured[0].x, 9.5f);
  EXPECT_EQ(textured[0].y, 19.5f);
  ASSERT_EQ(DrawColorRect(10, 20, 15, 25, PackScreenColor(255, 0, 0), 1), 0);
  auto* plain = reinterpret_cast<PlainVertex*>(g_DeviceRoom.batch.buffers[VERTEX_FORMAT_PLAIN]);
  // A box's corner sits exactly on the integer edge it was given.
  EXPECT_EQ(plain[0].x, 10.0f);
  EXPECT_EQ(plain[0].y, 20.0f);
  // The packed screen colour already carries alpha 0xFF in its top byte, and that is what the
  // vertex receives.
  EXPECT_EQ(plain[0].diffuse, 0xFFFF0000u);
}

// A stretch whose left equals its right, or whose top equals its bottom, is refused on the device.
TEST_F(DeviceStatesTest, StretchWithoutWidthIsRefusedOnTheDevice) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  int graph = CreateBlankGraph(4, 4, 0);
  EXPECT_EQ(BlitGraphStretched(5, 5, 5, 20, graph, 0), -1);
  EXPECT_EQ(BlitGraphStretched(5, 5, 20, 5, graph, 0), -1);
  // Restarts on the software path, which accepts the same zero-width stretch and returns 0.
  ASSERT_NO_FATAL_FAILURE(Start(false, 64, 48, 32, 32));
  graph = CreateBlankGraph(4, 4, 0);
  EXPECT_EQ(BlitGraphStretched(5, 5, 5, 20, graph, 0), 0);
}

TEST_F(DeviceStatesTest, RasterRefreshIsMeasuredBySleepingToTheBlanks) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  // The headless display's blanks come every 1/60 s on the virtual clock, slept for in 1 ms steps.
  EXPECT_GE(g_DeviceRoom.device.raster_refresh_ms, 16);
  // 1/60 s is about 16.7 ms; with 1 ms sleep steps the measured value lands between 16 and 18.
  EXPECT_LE(g_DeviceRoom.device.raster_refresh_ms, 18);
}

TEST_F(DeviceStatesTest, PackedScreenColorsFollowTheDeviceFormat) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  // On the 32-bit device format the packed value is A8R8G8B8: alpha 0xFF, then red 0xFF, green
  // 0x80 and blue 0x00.
  EXPECT_EQ(PackScreenColor(255, 128, 0), 0xFFFF8000u);
}

// Start takes the requested depth and then the desktop depth; in a window the desktop's depth
// always wins.
TEST_F(DeviceStatesTest, WindowStartTakesTheDesktopDepth) {
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 16, 32));
  int bits = 0;
  GetScreenModeInfo(nullptr, nullptr, &bits);
  EXPECT_EQ(bits, 32);
  // Asking for 32 bits on a 16-bit desktop gives 16.
  ASSERT_NO_FATAL_FAILURE(Start(true, 64, 48, 32, 16));
  GetScreenModeInfo(nullptr, nullptr, &bits);
  EXPECT_EQ(bits, 16);
}

// The device creation switch makes the hardware start fail, so the engine must come up in software
// mode with a software screen and a logged failure.
TEST_F(DeviceStatesTest, DeviceThatCannotBeMadeLeavesSoftwareMode) {
  D3D9TestSwitches switches;
  switches.create_device_fails = true;
  SetD3D9TestSwitches(switches);
  // The environment variable asks for the hardware renderer, so falling back to software is the
  // engine's own choice and not the test's.
  setenv("TERVALO_RENDERER", "hardware", 1);
  platform::SetBackend(platform::Backend::Headless);
  platform::SetHeadlessDesktop(1920, 1080, 32);
  ASSERT_EQ(RequestScreenMode(64, 48, 16, 60), 0);
  ChangeWindowMode(1);
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(g_GraphicsState.hardware_mode, 0);
  EXPECT_NE(g_GraphicsState.software_screen, nullptr);
  EXPECT_NE(Log().find(std::string("Direct3DDevice9Ex の作成に失敗しました")), std::string::npos);
}

// The direction (0, 0, 2) is stored normalised to (0, 0, 1).
TEST_F(DeviceStatesTest, LightsTakeDeviceSlotsByTypeAndSlot) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  Vector3F toward{0.0f, 0.0f, 2.0f};
  int plain = CreateLight();
  int first = CreateDirectionalLight(&toward);
  int second = CreateDirectionalLight(&toward);
  const LightRecord* record = LookupLightRecord(first);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->light.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(record->light.Direction.z, 1.0f);
  EXPECT_EQ(record->light.Direction.x, 0.0f);
  ApplyLightTable();
  EXPECT_EQ(LookupLightRecord(g_DrawState.lights.default_light)->device_index, 0);
  EXPECT_EQ(LookupLightRecord(first)->device_index, 1);
  EXPECT_EQ(LookupLightRecord(second)->device_index, 2);
  // The default light takes device slot 0 and the two directional lights take 1 and 2; the light
  // from CreateLight gets no device slot (-1).
  EXPECT_EQ(LookupLightRecord(plain)->device_index, -1);
  Vector3F zero{0.0f, 0.0f, 0.0f};
  // A zero direction cannot be normalised and is refused.
  EXPECT_EQ(CreateDirectionalLight(&zero), -1);
  EXPECT_EQ(DeleteLight(first), 0);
  EXPECT_EQ(DeleteLight(first), -1);
  DeleteAllLights();
  // Deleting all lights keeps the default light, so one live light remains.
  EXPECT_EQ(g_DrawState.lights.live_count, 1);
  EXPECT_NE(LookupLightRecord(g_DrawState.lights.default_light), nullptr);
}

// The loop counts the default light, which is already live, toward the full table.
TEST_F(DeviceStatesTest, FullLightTableRefusesAnotherLight) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  while (g_DrawState.lights.live_count < LIGHT_TABLE_SLOTS) ASSERT_GE(CreateLight(), 0);
  EXPECT_EQ(CreateLight(), -1);
}

// On the default test device shaders are switched on and the log records it.
TEST_F(DeviceStatesTest, ShadersAreUsedOnAShaderModelTwoDevice) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  EXPECT_EQ(g_DeviceRoom.states.shaders_in_use, 1);
  // The text's own line feed and the formatted writer's.
  EXPECT_NE(Log().find(std::string("プログラマブルシェーダーを使用します\r\n\r\n")), std::string::npos);
}

// A 3.0 vertex shader version paired with a 1.4 pixel shader version still leaves shaders off.
TEST_F(DeviceStatesTest, LowerPixelShadersLeaveShadersOffButTheMirrorsSet) {
  D3D9TestSwitches switches;
  switches.vertex_shader_version = D3DVS_VERSION(3, 0);
  switches.pixel_shader_version = D3DPS_VERSION(1, 4);
  SetD3D9TestSwitches(switches);
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  EXPECT_EQ(g_DeviceRoom.states.shaders_in_use, 0);
  EXPECT_NE(Log().find(std::string("プログラマブルシェーダーを使用しません\r\n\r\n")), std::string::npos);
  // The constant mirrors are filled even with shaders off: vertex register 0 holds 1.0 in y and
  // pixel register 0 holds 2.0 in w.
  EXPECT_EQ(g_DeviceRoom.states.vertex_constants[0][1], 1.0f);
  EXPECT_EQ(g_DeviceRoom.states.pixel_constants[0][3], 2.0f);
  const float value[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  // Writing constants still succeeds and lands in the mirror, register 40 here, while no shader is
  // in use.
  EXPECT_EQ(SetVertexShaderConstants(1, 40, value), 0);
  EXPECT_EQ(g_DeviceRoom.states.vertex_constants[40][3], 4.0f);
}

// Index -1 and the index equal to the count lie outside the list, and both fill every field of the
// entry with -1.
TEST(DisplayModes, EntriesAndAvailability) {
  platform::SetBackend(platform::Backend::Headless);
  FreeDisplayModeList();
  DisplayModeEntry entry{};
  GetDisplayModeEntry(&entry, -1);
  EXPECT_EQ(entry.width, -1);
  EXPECT_EQ(entry.height, -1);
  EXPECT_EQ(entry.color_bits, -1);
  EXPECT_EQ(entry.refresh_rate, -1);
  ASSERT_GT(CountDisplayModes(), 0);
  GetDisplayModeEntry(&entry, 0);
  // The first listed mode must be reported as available, while a made-up 123 x 45 mode is not.
  EXPECT_EQ(IsDisplayModeAvailable(entry.width, entry.height, entry.color_bits), 1);
  EXPECT_EQ(IsDisplayModeAvailable(123, 45, 16), 0);
  GetDisplayModeEntry(&entry, CountDisplayModes());
  EXPECT_EQ(entry.width, -1);
  FreeDisplayModeList();
}

// Each case scales the colour so its largest channel becomes 255; black and greys turn white, and
// 300 is held to 255.
TEST(MaximizeColorBrightness, KeepsHueAndSaturationAtFullValue) {
  struct Case {
    int r, g, b, out_r, out_g, out_b;
  };
  // For example (200, 100, 0) becomes (255, 127, 0): red goes to full and green keeps about half
  // of it.
  const Case cases[] = {{0, 0, 0, 255, 255, 255},     {10, 10, 10, 255, 255, 255}, {200, 100, 0, 255, 127, 0},
                        {0, 100, 200, 0, 127, 255},   {300, 0, 0, 255, 0, 0},      {100, 100, 50, 255, 255, 128}};
  for (const Case& c : cases) {
    int r = 0;
    int g = 0;
    int b = 0;
    MaximizeColorBrightness(c.r, c.g, c.b, &r, &g, &b);
    EXPECT_EQ(r, c.out_r) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(g, c.out_g) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(b, c.out_b) << c.r << "," << c.g << "," << c.b;
  }
}

// Pack images made here: sizes that overrun the pack, or a test variant missing, are refused.
TEST(ShaderPack, BuiltInPackHoldsBothTestVariantsAndLoadsOnce) {
  // Frees any pack left over from earlier tests, so the load below is a real first load.
  FreeShaderPack();
  ASSERT_EQ(LoadShaderPack(), 1);
  int size = 0;
  const uint8_t* vertex = GetShaderVariantCode(0, SHADER_TEST_VERTEX_VARIANT, &size);
  ASSERT_NE(vertex, nullptr);
  EXPECT_EQ(std::memcmp(vertex, "#version 330", 12), 0);
  // The variant's code includes its terminating zero byte within the reported size.
  EXPECT_EQ(vertex[size - 1], 0);
  EXPECT_NE(GetShaderVariantCode(1, SHADER_TEST_PIXEL_VARIANT, nullptr), nullptr);
  // Variant 0 is not a test variant and is absent from the pack.
  EXPECT_EQ(GetShaderVariantCode(0, 0, nullptr), nullptr);
  EXPECT_EQ(LoadShaderPack(), 1);
  // A second load still returns 1 and hands back the same code pointer, so the pack is not loaded
  // again.
  EXPECT_EQ(GetShaderVariantCode(0, SHADER_TEST_VERTEX_VARIANT, nullptr), vertex);
  FreeShaderPack();
}

TEST(ShaderPack, BrokenPacksAreRefused) {
  std::vector<uint8_t> good;
  std::string error;
  ASSERT_TRUE(BuildShaderPackFile({{0, SHADER_TEST_VERTEX_VARIANT, "v"}, {1, SHADER_TEST_PIXEL_VARIANT, "p"}}, &good,
                                  &error));
  std::vector<uint8_t> overrun = good;
  overrun[2 * 7] = 0xFF;  // variant 7 claims code the pack does not hold
  std::vector<uint8_t> missing;
  ASSERT_TRUE(BuildShaderPackFile({{0, SHADER_TEST_VERTEX_VARIANT, "v"}}, &missing, &error));
  // Only the first 100 bytes of a good pack are kept, so its table is cut short.
  std::vector<uint8_t> short_table(good.begin(), good.begin() + 100);
  struct Case {
    const std::vector<uint8_t>* file;
    int loaded;
  };
  const Case cases[] = {{&good, 1}, {&overrun, 0}, {&missing, 0}, {&short_table, 0}};
  for (const Case& c : cases) {
    FreeShaderPack();
    std::vector<uint8_t> image;
    // Each file is wrapped into an image first, and only the load of that image is expected to
    // refuse the broken ones.
    ASSERT_TRUE(BuildShaderPackImage(*c.file, &image, &error));
    EXPECT_EQ(LoadShaderPackFromImage(image.data(), static_cast<int>(image.size())), c.loaded);
  }
  FreeShaderPack();
  const uint8_t garbage[16] = {1, 2, 3};
  // Sixteen bytes that are mostly zero are no pack image and load nothing.
  EXPECT_EQ(LoadShaderPackFromImage(garbage, sizeof garbage), 0);
}

}  // namespace
}  // namespace tervalo::testing

namespace tervalo::testing {
namespace {

TEST_F(DeviceStatesTest, FullScreenDeviceStartsDrawsAndPresents) {
  setenv("TERVALO_RENDERER", "hardware", 1);
  platform::SetBackend(platform::Backend::Headless);
  platform::SetHeadlessDesktop(1920, 1080, 32);
  platform::ResetPresentCapture();
  ASSERT_EQ(RequestScreenMode(640, 480, 16, 60), 0);
  // Mode 0 means full screen: the device takes the 640 x 480, 16-bit mode on a 32-bit desktop.
  ChangeWindowMode(0);
  ASSERT_EQ(StartUpEngine(), 0);
  ASSERT_EQ(g_GraphicsState.hardware_mode, 1);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  ASSERT_EQ(DrawColorRect(0, 0, 640, 480, PackScreenColor(0, 255, 0), 1), 0);
  EXPECT_EQ(PresentScreen(), 0);
  EXPECT_EQ(PresentScreenWithSubBuffer(), 0);
  // Window mode is set back so later tests start windowed.
  ChangeWindowMode(1);
}

}  // namespace
}  // namespace tervalo::testing

namespace tervalo::testing {
namespace {

TEST_F(DeviceStatesTest, SizesAndCornersFromCallersAreBounded) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  EXPECT_EQ(CreateBlankGraph(100000, 100000, 0), -1);  // more textures than a store holds
  SetNewGraphDrawableFlag(1);
  EXPECT_EQ(CreateBlankGraph(4096, 16, 0), -1);  // a draw target is one texture
  int target = CreateBlankGraph(64, 16, 0);
  SetNewGraphDrawableFlag(0);
  EXPECT_GE(target, 0);
  int graph = CreateBlankGraph(8, 8, 0);
  FlushVertexBatch();
  const float nan = std::nanf("");
  // A NaN corner, a corner at 3e9 and a stretch to 1e30 all return 0 but queue nothing.
  EXPECT_EQ(BlitGraphQuadF(nan, 0, 8, 0, 8, 8, 0, 8, graph, 0), 0);
  EXPECT_EQ(BlitGraphQuadF(0, 0, 3e9f, 0, 8, 8, 0, 8, graph, 0), 0);
  EXPECT_EQ(BlitGraphStretchedF(0, 0, 1e30f, 8, graph, 0), 0);
  EXPECT_EQ(g_DeviceRoom.batch.count, 0);
  EXPECT_EQ(BlitGraphQuadF(0, 0, 8, 0, 8, 8, 0, 8, graph, 0), 0);
  EXPECT_EQ(g_DeviceRoom.batch.count, 6);  // a single-tile parallelogram goes into the batch as one quad
  ResetD3D9CallCounts();
  EXPECT_EQ(BlitGraphQuadF(0, 0, 20, 0, 15, 8, 5, 8, graph, 0), 0);  // a trapezoid: drawn at once as a mesh
  EXPECT_EQ(g_DeviceRoom.batch.count, 0);
  EXPECT_EQ(GetD3D9CallCounts().draw_primitive, 2);  // the pending quad, then the mesh's one strip
}

}  // namespace
}  // namespace tervalo::testing

namespace tervalo::testing {
namespace {

TEST_F(DeviceStatesTest, ReleasingTheDrawTargetGraphicHandsDrawingBackToTheScreen) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  SetNewGraphDrawableFlag(1);
  int target = CreateBlankGraph(16, 16, 0);
  SetNewGraphDrawableFlag(0);
  ASSERT_EQ(SelectDrawTarget(target), 0);
  // Releasing the graphic that is the current draw target must not leave drawing pointed at a
  // freed texture.
  ASSERT_EQ(ReleaseGraph(target, 0), 0);
  EXPECT_EQ(GetDrawTarget(), DRAW_TARGET_BACK);
  // The cached render target matches the back buffer, so the blue fill below reaches the presented
  // frame.
  EXPECT_EQ(g_DeviceRoom.states.render_target, g_DeviceRoom.device.back_buffer);
  ASSERT_EQ(DrawColorRect(0, 0, 64, 48, PackScreenColor(0, 0, 255), 1), 0);
  ASSERT_EQ(PresentScreen(), 0);
  EXPECT_EQ(LastFrame().At(5, 5), 0x0000FFu);
}

}  // namespace
}  // namespace tervalo::testing

namespace tervalo::testing {
namespace {

TEST_F(DeviceStatesTest, CallerBlendInfoWithGraphicHandlesBindsTheirTextures) {
  ASSERT_NO_FATAL_FAILURE(StartDevice());
  int graph = CreateBlankGraph(8, 8, 0);
  BlendInfoRecord info{};
  info.alpha_func = D3DCMP_ALWAYS;
  info.texture_factor = 0xFF102030u;
  // -1 for the blend factors and the blend op appears to leave those states unset.
  info.source_blend = info.destination_blend = info.blend_op = -1;
  info.stage_count = 1;
  // A caller's stage names a graphic handle, which must be turned into that graphic's device
  // texture before it is bound.
  info.stages[0] = TextureStageRecord{graph, 0, -1, -1, -1, D3DTOP_SELECTARG2, -1, -1, D3DTOP_SELECTARG1};
  info.stages[1] = TextureStageRecord{0, -1, -1, -1, -1, D3DTOP_DISABLE, -1, -1, D3DTOP_DISABLE};
  EXPECT_EQ(ApplyBlendInfo(&info, 0, 1), 0);
  EXPECT_EQ(g_DeviceRoom.states.stages[0].texture,
            reinterpret_cast<intptr_t>(static_cast<IDirect3DBaseTexture9*>(GetGraphDeviceTexture(graph))));
  EXPECT_EQ(g_DeviceRoom.states.texture_factor, 0xFF102030u);
  EXPECT_EQ(g_DeviceRoom.states.pixel_constants[5][2], static_cast<float>(0x10) / 255.0f);  // red into z
  EXPECT_EQ(g_DeviceRoom.states.blend_dirty, 1);  // the next draw sends the engine's own states again
  EXPECT_EQ(DeleteUserShader(graph), -1);         // a graphic handle is no shader
}

}  // namespace
}  // namespace tervalo::testing
