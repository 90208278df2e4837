// d3d9_types.h -- the values and records of the Direct3D 9 device the graphics code passes and reads.
#pragma once

#include <cstdint>

#include "platform/types/com_result.h"
#include "platform/window/window.h"

namespace tervalo::platform {

using D3DCOLOR = uint32_t;
using BOOL = int;
using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;

// Direct3DCreate9 and Direct3DCreate9Ex accept only this exact value; any other makes the first
// return nullptr and the second return D3DERR_INVALIDCALL.
inline constexpr uint32_t D3D_SDK_VERSION = 32;
// The Direct3D9 object has one adapter, and every method taking an adapter index rejects any value
// other than this one.
inline constexpr UINT D3DADAPTER_DEFAULT = 0;

// The device's own results; the general ones are in com_result.h.
inline constexpr HRESULT D3D_OK = 0;
// Each code is an unsigned hexadecimal literal cast to HRESULT, so the bit pattern, top bit
// included, is kept exactly as written.
inline constexpr HRESULT D3DERR_NOTFOUND = static_cast<HRESULT>(0x88760866u);
inline constexpr HRESULT D3DERR_DEVICELOST = static_cast<HRESULT>(0x88760868u);
inline constexpr HRESULT D3DERR_DEVICENOTRESET = static_cast<HRESULT>(0x88760869u);
// Direct3D9 returns this one for a request it understands but cannot meet, such as an unsupported
// format, a multisample type other than none, or a refusal by the test switch.
inline constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
// Direct3D9 returns this one for a malformed request: a wrong adapter or device type, a null out
// pointer or parameter block, a gone window, or an out-of-range mode index.
inline constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);
inline constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = static_cast<HRESULT>(0x8876017Cu);
inline constexpr HRESULT D3DERR_DRIVERINTERNALERROR = static_cast<HRESULT>(0x88760827u);

// Formats.
using D3DFORMAT = uint32_t;
// Packs four characters into one value with the first in the lowest byte. For example,
// MakeFourCC('D', 'X', 'T', '1') puts 'D' in bits 0 to 7 and '1' in bits 24 to 31.
inline constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  // Each char goes through uint8_t before widening; on platforms where char is signed, a character
  // with its high bit set would otherwise sign-extend and set every upper bit.
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24;
}
// The plain formats are small numbers. The packed formats below have a printable character in
// their top byte, so the two ranges never overlap.
inline constexpr D3DFORMAT D3DFMT_UNKNOWN = 0, D3DFMT_R8G8B8 = 20, D3DFMT_A8R8G8B8 = 21, D3DFMT_X8R8G8B8 = 22,
                           D3DFMT_R5G6B5 = 23, D3DFMT_X1R5G5B5 = 24, D3DFMT_A1R5G5B5 = 25, D3DFMT_A4R4G4B4 = 26,
                           D3DFMT_R3G3B2 = 27, D3DFMT_A8 = 28, D3DFMT_A8R3G3B2 = 29, D3DFMT_X4R4G4B4 = 30,
                           D3DFMT_A2B10G10R10 = 31, D3DFMT_A8B8G8R8 = 32, D3DFMT_X8B8G8R8 = 33,
                           D3DFMT_A2R10G10B10 = 35, D3DFMT_D32 = 71, D3DFMT_D24S8 = 75, D3DFMT_D24X8 = 77,
                           D3DFMT_D16 = 80, D3DFMT_VERTEXDATA = 100, D3DFMT_INDEX16 = 101, D3DFMT_INDEX32 = 102;
// None of these compressed formats appears in IsTextureFormat or IsRenderTargetFormat, so
// CheckDeviceFormat reports them as D3DERR_NOTAVAILABLE.
inline constexpr D3DFORMAT D3DFMT_DXT1 = MakeFourCC('D', 'X', 'T', '1'), D3DFMT_DXT2 = MakeFourCC('D', 'X', 'T', '2'),
                           D3DFMT_DXT3 = MakeFourCC('D', 'X', 'T', '3'), D3DFMT_DXT4 = MakeFourCC('D', 'X', 'T', '4'),
                           D3DFMT_DXT5 = MakeFourCC('D', 'X', 'T', '5');

using D3DDEVTYPE = uint32_t;
// Only HAL is accepted by CheckDeviceFormat, GetDeviceCaps and device creation; REF is rejected
// there with D3DERR_INVALIDCALL.
inline constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1, D3DDEVTYPE_REF = 2;

