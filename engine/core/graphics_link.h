// graphics_link.h -- the answers the frame needs from graphics that graphics does not give yet, each in one
// place: until it is connected, each answers what graphics answers once start-up has passed its steps.
#pragma once

namespace tervalo {

// graphics: HasGraphReloadCallback() is connected here (start-up installs the built-in reload).
inline int LinkHasGraphReloadCallback() { return 1; }

// graphics: GetDirectDrawObject() != nullptr is connected here.
inline int LinkHasDisplayObject() { return 0; }

}  // namespace tervalo
