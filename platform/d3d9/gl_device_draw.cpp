// gl_device_draw.cpp -- draws and clears: the device's states turned into OpenGL state and a stage program.
#include <algorithm>
#include <cstring>

#include "platform/d3d9/gl_device.h"

namespace tervalo::platform::d3d9 {

namespace {

// Byte offsets inside one vertex as the FVF lays it out. -1 marks an absent colour, and size is
// the smallest stride that holds a whole vertex.
struct VertexLayout {
  bool pretransformed = false;
  int position_size = 3;
  int diffuse = -1, specular = -1;
  int texcoord_sets = 0;
  int texcoord_offset[8] = {};
  int texcoord_size[8] = {};
  int size = 0;
};

// Walks the FVF in Direct3D order: position, normal, point size, diffuse, specular, then texture
// coordinates. XYZ | DIFFUSE | TEX1 with 2-float coordinates puts diffuse at 12 and coordinate set
// 0 at 16, for a size of 24; XYZRHW makes the position 16 bytes instead of 12.
bool ParseFvf(DWORD fvf, VertexLayout* layout) {
  DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == D3DFVF_XYZRHW) {
    layout->pretransformed = true;
    layout->position_size = 4;
  } else if (position != D3DFVF_XYZ) {
    return false;  // blend weights are not offered
  }
  int offset = layout->position_size * 4;
  // The layout has no field for the normal, so it is only stepped over and never reaches the
  // program.
  if ((fvf & D3DFVF_NORMAL) != 0) offset += 12;
  if ((fvf & 0x20) != 0) offset += 4;  // point size
  if ((fvf & D3DFVF_DIFFUSE) != 0) {
    layout->diffuse = offset;
    offset += 4;
  }
  if ((fvf & D3DFVF_SPECULAR) != 0) {
    layout->specular = offset;
    offset += 4;
  }
  layout->texcoord_sets = static_cast<int>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
  // The count field can hold up to 15, but only 8 coordinate sets fit the layout arrays and
  // attribute locations.
  if (layout->texcoord_sets > 8) return false;
  for (int i = 0; i < layout->texcoord_sets; ++i) {
    static constexpr int kSizes[4] = {2, 3, 4, 1};
    layout->texcoord_offset[i] = offset;
    // Each coordinate set has a 2-bit size code at bit 16 + 2i: code 0 means 2 floats, 1 means 3,
    // 2 means 4 and 3 means 1.
    layout->texcoord_size[i] = kSizes[(fvf >> (16 + 2 * i)) & 3];
    offset += layout->texcoord_size[i] * 4;
  }
  layout->size = offset;
  return true;
}

// Vertices needed for a primitive count: 10 triangles take 30 vertices as a list but 12 as a strip
// or fan. An unknown type gives 0, which callers refuse unless the primitive count is also 0.
UINT VertexCount(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLELIST: return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return 0;
  }
}