// Separate bits meant to be OR-ed together. CreateDevice and CreateDeviceEx ignore their
// behaviour-flags argument, so none of these bits changes the device they make.
inline constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2, D3DCREATE_MULTITHREADED = 0x4,
                       D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20, D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40,
                       D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

using D3DSWAPEFFECT = uint32_t;
inline constexpr D3DSWAPEFFECT D3DSWAPEFFECT_DISCARD = 1, D3DSWAPEFFECT_FLIP = 2, D3DSWAPEFFECT_COPY = 3;
// IMMEDIATE is the top bit rather than the next small number, so it stays distinct from DEFAULT
// (0) and ONE (1).
inline constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0, D3DPRESENT_INTERVAL_ONE = 1,
                      D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
inline constexpr DWORD D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 0x1;

using D3DMULTISAMPLE_TYPE = uint32_t;
// CheckDeviceMultiSampleType accepts only this type, reporting one quality level for it; any other
// type gets D3DERR_NOTAVAILABLE.
inline constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONE = 0;

using D3DPOOL = uint32_t;
inline constexpr D3DPOOL D3DPOOL_DEFAULT = 0, D3DPOOL_MANAGED = 1, D3DPOOL_SYSTEMMEM = 2, D3DPOOL_SCRATCH = 3;

// Usage bits are OR-ed together. CheckDeviceFormat tests DEPTHSTENCIL before RENDERTARGET, so a
// request carrying both is judged as a depth-stencil request.
inline constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1, D3DUSAGE_DEPTHSTENCIL = 0x2, D3DUSAGE_WRITEONLY = 0x8,
                       D3DUSAGE_DYNAMIC = 0x200;

using D3DRESOURCETYPE = uint32_t;
// CheckDeviceFormat handles only volume textures, textures and surfaces. The buffer types get
// D3DERR_NOTAVAILABLE unless the depth-stencil usage bit decides the answer first.
inline constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1, D3DRTYPE_VOLUME = 2, D3DRTYPE_TEXTURE = 3,
                                 D3DRTYPE_VOLUMETEXTURE = 4, D3DRTYPE_VERTEXBUFFER = 6, D3DRTYPE_INDEXBUFFER = 7;

// Lock flags are single bits that combine by OR, for example D3DLOCK_DISCARD | D3DLOCK_NOSYSLOCK =
// 0x2800.
inline constexpr DWORD D3DLOCK_READONLY = 0x10, D3DLOCK_NOSYSLOCK = 0x800, D3DLOCK_NOOVERWRITE = 0x1000,
                       D3DLOCK_DISCARD = 0x2000;

using D3DBACKBUFFER_TYPE = uint32_t;
inline constexpr D3DBACKBUFFER_TYPE D3DBACKBUFFER_TYPE_MONO = 0;

using D3DTEXTUREFILTERTYPE = uint32_t;
inline constexpr D3DTEXTUREFILTERTYPE D3DTEXF_NONE = 0, D3DTEXF_POINT = 1, D3DTEXF_LINEAR = 2,
                                      D3DTEXF_ANISOTROPIC = 3;

// Clear flags combine by OR; clearing colour and depth together passes D3DCLEAR_TARGET |
// D3DCLEAR_ZBUFFER = 0x3.
inline constexpr DWORD D3DCLEAR_TARGET = 0x1, D3DCLEAR_ZBUFFER = 0x2, D3DCLEAR_STENCIL = 0x4;

using D3DSCANLINEORDERING = uint32_t;
inline constexpr D3DSCANLINEORDERING D3DSCANLINEORDERING_PROGRESSIVE = 1;

// Capability bits.
inline constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x10, D3DPMISCCAPS_CULLCW = 0x20, D3DPMISCCAPS_CULLCCW = 0x40,
                       D3DPMISCCAPS_TSSARGTEMP = 0x400, D3DPMISCCAPS_BLENDOP = 0x800;
// MakeCaps reports every one of these bits except SQUAREONLY, which it adds only when the
// square_only test switch is set. MIPMAP and VOLUMEMAP are listed out of numeric order but are
// separate bits.
inline constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1, D3DPTEXTURECAPS_POW2 = 0x2,
                       D3DPTEXTURECAPS_ALPHA = 0x4, D3DPTEXTURECAPS_SQUAREONLY = 0x20,
                       D3DPTEXTURECAPS_MIPMAP = 0x4000, D3DPTEXTURECAPS_VOLUMEMAP = 0x2000;
