// gl_stage_program.h -- the texture stages, alpha test and shade mode of a draw as one GLSL program,
// made once per state key and cached.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/d3d9/gl_api.h"

namespace tervalo::platform::d3d9 {

enum class StageTexture : uint8_t { None = 0, Flat = 1, Volume = 2 };

struct StageKey {
  uint8_t color_op, color_arg0, color_arg1, color_arg2;
  uint8_t alpha_op, alpha_arg0, alpha_arg1, alpha_arg2;
  uint8_t result_temp, coord_index;
  StageTexture texture;
};

// Everything that changes the program's text; zero-filled before use so that it compares as bytes.
struct ProgramKey {
  uint8_t pretransformed;   // XYZRHW positions
  uint8_t has_diffuse, has_specular;
  uint8_t texcoord_sets;    // 0-8
  uint8_t flat;             // SHADEMODE FLAT
  uint8_t add_specular;     // SPECULARENABLE
  uint8_t alpha_func;       // 0: no alpha test, else the D3DCMP value
  uint8_t stage_count;      // stages before the first DISABLE colour operation
  StageKey stages[8];
};

struct StageProgram {
  GLuint program = 0;
  GLint target_size = -1, transform = -1, viewport = -1, depth_range = -1, texture_factor = -1, alpha_ref = -1;
};

class StageProgramCache {
 public:
  ~StageProgramCache();
  // The program for `key`, built on first use; null (with a log line) when the driver refuses it.
  const StageProgram* Get(const ProgramKey& key);
  // Deletes the programs (their context is current).
  void DeleteAll();
  // Forgets the programs without deleting them (their context is gone).
  void Abandon() { programs_.clear(); }

 private:
  std::map<std::string, StageProgram> programs_;
};

// The GLSL texts, exposed for the cache and for tests of the generator.
std::string VertexProgramText(const ProgramKey& key);
std::string FragmentProgramText(const ProgramKey& key);

}  // namespace tervalo::platform::d3d9
