// renderer_choice.h -- the one decision, made before the main window exists, of whether the hardware renderer is wanted.
#pragma once

namespace tervalo {

// What the decision reads; gathered by ChooseRenderer, passed in whole so the rules can be tested alone.
struct RendererChoiceInputs {
  int software_only;          // SetHardwareRenderingFlag(0) was called
  const char* renderer_env;   // TERVALO_RENDERER, null when unset
  bool headless;              // the headless platform backend runs
  bool render_node_present;   // a DRM render node (/dev/dri/renderD*) exists
};

// True when the hardware renderer is wanted (see renderer_choice.cpp for the rules).
bool WantsHardwareRenderer(const RendererChoiceInputs& inputs);

// Gathers the inputs, decides, records the answer in the graphics state and tells the window layer whether
// windows are made for OpenGL. Called by start-up before the main window is made.
bool ChooseRenderer();

// Whether a device made counts as hardware: one whose OpenGL draws in software does not, unless
// TERVALO_RENDERER=hardware asked for the device anyway.
bool AcceptsDevice(bool software_rendered);

// The last decision (false before the first).
bool IsHardwareRendererWanted();

}  // namespace tervalo