// MakeCaps always puts this bit in DevCaps.
inline constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
inline constexpr DWORD D3DPSHADECAPS_COLORGOURAUDRGB = 0x8, D3DPSHADECAPS_ALPHAGOURAUDBLEND = 0x4000;
// The high half marks the value as a vertex-shader version and the low half holds major and minor.
// For example, D3DVS_VERSION(2, 0) = 0xFFFE0200, the default MakeCaps reports.
inline constexpr uint32_t D3DVS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFE0000u | major << 8 | minor; }
// Same layout with a different high half, so D3DPS_VERSION(2, 0) = 0xFFFF0200. Comparing versions
// by value is only meaningful between two of the same kind.
inline constexpr uint32_t D3DPS_VERSION(uint32_t major, uint32_t minor) { return 0xFFFF0000u | major << 8 | minor; }

// Render states and their values.
using D3DRENDERSTATETYPE = uint32_t;
// These are identifiers, not bits, and their numbering has gaps, so they cannot index a table
// sized to the count of names.
inline constexpr D3DRENDERSTATETYPE D3DRS_ZENABLE = 7, D3DRS_FILLMODE = 8, D3DRS_SHADEMODE = 9,
                                    D3DRS_ZWRITEENABLE = 14, D3DRS_ALPHATESTENABLE = 15, D3DRS_LASTPIXEL = 16,
                                    D3DRS_SRCBLEND = 19, D3DRS_DESTBLEND = 20, D3DRS_CULLMODE = 22,
                                    D3DRS_ZFUNC = 23, D3DRS_ALPHAREF = 24, D3DRS_ALPHAFUNC = 25,
                                    D3DRS_DITHERENABLE = 26, D3DRS_ALPHABLENDENABLE = 27, D3DRS_FOGENABLE = 28,
                                    D3DRS_SPECULARENABLE = 29, D3DRS_FOGCOLOR = 34, D3DRS_FOGTABLEMODE = 35,
                                    D3DRS_FOGSTART = 36, D3DRS_FOGEND = 37, D3DRS_FOGDENSITY = 38,
                                    D3DRS_STENCILENABLE = 52, D3DRS_TEXTUREFACTOR = 60, D3DRS_LIGHTING = 137,
                                    D3DRS_AMBIENT = 139, D3DRS_FOGVERTEXMODE = 140, D3DRS_COLORVERTEX = 141,
                                    D3DRS_NORMALIZENORMALS = 143, D3DRS_DIFFUSEMATERIALSOURCE = 145,
                                    D3DRS_SPECULARMATERIALSOURCE = 146, D3DRS_AMBIENTMATERIALSOURCE = 147,
                                    D3DRS_EMISSIVEMATERIALSOURCE = 148, D3DRS_BLENDOP = 171,
                                    D3DRS_SCISSORTESTENABLE = 174, D3DRS_DEPTHBIAS = 195;
inline constexpr DWORD D3DZB_FALSE = 0, D3DZB_TRUE = 1;
inline constexpr DWORD D3DFILL_POINT = 1, D3DFILL_WIREFRAME = 2, D3DFILL_SOLID = 3;
inline constexpr DWORD D3DSHADE_FLAT = 1, D3DSHADE_GOURAUD = 2;
// Cull modes start at 1, so a zero-initialised value is none of them.
inline constexpr DWORD D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3;
// The eight comparison functions run from 1 to 8, in the same order used by depth, alpha and
// stencil tests.
inline constexpr DWORD D3DCMP_NEVER = 1, D3DCMP_LESS = 2, D3DCMP_EQUAL = 3, D3DCMP_LESSEQUAL = 4,
                       D3DCMP_GREATER = 5, D3DCMP_NOTEQUAL = 6, D3DCMP_GREATEREQUAL = 7, D3DCMP_ALWAYS = 8;
inline constexpr DWORD D3DBLEND_ZERO = 1, D3DBLEND_ONE = 2, D3DBLEND_SRCCOLOR = 3, D3DBLEND_INVSRCCOLOR = 4,
                       D3DBLEND_SRCALPHA = 5, D3DBLEND_INVSRCALPHA = 6, D3DBLEND_DESTALPHA = 7,
                       D3DBLEND_INVDESTALPHA = 8, D3DBLEND_DESTCOLOR = 9, D3DBLEND_INVDESTCOLOR = 10,
                       D3DBLEND_SRCALPHASAT = 11;