// Unknown types fall through to GL_TRIANGLES. They only get this far with zero primitives, and
// Draw returns early in that case.
GLenum GlPrimitive(D3DPRIMITIVETYPE type) {
  switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

// D3DBLEND_ONE and every value not listed map to GL_ONE.
GLenum GlBlend(DWORD blend) {
  switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

GLenum GlBlendOp(DWORD op) {
  switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum GlCompare(DWORD func) {
  switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Mirror-once is sampled as clamp-to-edge; wrap and any unknown mode repeat.
GLint GlAddress(DWORD mode) {
  switch (mode) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP:
    case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

// Minification is linear unless it is point or none. A mip filter of none turns mipmaps off and
// point picks one level; any other mip filter blends levels. So linear with point mips gives
// GL_LINEAR_MIPMAP_NEAREST.
GLint GlMinFilter(DWORD min, DWORD mip) {
  bool linear = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
  if (mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
  if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Product r = a·b, row by column. With Direct3D's row vectors, Multiply(Multiply(world, view),
// projection) applies world first.
D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
      r.m[i][j] = sum;
    }
  }
  return r;
}

// Overlap of two rectangles. When they do not meet, the result collapses to zero width or height
// instead of turning inside out: {0,0,10,10} and {20,0,30,10} give {20,0,20,10}.
RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

}  // namespace

// A viewport at (10, 20) of size 100×50 gives {10, 20, 110, 70}; with the scissor test on, that is
// then cut to the scissor rectangle.
RECT GlDevice::ClipRect() const {
  RECT clip{static_cast<int>(viewport_.X), static_cast<int>(viewport_.Y),
            static_cast<int>(viewport_.X + viewport_.Width), static_cast<int>(viewport_.Y + viewport_.Height)};
  if (render_states_[D3DRS_SCISSORTESTENABLE] != 0) clip = Intersect(clip, scissor_);
  return clip;
}

bool GlDevice::BindDrawTarget() {
  if (render_target_ == nullptr) return false;
  // GL_FRAMEBUFFER binds draw_fbo for both reading and drawing.
  gl.BindFramebuffer(GL_FRAMEBUFFER, context_->draw_fbo);
  if (attached_color_ != render_target_->texture()) {
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, render_target_->texture(), 0);
    attached_color_ = render_target_->texture();
  }
  // A depth surface smaller than the target cannot serve it, as in Direct3D.
  GLuint depth = 0;
  if (depth_ != nullptr && depth_->desc().Width >= render_target_->desc().Width &&
      depth_->desc().Height >= render_target_->desc().Height) {
    depth = depth_->renderbuffer();
  }
  // A depth of 0 detaches the depth surface, for example when none is set or it is too small.
  if (attached_depth_ != depth) {
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    attached_depth_ = depth;
  }
  if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    LogLine("the render target cannot be drawn to");
    // Both caches are reset so that the next call attaches from scratch instead of trusting a
    // framebuffer that failed.
    attached_color_ = attached_depth_ = kUnknownAttachment;
    return false;
  }
  // The GL viewport always covers the whole target; the Direct3D viewport works through the
  // scissor box and the program's uniforms instead.
  gl.Viewport(0, 0, static_cast<GLsizei>(render_target_->desc().Width),
              static_cast<GLsizei>(render_target_->desc().Height));
  return true;
}

bool GlDevice::ApplyDrawState(DWORD fvf) {
  VertexLayout layout;
  if (!ParseFvf(fvf, &layout)) return false;
  if (!BindDrawTarget()) return false;
  const DWORD* rs = render_states_;
  RECT clip = ClipRect();
  // Set on every draw, because clears and colour fills move the scissor box.
  gl.Scissor(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);

  // Depth testing needs an attached depth surface as well as D3DRS_ZENABLE.
  if (attached_depth_ != 0 && rs[D3DRS_ZENABLE] != 0) {
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GlCompare(rs[D3DRS_ZFUNC]));
    gl.DepthMask(rs[D3DRS_ZWRITEENABLE] != 0 ? GL_TRUE : GL_FALSE);
  } else {
    gl.Disable(GL_DEPTH_TEST);
  }
  if (rs[D3DRS_ALPHABLENDENABLE] != 0) {
    gl.Enable(GL_BLEND);
    gl.BlendFunc(GlBlend(rs[D3DRS_SRCBLEND]), GlBlend(rs[D3DRS_DESTBLEND]));
    // Without the blend-op capability the device adds, whatever was asked.
    gl.BlendEquation(Switches().no_blend_op ? GL_FUNC_ADD : GlBlendOp(rs[D3DRS_BLENDOP]));
  } else {
    gl.Disable(GL_BLEND);
  }
  // Rows run top-down in every framebuffer, so a triangle clockwise on the screen is counter-clockwise
  // to OpenGL: Direct3D's CCW culling is OpenGL's back-face culling with CCW front faces.
  if (rs[D3DRS_CULLMODE] == D3DCULL_CW || rs[D3DRS_CULLMODE] == D3DCULL_CCW) {
    gl.Enable(GL_CULL_FACE);
    gl.FrontFace(GL_CCW);
    gl.CullFace(rs[D3DRS_CULLMODE] == D3DCULL_CCW ? GL_BACK : GL_FRONT);
  } else {
    gl.Disable(GL_CULL_FACE);
  }
  gl.PolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                    : rs[D3DRS_FILLMODE] == D3DFILL_POINT   ? GL_POINT
                                                                            : GL_FILL);
  if (rs[D3DRS_DITHERENABLE] != 0) {
    gl.Enable(GL_DITHER);
  } else {
    gl.Disable(GL_DITHER);
  }

  ProgramKey key;
  // Zeroed byte by byte, so padding and the stages past stage_count are all zero, and keys for the
  // same state hold the same bytes.
  std::memset(&key, 0, sizeof(key));
  key.pretransformed = layout.pretransformed ? 1 : 0;
  key.has_diffuse = layout.diffuse >= 0 ? 1 : 0;
  key.has_specular = layout.specular >= 0 ? 1 : 0;
  key.texcoord_sets = static_cast<uint8_t>(layout.texcoord_sets);
  key.flat = rs[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? 1 : 0;
  key.add_specular = rs[D3DRS_SPECULARENABLE] != 0 ? 1 : 0;
  // 0 when the alpha test is off; otherwise the low four bits of the compare function.
  key.alpha_func = rs[D3DRS_ALPHATESTENABLE] != 0 ? static_cast<uint8_t>(rs[D3DRS_ALPHAFUNC] & 0xF) : 0;
  GLuint bound[kStageCount] = {};
  GLenum bound_target[kStageCount] = {};
  for (int i = 0; i < kStageCount; ++i) {
    const DWORD* ts = stage_states_[i];
    // The first disabled colour op ends the chain, and later stages are ignored whatever they
    // hold. If stages 0 and 1 modulate and stage 2 is disabled, stage_count ends at 2.
    if (ts[D3DTSS_COLOROP] == D3DTOP_DISABLE) break;
    StageKey& stage = key.stages[i];
    stage.color_op = static_cast<uint8_t>(ts[D3DTSS_COLOROP]);
    stage.color_arg0 = static_cast<uint8_t>(ts[D3DTSS_COLORARG0]);
    stage.color_arg1 = static_cast<uint8_t>(ts[D3DTSS_COLORARG1]);
    stage.color_arg2 = static_cast<uint8_t>(ts[D3DTSS_COLORARG2]);
    stage.alpha_op = static_cast<uint8_t>(ts[D3DTSS_ALPHAOP]);
    stage.alpha_arg0 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG0]);
    stage.alpha_arg1 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG1]);
    stage.alpha_arg2 = static_cast<uint8_t>(ts[D3DTSS_ALPHAARG2]);
    stage.result_temp = ts[D3DTSS_RESULTARG] == D3DTA_TEMP ? 1 : 0;
    // Only the low three bits are kept, so the coordinate index stays within the eight sets.
    stage.coord_index = static_cast<uint8_t>(ts[D3DTSS_TEXCOORDINDEX] & 7);
    // A stage with no usable texture keeps its texture field zeroed and bound[i] at 0, so no
    // sampler or texture is set up for it below.
    if (auto* flat = dynamic_cast<GlTexture*>(textures_[i]); flat != nullptr && flat->texture() != 0) {
      stage.texture = StageTexture::Flat;
      bound[i] = flat->texture();
      bound_target[i] = GL_TEXTURE_2D;
    } else if (auto* volume = dynamic_cast<GlVolumeTexture*>(textures_[i]); volume != nullptr && volume->texture() != 0) {
      stage.texture = StageTexture::Volume;
      bound[i] = volume->texture();
      bound_target[i] = GL_TEXTURE_3D;
    }
    key.stage_count = static_cast<uint8_t>(i + 1);
  }
  const StageProgram* program = programs_.Get(key);
  if (program == nullptr) return false;
  gl.UseProgram(program->program);
  const D3DSURFACE_DESC& target = render_target_->desc();
  gl.Uniform2f(program->target_size, static_cast<float>(target.Width), static_cast<float>(target.Height));
  // Pretransformed vertices skip the matrix, viewport and depth-range uniforms and are taken as
  // they come.
  if (!layout.pretransformed) {
    D3DMATRIX transform = Multiply(Multiply(world_, view_), projection_);
    gl.UniformMatrix4fv(program->transform, 1, GL_FALSE, &transform.m[0][0]);
    gl.Uniform4f(program->viewport, static_cast<float>(viewport_.X), static_cast<float>(viewport_.Y),
                 static_cast<float>(viewport_.Width), static_cast<float>(viewport_.Height));
    gl.Uniform2f(program->depth_range, viewport_.MinZ, viewport_.MaxZ);
  }
  // Same ARGB unpacking as the clear colour.
  D3DCOLOR factor = rs[D3DRS_TEXTUREFACTOR];
  gl.Uniform4f(program->texture_factor, ((factor >> 16) & 0xFF) / 255.0f, ((factor >> 8) & 0xFF) / 255.0f,
               (factor & 0xFF) / 255.0f, (factor >> 24) / 255.0f);
  // Only the low byte of the reference is used, passed as 0 to 255 and not scaled to the 0 to 1
  // range.
  gl.Uniform1f(program->alpha_ref, static_cast<float>(rs[D3DRS_ALPHAREF] & 0xFF));
  for (int i = 0; i < key.stage_count; ++i) {
    if (bound[i] == 0) continue;
    const DWORD* ss = sampler_states_[i];
    GLuint sampler = context_->samplers[i];
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GlAddress(ss[D3DSAMP_ADDRESSU]));
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GlAddress(ss[D3DSAMP_ADDRESSV]));
    gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, GlAddress(ss[D3DSAMP_ADDRESSW]));
    gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                         ss[D3DSAMP_MAGFILTER] == D3DTEXF_POINT || ss[D3DSAMP_MAGFILTER] == D3DTEXF_NONE ? GL_NEAREST
                                                                                                      : GL_LINEAR);
    gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GlMinFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]));
    DWORD border = ss[D3DSAMP_BORDERCOLOR];
    float border_color[4] = {((border >> 16) & 0xFF) / 255.0f, ((border >> 8) & 0xFF) / 255.0f, (border & 0xFF) / 255.0f,
                             (border >> 24) / 255.0f};
    gl.SamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border_color);
    gl.ActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
    gl.BindTexture(bound_target[i], bound[i]);
    // Sampler objects override the texture's own parameters, so the states set above apply on unit
    // i.
    gl.BindSampler(static_cast<GLuint>(i), sampler);
  }
  // Leaves unit 0 active, as the copies and later calls expect to find it.
  gl.ActiveTexture(GL_TEXTURE0);

  gl.BindVertexArray(context_->vertex_array);
  // All vertex data goes through one shared context buffer, which Draw refills on each call.
  gl.BindBuffer(GL_ARRAY_BUFFER, context_->vertex_buffer);
  return true;
}

