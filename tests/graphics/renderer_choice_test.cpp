// renderer_choice_test.cpp -- which renderer is wanted for each combination of setting, environment and machine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/graphics/graphics_state.h"
#include "engine/graphics/graphics_system.h"
#include "engine/graphics/renderer_choice.h"
#include "platform/backend.h"
#include "platform/window/window.h"

namespace tervalo::testing {
namespace {

struct ChoiceCase {
  int software_only;
  const char* env;
  bool headless;
  bool render_node;
  bool hardware;
};

TEST(RendererChoiceTest, TableOfRules) {
  const ChoiceCase cases[] = {
      // The software-only setting wins over everything.
      {1, "hardware", false, true, false},
      {1, nullptr, false, true, false},
      {1, "hardware", true, false, false},
      // The environment is obeyed, also headless and without a render node.
      {0, "software", false, true, false},
      {0, "hardware", false, false, true},
      {0, "hardware", true, false, true},
      // By default: a real window with a render node wants hardware; without one, or headless, software.
      {0, nullptr, false, true, true},
      {0, nullptr, false, false, false},
      {0, nullptr, true, true, false},
      // An unknown value is the default.
      {0, "fast", false, true, true},
      {0, "fast", false, false, false},
      {0, "", true, true, false},
  };
  for (const ChoiceCase& c : cases) {
    RendererChoiceInputs inputs{c.software_only, c.env, c.headless, c.render_node};
    EXPECT_EQ(WantsHardwareRenderer(inputs), c.hardware)
        << "software_only " << c.software_only << " env " << (c.env != nullptr ? c.env : "(unset)") << " headless "
        << c.headless << " render node " << c.render_node;
  }
}

// The decision reaches the state record and the window layer (GL windows only for hardware).
TEST(RendererChoiceTest, ChoiceIsRecordedAndGivenToTheWindowLayer) {
  platform::SetBackend(platform::Backend::Headless);
  const char* env = std::getenv("TERVALO_RENDERER");
  const bool was_set = env != nullptr;
  const std::string saved = was_set ? env : "";
  unsetenv("TERVALO_RENDERER");
  EXPECT_FALSE(ChooseRenderer());
  EXPECT_FALSE(IsHardwareRendererWanted());
  EXPECT_FALSE(platform::AreOpenGlWindows());

  setenv("TERVALO_RENDERER", "hardware", 1);
  EXPECT_TRUE(ChooseRenderer());
  EXPECT_TRUE(IsHardwareRendererWanted());
  EXPECT_TRUE(platform::AreOpenGlWindows());

  ASSERT_EQ(SetHardwareRenderingFlag(0), 0);
  EXPECT_FALSE(ChooseRenderer());
  EXPECT_FALSE(platform::AreOpenGlWindows());
  EXPECT_EQ(g_GraphicsState.hardware_wanted, 0);

  ASSERT_EQ(SetHardwareRenderingFlag(1), 0);
  if (was_set) {
    setenv("TERVALO_RENDERER", saved.c_str(), 1);
  } else {
    unsetenv("TERVALO_RENDERER");
  }
  ChooseRenderer();
}

// A device drawing through a software OpenGL is no hardware unless the environment asked for the device.
TEST(RendererChoice, SoftwareOpenGlCountsOnlyWhenAskedFor) {
  struct Case {
    const char* env;
    bool software_rendered;
    bool accepted;
  };
  const Case cases[] = {{nullptr, false, true},   {nullptr, true, false},  {"hardware", true, true},
                        {"hardware", false, true}, {"software", true, false}, {"other", true, false}};
  const char* before = std::getenv("TERVALO_RENDERER");
  std::string saved = before != nullptr ? before : "";
  for (const Case& c : cases) {
    if (c.env != nullptr) {
      setenv("TERVALO_RENDERER", c.env, 1);
    } else {
      unsetenv("TERVALO_RENDERER");
    }
    EXPECT_EQ(AcceptsDevice(c.software_rendered), c.accepted) << (c.env != nullptr ? c.env : "unset");
  }
  if (before != nullptr) {
    setenv("TERVALO_RENDERER", saved.c_str(), 1);
  } else {
    unsetenv("TERVALO_RENDERER");
  }
}

}  // namespace
}  // namespace tervalo::testing