inline constexpr DWORD D3DBLENDOP_ADD = 1, D3DBLENDOP_SUBTRACT = 2, D3DBLENDOP_REVSUBTRACT = 3,
                       D3DBLENDOP_MIN = 4, D3DBLENDOP_MAX = 5;
// Unlike most value sets here, fog modes start at 0 with NONE.
inline constexpr DWORD D3DFOG_NONE = 0, D3DFOG_EXP = 1, D3DFOG_EXP2 = 2, D3DFOG_LINEAR = 3;
inline constexpr DWORD D3DMCS_MATERIAL = 0, D3DMCS_COLOR1 = 1, D3DMCS_COLOR2 = 2;

// Texture-stage states, operations and arguments.
using D3DTEXTURESTAGESTATETYPE = uint32_t;
// Stage-state keys, not bits; each is set per texture stage together with one of the operation or
// argument values below.
inline constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLOROP = 1, D3DTSS_COLORARG1 = 2, D3DTSS_COLORARG2 = 3,
                                          D3DTSS_ALPHAOP = 4, D3DTSS_ALPHAARG1 = 5, D3DTSS_ALPHAARG2 = 6,
                                          D3DTSS_TEXCOORDINDEX = 11, D3DTSS_TEXTURETRANSFORMFLAGS = 24,
                                          D3DTSS_COLORARG0 = 26, D3DTSS_ALPHAARG0 = 27, D3DTSS_RESULTARG = 28;
inline constexpr DWORD D3DTOP_DISABLE = 1, D3DTOP_SELECTARG1 = 2, D3DTOP_SELECTARG2 = 3, D3DTOP_MODULATE = 4,
                       D3DTOP_MODULATE2X = 5, D3DTOP_MODULATE4X = 6, D3DTOP_ADD = 7, D3DTOP_ADDSIGNED = 8,
                       D3DTOP_ADDSIGNED2X = 9, D3DTOP_SUBTRACT = 10, D3DTOP_ADDSMOOTH = 11,
                       D3DTOP_BLENDDIFFUSEALPHA = 12, D3DTOP_BLENDTEXTUREALPHA = 13,
                       D3DTOP_BLENDFACTORALPHA = 14, D3DTOP_BLENDTEXTUREALPHAPM = 15,
                       D3DTOP_BLENDCURRENTALPHA = 16, D3DTOP_DOTPRODUCT3 = 24, D3DTOP_MULTIPLYADD = 25,
                       D3DTOP_LERP = 26;
// An argument is a source in the low four bits, picked out with D3DTA_SELECTMASK, plus optional
// modifier bits above. For example, D3DTA_TEXTURE | D3DTA_COMPLEMENT = 0x12, and 0x12 &
// D3DTA_SELECTMASK gives back D3DTA_TEXTURE (2).
inline constexpr DWORD D3DTA_SELECTMASK = 0xF, D3DTA_DIFFUSE = 0, D3DTA_CURRENT = 1, D3DTA_TEXTURE = 2,
                       D3DTA_TFACTOR = 3, D3DTA_SPECULAR = 4, D3DTA_TEMP = 5, D3DTA_COMPLEMENT = 0x10,
                       D3DTA_ALPHAREPLICATE = 0x20;
// COUNT3 means three texture coordinates are passed through the texture transform; DISABLE means
// none are.
inline constexpr DWORD D3DTTFF_DISABLE = 0, D3DTTFF_COUNT3 = 3;

// Sampler states and values.
using D3DSAMPLERSTATETYPE = uint32_t;
inline constexpr D3DSAMPLERSTATETYPE D3DSAMP_ADDRESSU = 1, D3DSAMP_ADDRESSV = 2, D3DSAMP_ADDRESSW = 3,
                                     D3DSAMP_BORDERCOLOR = 4, D3DSAMP_MAGFILTER = 5, D3DSAMP_MINFILTER = 6,
                                     D3DSAMP_MIPFILTER = 7, D3DSAMP_MAXANISOTROPY = 10;
inline constexpr DWORD D3DTADDRESS_WRAP = 1, D3DTADDRESS_MIRROR = 2, D3DTADDRESS_CLAMP = 3,
                       D3DTADDRESS_BORDER = 4, D3DTADDRESS_MIRRORONCE = 5;

