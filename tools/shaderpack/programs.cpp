// programs.cpp -- the GLSL programs of the built-in shader pack.
#include "tools/shaderpack/programs.h"

namespace shaderpack {

// The vertex program the engine creates to prove the device takes programs: positions through the view
// (c6-c9) and projection (c2-c5) rows, the vertex colour lit by the ambient term (c1).
const char kTestVertexProgram[] = R"(#version 330 core
uniform vec4 c[256];
layout(location = 0) in vec3 in_position;
layout(location = 3) in vec4 in_color0;
out vec4 v_color;
void main() {
  vec4 p = vec4(in_position, 1.0);
  vec4 view = vec4(dot(p, c[6]), dot(p, c[7]), dot(p, c[8]), dot(p, c[9]));
  gl_Position = vec4(dot(view, c[2]), dot(view, c[3]), dot(view, c[4]), dot(view, c[5]));
  v_color = clamp(in_color0 + c[1] * c[0].y, 0.0, 1.0);
}
)";

// Its pixel partner: the colour modulated by the material diffuse (c2) and the texture factor (c5).
const char kTestPixelProgram[] = R"(#version 330 core
uniform vec4 c[32];
in vec4 v_color;
out vec4 out_color;
void main() {
  out_color = v_color * c[2] * c[5];
}
)";

}  // namespace shaderpack
