// shader_pack_writer.h -- builds the image of a shader pack: the tool that makes the built-in pack and
// tests that make broken ones use it.
#pragma once

// A tool-side piece: it builds whole images in ordinary heap containers, not engine records.

#include <cstdint>
#include <string>
#include <vector>

namespace tervalo {

struct ShaderPackProgram {
  int pixel;    // 0: vertex variant, 1: pixel variant
  int variant;
  std::string code;  // GLSL text; the pack stores it with its closing NUL
};

// The pack file: the size tables and the code, vertex variants first, each in variant order.
bool BuildShaderPackFile(const std::vector<ShaderPackProgram>& programs, std::vector<uint8_t>* file,
                         std::string* error);
// The image linked into a program: the pack file in a KRA archive, and the archive packed as one block.
bool BuildShaderPackImage(const std::vector<uint8_t>& pack_file, std::vector<uint8_t>* image, std::string* error);

}  // namespace tervalo