// Transforms.
using D3DTRANSFORMSTATETYPE = uint32_t;
// WORLD sits at 256, far above the view, projection and texture transform ids.
inline constexpr D3DTRANSFORMSTATETYPE D3DTS_VIEW = 2, D3DTS_PROJECTION = 3, D3DTS_TEXTURE0 = 16,
                                       D3DTS_WORLD = 256;

// Primitives and vertex formats.
using D3DPRIMITIVETYPE = uint32_t;
inline constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1, D3DPT_LINELIST = 2, D3DPT_LINESTRIP = 3,
                                  D3DPT_TRIANGLELIST = 4, D3DPT_TRIANGLESTRIP = 5, D3DPT_TRIANGLEFAN = 6;
// The texture-set count lives in bits 8 to 11. For example, for an fvf of D3DFVF_XYZ |
// D3DFVF_DIFFUSE | D3DFVF_TEX2 = 0x242, (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT
// gives 2. The position kinds share D3DFVF_POSITION_MASK, so only one of them is meant to be set.
inline constexpr DWORD D3DFVF_XYZ = 0x2, D3DFVF_XYZRHW = 0x4, D3DFVF_POSITION_MASK = 0xE, D3DFVF_NORMAL = 0x10,
                       D3DFVF_DIFFUSE = 0x40, D3DFVF_SPECULAR = 0x80, D3DFVF_TEXCOUNT_MASK = 0xF00,
                       D3DFVF_TEXCOUNT_SHIFT = 8, D3DFVF_TEX1 = 0x100, D3DFVF_TEX2 = 0x200;
// Four floats for texture-coordinate set i: this value shifted left by 16 + 2 i.
inline constexpr DWORD D3DFVF_TEXTUREFORMAT4 = 2;

// Vertex declarations.
struct D3DVERTEXELEMENT9 {
  // Stream 0xFF is reserved for D3DDECL_END, the element that closes a list.
  WORD Stream;
  // Byte offset of this element within one vertex of its stream.
  WORD Offset;
  // Holds one of the D3DDECLTYPE_* values.
  BYTE Type;
  BYTE Method;
  // Usage holds a D3DDECLUSAGE_* value; UsageIndex tells apart several elements with the same
  // usage, such as texture coordinates 0 and 1.
  BYTE Usage;
  BYTE UsageIndex;
};
// UNUSED (17) is the type carried by the closing D3DDECL_END element.
inline constexpr BYTE D3DDECLTYPE_FLOAT1 = 0, D3DDECLTYPE_FLOAT2 = 1, D3DDECLTYPE_FLOAT3 = 2,
                      D3DDECLTYPE_FLOAT4 = 3, D3DDECLTYPE_D3DCOLOR = 4, D3DDECLTYPE_UBYTE4 = 5,
                      D3DDECLTYPE_UNUSED = 17;
inline constexpr BYTE D3DDECLMETHOD_DEFAULT = 0;
inline constexpr BYTE D3DDECLUSAGE_POSITION = 0, D3DDECLUSAGE_BLENDWEIGHT = 1, D3DDECLUSAGE_BLENDINDICES = 2,
                      D3DDECLUSAGE_NORMAL = 3, D3DDECLUSAGE_TEXCOORD = 5, D3DDECLUSAGE_POSITIONT = 9,
                      D3DDECLUSAGE_COLOR = 10;
// The element that ends every declaration list.
inline constexpr D3DVERTEXELEMENT9 D3DDECL_END = {0xFF, 0, D3DDECLTYPE_UNUSED, 0, 0, 0};

// Lights and materials.
struct D3DCOLORVALUE {
  // Floating-point colour components, normally in the range 0 to 1.
  float r, g, b, a;
};
struct D3DVECTOR {
  float x, y, z;
};
using D3DLIGHTTYPE = uint32_t;
inline constexpr D3DLIGHTTYPE D3DLIGHT_POINT = 1, D3DLIGHT_SPOT = 2, D3DLIGHT_DIRECTIONAL = 3;
// Type picks point, spot or directional; for a directional light Position and the range and
// attenuation terms have no effect, and Theta and Phi matter only for a spot light.
struct D3DLIGHT9 {
  D3DLIGHTTYPE Type;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;
  float Range, Falloff, Attenuation0, Attenuation1, Attenuation2, Theta, Phi;
};
struct D3DMATERIAL9 {
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  // Specular exponent; a larger value gives a tighter highlight.
  float Power;
};