HRESULT GlDevice::Draw(D3DPRIMITIVETYPE type, UINT primitive_count, const uint8_t* vertices, size_t vertex_bytes,
                       UINT stride, const void* indices, D3DFORMAT index_format, UINT index_count) {
  // Zero primitives succeed without touching the context.
  if (primitive_count == 0) return D3D_OK;
  if (!Ready()) return D3DERR_DEVICELOST;
  VertexLayout layout;
  // The stride must hold a whole vertex. For XYZ | DIFFUSE (16 bytes), a stride of 12 is refused
  // and 20 is accepted, with the extra 4 bytes skipped.
  if (!ParseFvf(fvf_, &layout) || stride < static_cast<UINT>(layout.size)) {
    LogLine("draw with vertex format 0x%x and stride %u refused", fvf_, stride);
    return D3DERR_INVALIDCALL;
  }
  if (!ApplyDrawState(fvf_)) return D3DERR_INVALIDCALL;
  gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertex_bytes), vertices, GL_STREAM_DRAW);
  // Attribute pointers are byte offsets into the bound buffer, given in pointer form.
  auto at = [](int offset) { return reinterpret_cast<const void*>(static_cast<intptr_t>(offset)); };
  GLsizei gl_stride = static_cast<GLsizei>(stride);
  // Locations are fixed: 0 is position, 2 diffuse, 3 specular, and 4 to 11 the coordinate sets;
  // location 1 is not used here.
  gl.EnableVertexAttribArray(0);
  gl.VertexAttribPointer(0, layout.position_size, GL_FLOAT, GL_FALSE, gl_stride, at(0));
  if (layout.diffuse >= 0) {
    gl.EnableVertexAttribArray(2);
    // GL_BGRA as the size reads the four colour bytes in D3DCOLOR's stored order, normalised to 0
    // to 1.
    gl.VertexAttribPointer(2, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, gl_stride, at(layout.diffuse));
  } else {
    gl.DisableVertexAttribArray(2);
  }
  if (layout.specular >= 0) {
    gl.EnableVertexAttribArray(3);
    gl.VertexAttribPointer(3, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, gl_stride, at(layout.specular));
  } else {
    gl.DisableVertexAttribArray(3);
  }
  for (int i = 0; i < 8; ++i) {
    GLuint location = static_cast<GLuint>(4 + i);
    if (i < layout.texcoord_sets) {
      gl.EnableVertexAttribArray(location);
      gl.VertexAttribPointer(location, layout.texcoord_size[i], GL_FLOAT, GL_FALSE, gl_stride,
                             at(layout.texcoord_offset[i]));
    } else {
      gl.DisableVertexAttribArray(location);
    }
  }
  if (indices != nullptr) {
    // Any format other than D3DFMT_INDEX32 is read as 16-bit indices.
    size_t index_size = index_format == D3DFMT_INDEX32 ? 4 : 2;
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, context_->index_buffer);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(index_count * index_size), indices, GL_STREAM_DRAW);
    gl.DrawElements(GlPrimitive(type), static_cast<GLsizei>(index_count),
                    index_size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, nullptr);
  } else {
    // Every uploaded vertex is drawn: 72 bytes at a stride of 24 is 3 vertices.
    gl.DrawArrays(GlPrimitive(type), 0, static_cast<GLsizei>(vertex_bytes / stride));
  }
  return GlCheck("draw") ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

