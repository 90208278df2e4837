// gl_stage_program.cpp -- writes the GLSL for a draw's texture stages and caches the linked programs.
#include "platform/d3d9/gl_stage_program.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/d3d9/d3d9_internal.h"
#include "platform/d3d9/gl_resources.h"

namespace tervalo::platform::d3d9 {

namespace {

// The text is built in a 512-byte buffer, so vsnprintf cuts off anything longer. The attribute
// lets the compiler check the arguments against the format string.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof(text), format, arguments);
  va_end(arguments);
  return text;
}

// One argument of stage `i` as a vec4 expression.
std::string Argument(uint8_t argument, int stage) {
  // The select bits pick the source register, and any source not listed reads as white. Replicate
  // is applied before complement, so TEXTURE with both flags on stage 0 gives "(vec4(1.0) -
  // (tex0).aaaa)".
  std::string value;
  switch (argument & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: value = "diffuse"; break;
    case D3DTA_CURRENT: value = "current"; break;
    case D3DTA_TEXTURE: value = Format("tex%d", stage); break;
    case D3DTA_TFACTOR: value = "u_texture_factor"; break;
    case D3DTA_SPECULAR: value = "specular"; break;
    case D3DTA_TEMP: value = "temp"; break;
    default: value = "vec4(1.0)"; break;
  }
  if ((argument & D3DTA_ALPHAREPLICATE) != 0) value = "(" + value + ").aaaa";
  if ((argument & D3DTA_COMPLEMENT) != 0) value = "(vec4(1.0) - " + value + ")";
  return value;
}

// The operation on the two (three) arguments; `part` selects the channels (".rgb" or ".a").
std::string Operation(uint8_t op, const std::string& a0, const std::string& a1, const std::string& a2, int stage,
                      const char* part) {
  // Each argument is put in parentheses before the channel part is taken. This makes the swizzle
  // apply to a whole complemented or replicated expression.
  auto p = [part](const std::string& v) { return "(" + v + ")" + part; };
  // Names the texel fetched for this same stage, which the fragment text declares before the
  // stage's operation is written.
  std::string tex = Format("tex%d", stage);
  switch (op) {
    case D3DTOP_SELECTARG1: return p(a1);
    case D3DTOP_SELECTARG2: return p(a2);
    case D3DTOP_MODULATE: return p(a1) + " * " + p(a2);
    case D3DTOP_MODULATE2X: return "2.0 * " + p(a1) + " * " + p(a2);
    case D3DTOP_MODULATE4X: return "4.0 * " + p(a1) + " * " + p(a2);
    case D3DTOP_ADD: return p(a1) + " + " + p(a2);
    case D3DTOP_ADDSIGNED: return p(a1) + " + " + p(a2) + " - 0.5";
    case D3DTOP_ADDSIGNED2X: return "2.0 * (" + p(a1) + " + " + p(a2) + " - 0.5)";
    case D3DTOP_SUBTRACT: return p(a1) + " - " + p(a2);
    case D3DTOP_ADDSMOOTH: return p(a1) + " + " + p(a2) + " - " + p(a1) + " * " + p(a2);
    case D3DTOP_BLENDDIFFUSEALPHA: return "mix(" + p(a2) + ", " + p(a1) + ", diffuse.a)";
    case D3DTOP_BLENDTEXTUREALPHA: return "mix(" + p(a2) + ", " + p(a1) + ", " + tex + ".a)";
    case D3DTOP_BLENDFACTORALPHA: return "mix(" + p(a2) + ", " + p(a1) + ", u_texture_factor.a)";
    case D3DTOP_BLENDTEXTUREALPHAPM: return p(a1) + " + " + p(a2) + " * (1.0 - " + tex + ".a)";
    case D3DTOP_BLENDCURRENTALPHA: return "mix(" + p(a2) + ", " + p(a1) + ", current.a)";
    case D3DTOP_DOTPRODUCT3:
      // The dot product goes into all four channels, and the part is taken from that vec4. The
      // colour and alpha halves therefore get the same clamped value, while the arguments
      // themselves are always read as .rgb.
      return Format("vec4(clamp(4.0 * dot((%s).rgb - 0.5, (%s).rgb - 0.5), 0.0, 1.0))%s", a1.c_str(), a2.c_str(), part);
    // Only MULTIPLYADD and LERP read the third argument. For LERP, a0 is the weight: a1 where a0
    // is 1, a2 where a0 is 0.
    case D3DTOP_MULTIPLYADD: return p(a0) + " + " + p(a1) + " * " + p(a2);
    case D3DTOP_LERP: return "mix(" + p(a2) + ", " + p(a1) + ", " + p(a0) + ")";
    // Any operation not listed behaves as SELECTARG1.
    default: return p(a1);
  }
}

// Colour arguments count whatever the colour operation is. Alpha arguments count only when the
// alpha operation is enabled. The texture-alpha blend operations need tex even when no argument
// reads the texture.
bool UsesTexture(const StageKey& stage) {
  auto reads = [](uint8_t argument) { return (argument & D3DTA_SELECTMASK) == D3DTA_TEXTURE; };
  bool alpha_on = stage.alpha_op != D3DTOP_DISABLE;
  return reads(stage.color_arg1) || reads(stage.color_arg2) || reads(stage.color_arg0) ||
         (alpha_on && (reads(stage.alpha_arg1) || reads(stage.alpha_arg2) || reads(stage.alpha_arg0))) ||
         stage.color_op == D3DTOP_BLENDTEXTUREALPHA || stage.color_op == D3DTOP_BLENDTEXTUREALPHAPM ||
         stage.alpha_op == D3DTOP_BLENDTEXTUREALPHA || stage.alpha_op == D3DTOP_BLENDTEXTUREALPHAPM;
}

// The default case covers ALWAYS and any unknown value, and it yields true, so nothing is
// discarded.
const char* Comparison(uint8_t func) {
  switch (func) {
    case D3DCMP_NEVER: return "false";
    case D3DCMP_LESS: return "a8 < u_alpha_ref";
    case D3DCMP_EQUAL: return "a8 == u_alpha_ref";
    case D3DCMP_LESSEQUAL: return "a8 <= u_alpha_ref";
    case D3DCMP_GREATER: return "a8 > u_alpha_ref";
    case D3DCMP_NOTEQUAL: return "a8 != u_alpha_ref";
    case D3DCMP_GREATEREQUAL: return "a8 >= u_alpha_ref";
    default: return "true";
  }
}

GLuint Link(const ProgramKey& key) {
  return LinkGlsl(VertexProgramText(key).c_str(), FragmentProgramText(key).c_str());
}

}  // namespace