// Row-major, row vectors (a point is multiplied from the left).
struct D3DMATRIX {
  // Indexed m[row][column]. Because a point is a row vector multiplied on the left, the
  // translation sits in m[3][0], m[3][1] and m[3][2].
  float m[4][4];
};

struct D3DVIEWPORT9 {
  DWORD X, Y, Width, Height;
  // Depth range the viewport maps to, normally 0 to 1.
  float MinZ, MaxZ;
};

struct D3DRECT {
  int32_t x1, y1, x2, y2;
};

struct D3DBOX {
  UINT Left, Top, Right, Bottom, Front, Back;
};

struct D3DLOCKED_RECT {
  // Row stride in bytes; row y begins at pBits + y * Pitch, which can be more than the width times
  // the pixel size.
  int Pitch;
  void* pBits;
};

struct D3DLOCKED_BOX {
  // Texel (x, y, z) begins at pBits + z * SlicePitch + y * RowPitch + x times the bytes per texel.
  int RowPitch;
  int SlicePitch;
  void* pBits;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  UINT Width;
  UINT Height;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
  DWORD FVF;
};

struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format;
  D3DRESOURCETYPE Type;
  DWORD Usage;
  D3DPOOL Pool;
  UINT Size;
};

struct D3DRASTER_STATUS {
  BOOL InVBlank;
  UINT ScanLine;
};

// EnumAdapterModes fills it from the display's mode list, and GetAdapterDisplayMode from the
// screen size with RefreshRate fixed at 60.
struct D3DDISPLAYMODE {
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
};

struct D3DDISPLAYMODEEX {
  // Set by the caller to the size of this record.
  UINT Size;
  UINT Width, Height, RefreshRate;
  D3DFORMAT Format;
  D3DSCANLINEORDERING ScanLineOrdering;
};

// GetAdapterIdentifier zeroes the whole record, then fills only Driver, Description and
// DeviceName, each cut to its array size. The four ids therefore read as zero.
struct D3DADAPTER_IDENTIFIER9 {
  char Driver[512];
  char Description[512];
  char DeviceName[32];
  uint32_t VendorId, DeviceId, SubSysId, Revision;
};

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth;
  UINT BackBufferHeight;
  D3DFORMAT BackBufferFormat;
  UINT BackBufferCount;
  D3DMULTISAMPLE_TYPE MultiSampleType;
  DWORD MultiSampleQuality;
  D3DSWAPEFFECT SwapEffect;
  // Device creation uses this window when it is non-null and falls back to the window argument
  // otherwise; both windows must still exist.
  HWND hDeviceWindow;
  BOOL Windowed;
  // When true, AutoDepthStencilFormat names the depth buffer to create; D16 is the only depth
  // format CheckDeviceFormat and CheckDepthStencilMatch accept.
  BOOL EnableAutoDepthStencil;
  D3DFORMAT AutoDepthStencilFormat;
  DWORD Flags;
  UINT FullScreen_RefreshRateInHz;
  UINT PresentationInterval;
};

// The capabilities the graphics code reads (a subset of the record, same names).
struct D3DCAPS9 {
  D3DDEVTYPE DeviceType;
  UINT AdapterOrdinal;
  DWORD DevCaps;
  DWORD PrimitiveMiscCaps;
  DWORD RasterCaps;
  DWORD ZCmpCaps;
  DWORD SrcBlendCaps;
  DWORD DestBlendCaps;
  DWORD AlphaCmpCaps;
  DWORD ShadeCaps;
  DWORD TextureCaps;
  DWORD TextureFilterCaps;
  DWORD TextureAddressCaps;
  DWORD MaxTextureWidth;
  DWORD MaxTextureHeight;
  DWORD MaxVolumeExtent;
  DWORD MaxAnisotropy;
  DWORD TextureOpCaps;
  DWORD MaxTextureBlendStages;
  DWORD MaxSimultaneousTextures;
  DWORD MaxActiveLights;
  // MakeCaps reports 0xFFFFF (1048575) for both the primitive count and the vertex index limit.
  DWORD MaxPrimitiveCount;
  DWORD MaxVertexIndex;
  DWORD MaxStreams;
  DWORD VertexShaderVersion;
  DWORD MaxVertexShaderConst;
  DWORD PixelShaderVersion;
  // MakeCaps reports 1, so only one render target can be bound at a time.
  DWORD NumSimultaneousRTs;
};

}  // namespace tervalo::platform
