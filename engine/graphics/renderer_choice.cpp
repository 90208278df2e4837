// renderer_choice.cpp -- decides between the hardware and the software renderer before the main window is made.
#include "engine/graphics/renderer_choice.h"

#include <cstdlib>
#include <cstring>
#include <glob.h>

#include "engine/graphics/graphics_state.h"
#include "platform/backend.h"
#include "platform/window/window.h"

namespace tervalo {

namespace {

bool RenderNodePresent() {
  glob_t found{};
  bool present = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return present;
}

}  // namespace

// The rules, in order:
// - SetHardwareRenderingFlag(0) means software, whatever else says.
// - TERVALO_RENDERER=software / =hardware is obeyed (tests ask for hardware on Mesa's llvmpipe through SDL's
//   offscreen driver).
// - Otherwise headless runs are software, and a real window wants hardware only where an accelerated OpenGL
//   can exist at all: a DRM render node is present. Without one (no GPU, CI, Xvfb) the answer is software and
//   no OpenGL library is ever loaded. With one, the device start still looks at the GL renderer: a software
//   OpenGL counts as no hardware and graphics fall back to software (the window stays a GL window then).
// Software mode presents through SDL's window framebuffer over X11 shared memory, never through OpenGL.
bool WantsHardwareRenderer(const RendererChoiceInputs& inputs) {
  if (inputs.software_only != 0) return false;
  if (inputs.renderer_env != nullptr) {
    if (std::strcmp(inputs.renderer_env, "software") == 0) return false;
    if (std::strcmp(inputs.renderer_env, "hardware") == 0) return true;
  }
  if (inputs.headless) return false;
  return inputs.render_node_present;
}

bool ChooseRenderer() {
  GraphicsState& s = g_GraphicsState;
  RendererChoiceInputs inputs{s.software_only, std::getenv("TERVALO_RENDERER"), platform::IsHeadless(), false};
  // The device node is looked at only when the answer depends on it.
  if (inputs.software_only == 0 && !inputs.headless) inputs.render_node_present = RenderNodePresent();
  s.hardware_wanted = WantsHardwareRenderer(inputs) ? 1 : 0;
  platform::SetOpenGlWindows(s.hardware_wanted != 0);
  return s.hardware_wanted != 0;
}

bool AcceptsDevice(bool software_rendered) {
  const char* env = std::getenv("TERVALO_RENDERER");
  if (env != nullptr && std::strcmp(env, "hardware") == 0) return true;
  return !software_rendered;
}

bool IsHardwareRendererWanted() { return g_GraphicsState.hardware_wanted != 0; }

}  // namespace tervalo