// Texture coordinate set i is read from attribute location 4 + i, after position (0), diffuse (2)
// and specular (3).
std::string VertexProgramText(const ProgramKey& key) {
  // Flat shading puts the qualifier on both the vertex output and the matching fragment input, so
  // the two stages link.
  const char* interpolation = key.flat != 0 ? "flat " : "";
  std::string text =
      "#version 330 core\n"
      "layout(location = 0) in vec4 a_position;\n"
      "layout(location = 2) in vec4 a_diffuse;\n"
      "layout(location = 3) in vec4 a_specular;\n"
      "uniform vec2 u_target_size;\n"
      "uniform mat4 u_transform;\n"
      "uniform vec4 u_viewport;\n"
      "uniform vec2 u_depth_range;\n";
  text += Format("%sout vec4 v_diffuse;\n%sout vec4 v_specular;\n", interpolation, interpolation);
  for (int i = 0; i < key.texcoord_sets; ++i) {
    text += Format("layout(location = %d) in vec4 a_texcoord%d;\nout vec4 v_texcoord%d;\n", 4 + i, i, i);
  }
  text += "void main() {\n";
  // The clip position is multiplied by w, so the divide by w gives back the pixel position while
  // interpolation stays perspective-correct. For example, x = 319.5 on a 640-wide target maps to
  // (320 / 640) * 2 - 1 = 0.
  if (key.pretransformed != 0) {
    // Target pixels, pixel centres on integers (hence + 0.5); rhw gives perspective-correct texturing.
    text +=
        "  float w = a_position.w != 0.0 ? 1.0 / a_position.w : 1.0;\n"
        "  vec2 p = (a_position.xy + 0.5) / u_target_size * 2.0 - 1.0;\n"
        "  gl_Position = vec4(p * w, (a_position.z * 2.0 - 1.0) * w, w);\n";
  } else {
    // World-view-projection, then the viewport as Direct3D places it, in homogeneous form.
    text +=
        "  vec4 c = u_transform * vec4(a_position.xyz, 1.0);\n"
        "  float x = (u_viewport.x + 0.5) * c.w + (c.w + c.x) * u_viewport.z * 0.5;\n"
        "  float y = (u_viewport.y + 0.5) * c.w + (c.w - c.y) * u_viewport.w * 0.5;\n"
        "  float z = u_depth_range.x * c.w + c.z * (u_depth_range.y - u_depth_range.x);\n"
        "  gl_Position = vec4(x / u_target_size.x * 2.0 - c.w, y / u_target_size.y * 2.0 - c.w, 2.0 * z - c.w, c.w);\n";
  }
  // A vertex without diffuse reads white and one without specular reads black. This leaves stage
  // results and the specular add unchanged.
  text += key.has_diffuse != 0 ? "  v_diffuse = a_diffuse;\n" : "  v_diffuse = vec4(1.0);\n";
  text += key.has_specular != 0 ? "  v_specular = a_specular;\n" : "  v_specular = vec4(0.0);\n";
  for (int i = 0; i < key.texcoord_sets; ++i) text += Format("  v_texcoord%d = a_texcoord%d;\n", i, i);
  text += "}\n";
  return text;
}

