// draw_settings_test.cpp -- setters of the draw settings, the draw target and screen colours.
#include <cmath>

#include "engine/graphics/draw_target.h"
#include "engine/graphics/graph_record.h"
#include "engine/graphics/screen_info.h"
#include "tests/graphics/graphics_fixture.h"

namespace tervalo::testing {
namespace {

using DrawSettingsTest = GraphicsTest;

// The reset state that the fixture leaves: no blending with parameter 0, a white tint in the low
// 24 bits, nearest filtering, no blend graph (-1) and a fog colour with every bit set; detaching
// with -1 still succeeds, and new graphics start with the alpha test on.
TEST_F(DrawSettingsTest, ResetValues) {
  int parameter = -1;
  EXPECT_EQ(GetBlendMode(&parameter), BLEND_MODE_NONE);
  EXPECT_EQ(parameter, 0);
  EXPECT_EQ(GetDrawTint() & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(GetTextureFilterMode(), FILTER_MODE_NEAREST);
  EXPECT_EQ(g_DrawState.blend_graph, -1);
  EXPECT_EQ(g_DrawState.fog_color, 0xFFFFFFFFu);
  EXPECT_EQ(AttachBlendGraph(-1, 0, 0), 0);
  EXPECT_EQ(GetNewGraphAlphaTestFlag(), 1);
}

// A parameter of 300 is clamped to 255. Modes 13 and -1 are refused with -1 and keep the previous
// mode and parameter, mode 12 is still accepted, and a parameter of -5 clamps to 0.
TEST_F(DrawSettingsTest, BlendModeClampsAndRefusesUnknownModes) {
  EXPECT_EQ(ChangeBlendMode(BLEND_MODE_ALPHA, 300), 0);
  int parameter = 0;
  EXPECT_EQ(GetBlendMode(&parameter), BLEND_MODE_ALPHA);
  EXPECT_EQ(parameter, 255);
  EXPECT_EQ(ChangeBlendMode(13, 10), -1);
  EXPECT_EQ(ChangeBlendMode(-1, 10), -1);
  EXPECT_EQ(GetBlendMode(&parameter), BLEND_MODE_ALPHA);
  EXPECT_EQ(parameter, 255);
  EXPECT_EQ(ChangeBlendMode(12, -5), 0);
  EXPECT_EQ(GetBlendMode(&parameter), 12);
  EXPECT_EQ(parameter, 0);
}

// Each channel is clamped to 0..255 on its own: -20 becomes 0x00, 128 stays 0x80 and 999 becomes
// 0xFF, giving 0x000080FF. The packed setter drops the top byte (0xAB), and a white fog colour
// reads back with its top byte set as well.
TEST_F(DrawSettingsTest, TintClampsEachChannel) {
  EXPECT_EQ(SetDrawTint(-20, 128, 999), 0);
  EXPECT_EQ(GetDrawTint(), 0x000080FFu);
  SetDrawTintPacked(0xAB123456u);
  EXPECT_EQ(GetDrawTint(), 0x00123456u);
  EXPECT_EQ(SetFogColor(255, 255, 255), 0);
  EXPECT_EQ(g_DrawState.fog_color, 0xFFFFFFFFu);
}

// The first case swaps reversed corners, the second clamps to the screen, and the third has zero
// width, so the call still returns 0 but marks the area empty; draw_area_f[2] follows the clipped
// right edge as a float.
TEST_F(DrawSettingsTest, ClipRectOrdersAndClamps) {
  struct Case {
    int x1, y1, x2, y2;
    RECT expected;
    int empty;
  } cases[] = {
      {40, 30, 20, 10, {20, 10, 40, 30}, 0},
      {-5, -5, 600, 400, {0, 0, kScreenWidth, kScreenHeight}, 0},
      {10, 10, 10, 200, {10, 10, 10, kScreenHeight}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SetDrawClipRect(c.x1, c.y1, c.x2, c.y2), 0);
    RECT r;
    GetDrawClipRect(&r);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
    EXPECT_EQ(g_DrawState.empty_area, c.empty);
    EXPECT_EQ(g_DrawState.draw_area_f[2], static_cast<float>(c.expected.right));
  }
}

// The clip area survives a change of target only when the new target has the screen's size;
// otherwise it becomes the whole graphic, as the 16 x 8 case shows.
TEST_F(DrawSettingsTest, TargetsKeepTheAreaOnlyAtTheSameSize) {
  ASSERT_EQ(SetNewGraphDrawableFlag(0), 0);
  int same = CreateBlankGraph(kScreenWidth, kScreenHeight, 0);
  int small = CreateBlankGraph(16, 8, 0);
  ASSERT_GE(same, 0);
  ASSERT_EQ(SetDrawClipRect(1, 2, 30, 40), 0);
  ASSERT_EQ(SelectDrawTarget(same), 0) << "software graphics can always be drawn into";
  RECT r;
  GetDrawClipRect(&r);
  EXPECT_EQ(r.right, 30);
  ASSERT_EQ(SelectDrawTarget(small), 0);
  GetDrawClipRect(&r);
  EXPECT_EQ(r.right, 16);
  EXPECT_EQ(r.bottom, 8);
  // Refused handles leave the previous target selected.
  EXPECT_EQ(SelectDrawTarget(-6), -1);
  EXPECT_EQ(SelectDrawTarget(same + 1), -1);
  EXPECT_EQ(GetDrawTarget(), small);
  // Selecting the back screen resets the clip to the whole screen.
  ASSERT_EQ(SelectDrawTarget(-3), 0) << "-3 draws to the back screen";
  GetDrawClipRect(&r);
  EXPECT_EQ(r.right, kScreenWidth);
  EXPECT_EQ(r.bottom, kScreenHeight);
  int w = 0;
  int h = 0;
  // An unknown handle is refused by the size query.
  EXPECT_EQ(GetGraphOrScreenSize(12345, &w, &h), -1);
  // -3 and -5 are targets, not sizes: the size query refuses them, and while one is the target a new draw
  // area is only remembered as requested.
  for (int target : {-3, -5}) {
    SCOPED_TRACE(target);
    ASSERT_EQ(SelectDrawTarget(target), 0);
    w = h = 77;
    EXPECT_EQ(GetGraphOrScreenSize(target, &w, &h), -1);
    EXPECT_EQ(w, 77);
    EXPECT_EQ(h, 77);
    // The call fails, yet the requested area is stored while the visible clip stays the full
    // screen.
    EXPECT_EQ(SetDrawClipRect(3, 4, 10, 10), -1);
    GetDrawClipRect(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, kScreenWidth);
    EXPECT_EQ(r.bottom, kScreenHeight);
    EXPECT_EQ(g_GraphicsState.requested_draw_area.left, 3);
    EXPECT_EQ(g_GraphicsState.requested_draw_area.bottom, 10);
  }
  // Both screen targets report the screen's size.
  for (int target : {DRAW_TARGET_BACK, DRAW_TARGET_FRONT}) {
    w = h = 0;
    EXPECT_EQ(GetGraphOrScreenSize(target, &w, &h), 0);
    EXPECT_EQ(w, kScreenWidth);
    EXPECT_EQ(h, kScreenHeight);
  }

  // Drawing into a graphic changes the graphic, not the screen.
  ASSERT_EQ(SelectDrawTarget(small), 0);
  // The green fill goes into the 16 x 8 graphic only; the back screen at (0, 0) stays cleared.
  ASSERT_EQ(DrawFilledRect(0, 0, 16, 8, PackScreenColor(0, 255, 0)), 0);
  ASSERT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), 0);
  EXPECT_EQ(ScreenPixel(0, 0), 0);
  ASSERT_EQ(BlitGraph(2, 2, small, 0), 0);
  // 0x07E0 is full green in 5-6-5. The 16 x 8 blit at (2, 2) covers (2..17, 2..9), so (17, 9) is
  // inside and (18, 10) is not.
  EXPECT_EQ(ScreenPixel(2, 2), 0x07E0);
  EXPECT_EQ(ScreenPixel(17, 9), 0x07E0);
  EXPECT_EQ(ScreenPixel(18, 10), 0);
}

// Releasing the graphic that is the current target switches to the back screen, so the next fill
// lands on the screen.
TEST_F(DrawSettingsTest, ReleasingTheTargetGraphicFallsBackToTheBackScreen) {
  int graph = CreateBlankGraph(8, 8, 0);
  ASSERT_EQ(SelectDrawTarget(graph), 0);
  ASSERT_EQ(ReleaseGraph(graph, 0), 0);
  EXPECT_EQ(GetDrawTarget(), DRAW_TARGET_BACK);
  ASSERT_EQ(DrawFilledRect(0, 0, 2, 2, 0xFFFF), 0);
  EXPECT_EQ(ScreenPixel(1, 1), 0xFFFF);
}

TEST_F(DrawSettingsTest, CameraOfTheTargetShowsZZeroAtPixelScale) {
  // d = (48 / 2) / tan 30 degrees; a point at z = 0 lands at pixel scale, with world y pointing up.
  float d = 24.0f / 0.57735026f;
  Vector3F point{10.0f, 7.0f, 0.0f};
  Vector3F out;
  Matrix4F view_projection;
  MatMultiply(&view_projection, &g_DrawState.view, &g_DrawState.projection);
  // Row-vector transform of (x, y, 0, 1): the z row is left out because z is 0, and w comes from
  // the fourth column for the perspective divide.
  float x = point.x * view_projection.m[0][0] + point.y * view_projection.m[1][0] + view_projection.m[3][0];
  float y = point.x * view_projection.m[0][1] + point.y * view_projection.m[1][1] + view_projection.m[3][1];
  float w = point.x * view_projection.m[0][3] + point.y * view_projection.m[1][3] + view_projection.m[3][3];
  Vector3F clip{x / w, y / w, 0.0f};
  // The viewport turns clip space into pixels and flips y, which is why 7 up becomes kScreenHeight
  // - 7.
  TransformPoint3F(&out, &clip, &g_DrawState.screen_viewport);
  EXPECT_NEAR(out.x, 10.0f, 1e-3f);
  EXPECT_NEAR(out.y, kScreenHeight - 7.0f, 1e-3f);
  // The camera sits d = 24 / 0.57735 ≈ 41.57 away, which is the view's z translation.
  EXPECT_NEAR(g_DrawState.view.m[3][2], d, 1e-3f);
}

TEST_F(DrawSettingsTest, ScreenColoursPackAndUnpack) {
  // 255 gives 31 red, so 31 << 11 = 0xF800, and 128 >> 2 gives 32 green, so 32 << 5 = 0x400;
  // together they make 0xFC00.
  EXPECT_EQ(PackScreenColor(255, 128, 0), 0xFC00u);
  int r = 0;
  int g = 0;
  int b = 0;
  UnpackScreenColor(0xFC00, &r, &g, &b);
  EXPECT_EQ(r, 255);
  // Green 32 widens back as 32 x 255 / 63 = 129 in integer arithmetic, not 128.
  EXPECT_EQ(g, 32 * 255 / 63);
  EXPECT_EQ(b, 0);
  EXPECT_EQ(SetImageColorKey(255, 0, 255), 0);
  // The colour key is stored as 0x00RRGGBB.
  EXPECT_EQ(g_DrawState.transparent_color, 0x00FF00FFu);
}

TEST_F(DrawSettingsTest, ClearUsesTheBackgroundColourAndARectangle) {
  ASSERT_EQ(DrawFilledRect(0, 0, kScreenWidth, kScreenHeight, 0xFFFF), 0);
  RECT part{2, 3, 4, 5};
  // The rectangle's right and bottom edges are exclusive: (2, 3) is cleared and (4, 3) keeps its
  // white.
  ASSERT_EQ(ClearDrawTarget(&part), 0);
  EXPECT_EQ(ScreenPixel(2, 3), 0);
  EXPECT_EQ(ScreenPixel(4, 3), 0xFFFF);
  RECT negative{-1, 0, 3, 3};
  ASSERT_EQ(ClearDrawTarget(&negative), 0);
  EXPECT_EQ(ScreenPixel(63, 47), 0) << "a negative left clears everything";
}

// Before start-up, drawing, target selection, presenting and graph creation all return -1, while
// releasing all graphs returns 0 and leaves the live count at 0.
TEST(DrawingBeforeStartUpTest, EveryDrawRefuses) {
  EXPECT_EQ(BlitGraph(0, 0, 0x08000000, 0), -1);
  EXPECT_EQ(DrawFilledRect(0, 0, 10, 10, 0), -1);
  EXPECT_EQ(DrawOutlineRect(0, 0, 10, 10, 0), -1);
  EXPECT_EQ(BlitGraphStretched(0, 0, 10, 10, 0x08000000, 0), -1);
  EXPECT_EQ(SelectDrawTarget(DRAW_TARGET_BACK), -1);
  EXPECT_EQ(PresentScreen(), -1);
  EXPECT_EQ(ReleaseAllGraphs(0), 0);
  EXPECT_EQ(CreateBlankGraph(4, 4, 0), -1);
  EXPECT_EQ(g_GraphTable.live_count, 0);
}

// A depth of 24, a zero width and a negative height are refused; 512 x 384 at 16 bits is accepted
// and read back.
TEST(ScreenModeRequestTest, RefusesBadSizesAndDepths) {
  EXPECT_EQ(RequestScreenMode(512, 384, 24, 60), -1);
  EXPECT_EQ(RequestScreenMode(0, 384, 16, 60), -1);
  EXPECT_EQ(RequestScreenMode(512, -384, 16, 60), -1);
  EXPECT_EQ(RequestScreenMode(512, 384, 16, 60), 0);
  int w = 0;
  int h = 0;
  int bits = 0;
  GetScreenModeInfo(&w, &h, &bits);
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 384);
  EXPECT_EQ(bits, 16);
}

}  // namespace
}  // namespace tervalo::testing