HRESULT GlDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices, UINT stride) {
  ++Counts().draw_primitive;
  UINT count = VertexCount(type, primitive_count);
  if (vertices == nullptr || stride == 0 || (count == 0 && primitive_count != 0)) return D3DERR_INVALIDCALL;
  // The byte count is worked out in size_t, so count × stride cannot wrap at 32 bits.
  return Draw(type, primitive_count, static_cast<const uint8_t*>(vertices), size_t{count} * stride, stride, nullptr,
              D3DFMT_UNKNOWN, 0);
}

namespace {
// Every index must name a vertex that was handed over.
bool IndicesInRange(const void* indices, D3DFORMAT format, UINT count, size_t vertex_count) {
  // Example: with 4 vertices, 16-bit indices {0, 3, 2} pass and {0, 4, 1} fail at the second
  // index.
  for (UINT i = 0; i < count; ++i) {
    size_t index = format == D3DFMT_INDEX32 ? static_cast<const uint32_t*>(indices)[i]
                                            : static_cast<const uint16_t*>(indices)[i];
    if (index >= vertex_count) return false;
  }
  return true;
}
}  // namespace

HRESULT GlDevice::DrawIndexedPrimitiveUP(D3DPRIMITIVETYPE type, UINT min_index, UINT vertex_count,
                                         UINT primitive_count, const void* indices, D3DFORMAT index_format,
                                         const void* vertices, UINT stride) {
  ++Counts().draw_primitive;
  UINT count = VertexCount(type, primitive_count);
  if (indices == nullptr || vertices == nullptr || stride == 0 || (count == 0 && primitive_count != 0) ||
      (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32)) {
    return D3DERR_INVALIDCALL;
  }
  // vertices points at vertex 0, so the vertices handed over are min_index + vertex_count, and
  // every index must be below that.
  size_t vertices_given = size_t{min_index} + vertex_count;
  if (!IndicesInRange(indices, index_format, count, vertices_given)) return D3DERR_INVALIDCALL;
  return Draw(type, primitive_count, static_cast<const uint8_t*>(vertices), vertices_given * stride, stride, indices,
              index_format, count);
}