// A sampler uniform is declared only for stages with a flat or volume texture. Stage i uses
// u_sampler{i}, which Get binds to texture unit i.
std::string FragmentProgramText(const ProgramKey& key) {
  const char* interpolation = key.flat != 0 ? "flat " : "";
  std::string text = "#version 330 core\n";
  text += Format("%sin vec4 v_diffuse;\n%sin vec4 v_specular;\n", interpolation, interpolation);
  for (int i = 0; i < key.texcoord_sets; ++i) text += Format("in vec4 v_texcoord%d;\n", i);
  for (int i = 0; i < key.stage_count; ++i) {
    if (key.stages[i].texture == StageTexture::Flat) text += Format("uniform sampler2D u_sampler%d;\n", i);
    if (key.stages[i].texture == StageTexture::Volume) text += Format("uniform sampler3D u_sampler%d;\n", i);
  }
  text +=
      "uniform vec4 u_texture_factor;\n"
      "uniform float u_alpha_ref;\n"
      "out vec4 o_color;\n"
      "void main() {\n"
      "  vec4 diffuse = v_diffuse;\n"
      "  vec4 specular = v_specular;\n"
      "  vec4 current = diffuse;\n"
      "  vec4 temp = vec4(0.0);\n";
  // Each stage's result is clamped to [0, 1] and then written to temp or to current. The next
  // stage reads whichever register its arguments name.
  for (int i = 0; i < key.stage_count; ++i) {
    const StageKey& stage = key.stages[i];
    // A texture coordinate index past the vertex's sets reads (0, 0).
    std::string coords = stage.coord_index < key.texcoord_sets ? Format("v_texcoord%d", stage.coord_index)
                                                               : std::string("vec4(0.0)");
    // A texture is fetched only when the stage reads it. Otherwise tex stays white, and the
    // sampler, if declared, is left unread.
    if (UsesTexture(stage)) {
      switch (stage.texture) {
        case StageTexture::Flat: text += Format("  vec4 tex%d = texture(u_sampler%d, %s.xy);\n", i, i, coords.c_str()); break;
        case StageTexture::Volume: text += Format("  vec4 tex%d = texture(u_sampler%d, %s.xyz);\n", i, i, coords.c_str()); break;
        // A stage without a texture reads opaque white, so untextured draws keep their vertex colour.
        default: text += Format("  vec4 tex%d = vec4(1.0);\n", i); break;
      }
    } else {
      text += Format("  vec4 tex%d = vec4(1.0);\n", i);
    }
    std::string c0 = Argument(stage.color_arg0, i), c1 = Argument(stage.color_arg1, i), c2 = Argument(stage.color_arg2, i);
    std::string a0 = Argument(stage.alpha_arg0, i), a1 = Argument(stage.alpha_arg1, i), a2 = Argument(stage.alpha_arg2, i);
    std::string color = Operation(stage.color_op, c0, c1, c2, i, ".rgb");
    // A disabled alpha operation under an enabled colour one passes the current alpha on.
    std::string alpha = stage.alpha_op == D3DTOP_DISABLE ? "current.a" : Operation(stage.alpha_op, a0, a1, a2, i, ".a");
    text += Format("  %s = clamp(vec4(%s, %s), 0.0, 1.0);\n", stage.result_temp != 0 ? "temp" : "current",
                   color.c_str(), alpha.c_str());
  }
  // Specular is added after every stage and before the alpha test, and only to rgb, so it never
  // changes the tested alpha.
  if (key.add_specular != 0) text += "  current.rgb = clamp(current.rgb + specular.rgb, 0.0, 1.0);\n";
  // An alpha_func of 0 writes no test. The alpha is rounded to 8 bits first: 0.5 gives floor(127.5
  // + 0.5) = 128, which is then compared with u_alpha_ref.
  if (key.alpha_func != 0) {
    // The test compares 8-bit alpha, as the target stores it.
    text += Format("  float a8 = floor(current.a * 255.0 + 0.5);\n  if (!(%s)) discard;\n", Comparison(key.alpha_func));
  }
  text += "  o_color = current;\n}\n";
  return text;
}

