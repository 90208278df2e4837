// main.cpp -- the shaderpack command: writes the built-in shader pack as a C++ source to link into programs.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/graphics/device/shader_pack_writer.h"
#include "engine/graphics/device/shaders.h"
#include "tools/shaderpack/programs.h"

namespace {

// Builds a shader pack file from the two test programs and turns it into an image with
// BuildShaderPackImage. The image is written as a C++ source whose BuiltInShaderPackImage returns
// the bytes and their count. The bytes are written in decimal, 24 per line. A failed build step
// prints its error message, a failed open or close prints the output path, and both exit with 1.
bool WriteSource(const char* path, const std::vector<uint8_t>& image) {
  FILE* out = std::fopen(path, "w");
  if (out == nullptr) return false;
  std::fprintf(out,
               "// shader_pack_image.cpp -- written by tools/shaderpack at build time: the built-in shader pack.\n"
               "#include \"engine/graphics/device/shaders.h\"\n\n"
               "namespace {\nconst uint8_t kImage[] = {");
  for (size_t i = 0; i < image.size(); ++i) std::fprintf(out, "%s%u,", i % 24 == 0 ? "\n" : "", image[i]);
  std::fprintf(out,
               "\n};\n}  // namespace\n\n"
               "const uint8_t* tervalo::BuiltInShaderPackImage(int* size) {\n"
               "  *size = static_cast<int>(sizeof(kImage));\n  return kImage;\n}\n");
  return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: shaderpack OUTPUT.cpp  (writes the built-in shader pack as a C++ source)\n");
    return 2;
  }
  // Each entry pairs a number and a shader variant with its GLSL text.
  std::vector<tervalo::ShaderPackProgram> programs = {
      {0, tervalo::SHADER_TEST_VERTEX_VARIANT, shaderpack::kTestVertexProgram},
      {1, tervalo::SHADER_TEST_PIXEL_VARIANT, shaderpack::kTestPixelProgram},
  };
  std::vector<uint8_t> file;
  std::vector<uint8_t> image;
  std::string error;
  // The pack file must be built before its image, and both steps share one error string.
  if (!tervalo::BuildShaderPackFile(programs, &file, &error) || !tervalo::BuildShaderPackImage(file, &image, &error)) {
    std::fprintf(stderr, "shaderpack: %s\n", error.c_str());
    return 1;
  }
  if (!WriteSource(argv[1], image)) {
    std::fprintf(stderr, "shaderpack: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