HRESULT GlDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) {
  ++Counts().draw_primitive;
  UINT count = VertexCount(type, primitive_count);
  if (stream_ == nullptr || stream_stride_ == 0 || (count == 0 && primitive_count != 0)) return D3DERR_INVALIDCALL;
  size_t start = stream_offset_ + size_t{start_vertex} * stream_stride_;
  size_t bytes = size_t{count} * stream_stride_;
  // Checked as start against size, then bytes against what is left, so neither sum can overflow.
  // 100 bytes with start 80 and 24 bytes of vertices is refused.
  if (start > stream_->bytes().size() || bytes > stream_->bytes().size() - start) return D3DERR_INVALIDCALL;
  return Draw(type, primitive_count, stream_->bytes().data() + start, bytes, stream_stride_, nullptr, D3DFMT_UNKNOWN, 0);
}

// The vertex-range arguments are unnamed and unused; instead, every index is checked against the
// vertices left in the stream after base_vertex.
HRESULT GlDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, int base_vertex, UINT, UINT, UINT start_index,
                                       UINT primitive_count) {
  ++Counts().draw_primitive;
  UINT count = VertexCount(type, primitive_count);
  if (stream_ == nullptr || indices_ == nullptr || stream_stride_ == 0 || base_vertex < 0 ||
      (count == 0 && primitive_count != 0)) {
    return D3DERR_INVALIDCALL;
  }
  size_t index_size = indices_->format == D3DFMT_INDEX32 ? 4 : 2;
  size_t first = size_t{start_index} * index_size;
  // Same overflow-safe check as for vertices: the indices from start_index onward must lie inside
  // the index buffer.
  if (first > indices_->bytes().size() || size_t{count} * index_size > indices_->bytes().size() - first) {
    return D3DERR_INVALIDCALL;
  }
  size_t start = stream_offset_ + static_cast<size_t>(base_vertex) * stream_stride_;
  if (start > stream_->bytes().size()) return D3DERR_INVALIDCALL;
  size_t vertex_bytes = stream_->bytes().size() - start;
  const void* indices = indices_->bytes().data() + first;
  if (!IndicesInRange(indices, indices_->format, count, vertex_bytes / stream_stride_)) return D3DERR_INVALIDCALL;
  // Uploads everything from base_vertex to the end, trimmed to whole vertices: 1000 bytes left at
  // a stride of 24 give 41 vertices, or 984 bytes.
  return Draw(type, primitive_count, stream_->bytes().data() + start, vertex_bytes - vertex_bytes % stream_stride_,
              stream_stride_, indices, indices_->format, count);
}

