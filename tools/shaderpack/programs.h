// programs.h -- the GLSL programs of the built-in shader pack.
#pragma once

namespace shaderpack {

extern const char kTestVertexProgram[];
extern const char kTestPixelProgram[];

}  // namespace shaderpack