StageProgramCache::~StageProgramCache() { DeleteAll(); }

// Programs are deleted through the gl table, and the map is emptied so that later calls to Get
// link anew.
void StageProgramCache::DeleteAll() {
  for (auto& entry : programs_) {
    if (entry.second.program != 0) gl.DeleteProgram(entry.second.program);
  }
  programs_.clear();
}

const StageProgram* StageProgramCache::Get(const ProgramKey& key) {
  // The key's raw bytes are the map key, so two keys match only when every byte of the struct
  // matches.
  std::string bytes(reinterpret_cast<const char*>(&key), sizeof(key));
  auto found = programs_.find(bytes);
  // A cached failed link returns nullptr at once instead of linking again.
  if (found != programs_.end()) return found->second.program != 0 ? &found->second : nullptr;
  // Counts every link attempt, including the ones that fail.
  ++Counts().programs_built;
  StageProgram program;
  program.program = Link(key);
  if (program.program != 0) {
    // Uniform1i sets values on the current program, so the new program is bound first. It stays
    // bound after Get returns.
    gl.UseProgram(program.program);
    program.target_size = gl.GetUniformLocation(program.program, "u_target_size");
    program.transform = gl.GetUniformLocation(program.program, "u_transform");
    program.viewport = gl.GetUniformLocation(program.program, "u_viewport");
    program.depth_range = gl.GetUniformLocation(program.program, "u_depth_range");
    program.texture_factor = gl.GetUniformLocation(program.program, "u_texture_factor");
    program.alpha_ref = gl.GetUniformLocation(program.program, "u_alpha_ref");
    // Units 0 to 7 are tried. A sampler the text never declared has location -1 and is skipped.
    for (int i = 0; i < 8; ++i) {
      GLint sampler = gl.GetUniformLocation(program.program, Format("u_sampler%d", i).c_str());
      if (sampler >= 0) gl.Uniform1i(sampler, i);
    }
  }
  // A refused program is remembered too, so that the log gets one line per key, not one per draw.
  auto& stored = programs_[bytes] = program;
  // The returned pointer is to the map's stored copy, not to the local program.
  return stored.program != 0 ? &stored : nullptr;
}

}  // namespace tervalo::platform::d3d9