HRESULT GlDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
  ++Counts().clear;
  // A stencil-only clear is refused, and the stencil value is never used.
  if ((flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER)) == 0) return D3DERR_INVALIDCALL;
  if (!Ready()) return D3DERR_DEVICELOST;
  if (!BindDrawTarget()) return D3DERR_INVALIDCALL;
  if ((flags & D3DCLEAR_ZBUFFER) != 0 && attached_depth_ == 0) return D3DERR_INVALIDCALL;  // no depth surface
  GLbitfield bits = 0;
  if ((flags & D3DCLEAR_TARGET) != 0) {
    bits |= GL_COLOR_BUFFER_BIT;
    // The colour mask is reset so that all four channels are cleared whatever mask is set.
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl.ClearColor(((color >> 16) & 0xFF) / 255.0f, ((color >> 8) & 0xFF) / 255.0f, (color & 0xFF) / 255.0f,
                  (color >> 24) / 255.0f);
  }
  if ((flags & D3DCLEAR_ZBUFFER) != 0) {
    bits |= GL_DEPTH_BUFFER_BIT;
    // A draw with D3DRS_ZWRITEENABLE at 0 leaves depth writes off, and glClear obeys that mask, so
    // it is turned back on here.
    gl.DepthMask(GL_TRUE);
    gl.ClearDepth(std::clamp(z, 0.0f, 1.0f));
  }
  // Dithering would alter the clear colour; ApplyDrawState sets dithering again on the next draw.
  gl.Disable(GL_DITHER);
  RECT clip = ClipRect();
  auto clear_area = [&](const RECT& area) {
    RECT r = Intersect(area, clip);
    // Rectangles that miss the viewport, or the scissor when that test is on, are skipped.
    if (r.right <= r.left || r.bottom <= r.top) return;
    gl.Scissor(r.left, r.top, r.right - r.left, r.bottom - r.top);
    gl.Clear(bits);
  };
  // With no rectangles, the whole clip rectangle is cleared.
  if (count == 0 || rects == nullptr) {
    clear_area(clip);
  } else {
    for (DWORD i = 0; i < count; ++i) clear_area(RECT{rects[i].x1, rects[i].y1, rects[i].x2, rects[i].y2});
  }
  return GlCheck("clear") ? D3D_OK : D3DERR_DRIVERINTERNALERROR;
}

}  // namespace tervalo::platform::d3d9
