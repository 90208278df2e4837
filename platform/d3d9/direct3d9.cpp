// direct3d9.cpp -- the Direct3D 9 object: adapter facts, formats, modes, capabilities and device creation.
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/d3d9/d3d9_internal.h"
#include "platform/d3d9/gl_context.h"
#include "platform/window/display.h"
#include "platform/window/window.h"

namespace tervalo::platform {

namespace d3d9 {

// The formats CheckDeviceFormat accepts for a texture or surface without render-target usage.
// X1R5G5B5 has a size in BytesPerPixel but is not accepted here.
bool IsTextureFormat(D3DFORMAT format) {
  return format == D3DFMT_R5G6B5 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8 ||
         format == D3DFMT_A1R5G5B5 || format == D3DFMT_A4R4G4B4 || format == D3DFMT_A8;
}

// The formats accepted with render-target usage and as the colour side of CheckDepthStencilMatch;
// a subset of IsTextureFormat.
bool IsRenderTargetFormat(D3DFORMAT format) {
  return format == D3DFMT_R5G6B5 || format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8;
}

// Gives 0 for any format without a fixed size here, such as R8G8B8, the depth formats other than
// D16, and the compressed DXT formats. A zero result therefore means no per-pixel size is known.
int BytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      return 4;
    case D3DFMT_R5G6B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_D16:
      return 2;
    case D3DFMT_A8:
      return 1;
    default:
      return 0;
  }
}

// A 16-bit desktop maps to R5G6B5; any other depth, such as 24 or 32 bits, maps to X8R8G8B8.
D3DFORMAT DesktopFormat() { return GetDesktopColorBits() == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

// Builds a fixed capability set and reads the test switches at call time, so each GetDeviceCaps
// call reflects the switches as they stand then. The switches can drop blend-op support, add the
// square-only texture limit, or override either shader version.
D3DCAPS9 MakeCaps() {
  const D3D9TestSwitches& switches = Switches();
  D3DCAPS9 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW |
                           D3DPMISCCAPS_TSSARGTEMP | (switches.no_blend_op ? 0 : D3DPMISCCAPS_BLENDOP);
  caps.ShadeCaps = D3DPSHADECAPS_COLORGOURAUDRGB | D3DPSHADECAPS_ALPHAGOURAUDBLEND;
  caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_ALPHA |
                     D3DPTEXTURECAPS_MIPMAP | D3DPTEXTURECAPS_VOLUMEMAP |
                     (switches.square_only ? D3DPTEXTURECAPS_SQUAREONLY : 0);
  caps.MaxTextureWidth = 2048;
  caps.MaxTextureHeight = 2048;
  caps.MaxVolumeExtent = 256;
  caps.MaxAnisotropy = 1;
  caps.MaxTextureBlendStages = 8;
  caps.MaxSimultaneousTextures = 8;
  caps.MaxActiveLights = 8;
  caps.MaxPrimitiveCount = 0xFFFFF;
  caps.MaxVertexIndex = 0xFFFFF;
  caps.MaxStreams = 1;
  // A switch value of 0 means no override; the default then becomes D3DVS_VERSION(2, 0) =
  // 0xFFFE0200, and likewise 0xFFFF0200 for the pixel shader.
  caps.VertexShaderVersion = switches.vertex_shader_version != 0 ? switches.vertex_shader_version : D3DVS_VERSION(2, 0);
  caps.MaxVertexShaderConst = 256;
  caps.PixelShaderVersion = switches.pixel_shader_version != 0 ? switches.pixel_shader_version : D3DPS_VERSION(2, 0);
  caps.NumSimultaneousRTs = 1;
  return caps;
}

namespace {

// The display's modes by size and refresh, each once (the display lists them per colour depth).
std::vector<DEVMODEA> DistinctModes() {
  // Each mode is compared against every mode already kept, and the first entry seen for a given
  // size and refresh rate is kept along with its other fields.
  std::vector<DEVMODEA> modes;
  DEVMODEA mode{};
  // EnumDisplaySettingsA overwrites the same DEVMODEA on each pass, and the loop stops at the
  // first index where it returns 0.
  for (int i = 0; EnumDisplaySettingsA(i, &mode) != 0; ++i) {
    bool seen = false;
    for (const DEVMODEA& known : modes) {
      // Once a match is found, the || skips the remaining comparisons, but the loop still runs to
      // the end of the list.
      seen = seen || (known.width == mode.width && known.height == mode.height &&
                      known.refresh_rate == mode.refresh_rate);
    }
    if (!seen) modes.push_back(mode);
  }
  return modes;
}

// The two formats DesktopFormat can return. For any other format there are zero modes and
// EnumAdapterModes rejects the request, while both of these formats list the same modes.
bool IsModeFormat(D3DFORMAT format) { return format == D3DFMT_R5G6B5 || format == D3DFMT_X8R8G8B8; }

// Reports a single adapter 0 backed by OpenGL; ex_ records whether the object came from
// Direct3DCreate9Ex, which is the only case where CreateDeviceEx is allowed.
class Direct3D9 final : public RefCounted<IDirect3D9Ex> {
 public:
  explicit Direct3D9(bool ex) : ex_(ex) {}

  UINT GetAdapterCount() override { return 1; }

  // The flags argument is ignored. Description takes the last OpenGL renderer name, or "OpenGL"
  // when that name is an empty string; it goes through "%s" so any '%' in it is copied literally.
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* identifier) override {
    if (adapter != 0 || identifier == nullptr) return D3DERR_INVALIDCALL;
    std::memset(identifier, 0, sizeof(*identifier));
    std::snprintf(identifier->Driver, sizeof(identifier->Driver), "OpenGL 3.3 core");
    const char* renderer = LastGlRenderer();
    std::snprintf(identifier->Description, sizeof(identifier->Description), "%s",
                  renderer[0] != '\0' ? renderer : "OpenGL");
    std::snprintf(identifier->DeviceName, sizeof(identifier->DeviceName), "display0");
    return D3D_OK;
  }

  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
    if (adapter != 0 || !IsModeFormat(format)) return 0;
    // This count and EnumAdapterModes each rebuild the mode list, so an index stays valid only
    // while the display's modes are unchanged.
    return static_cast<UINT>(DistinctModes().size());
  }

  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override {
    if (adapter != 0 || mode == nullptr || !IsModeFormat(format)) return D3DERR_INVALIDCALL;
    std::vector<DEVMODEA> modes = DistinctModes();
    if (index >= modes.size()) return D3DERR_INVALIDCALL;
    mode->Width = static_cast<UINT>(modes[index].width);
    mode->Height = static_cast<UINT>(modes[index].height);
    mode->RefreshRate = static_cast<UINT>(modes[index].refresh_rate);
    // The format is echoed from the request because DistinctModes merges entries across colour
    // depths.
    mode->Format = format;
    return D3D_OK;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
    if (adapter != 0 || mode == nullptr) return D3DERR_INVALIDCALL;
    // Width and height come from the current screen metrics, while the refresh rate is reported as
    // 60 whatever the display's actual rate.
    mode->Width = static_cast<UINT>(GetSystemMetrics(SM_CXSCREEN));
    mode->Height = static_cast<UINT>(GetSystemMetrics(SM_CYSCREEN));
    mode->RefreshRate = 60;
    mode->Format = DesktopFormat();
    return D3D_OK;
  }

  // The adapter format argument is ignored. Checks run in this order: depth-stencil usage (only
  // D16 passes), then volume textures (32-bit colour only, never as render target), then textures
  // and surfaces. For example, A8 passes as a plain texture but fails with RENDERTARGET set,
  // because it is not in IsRenderTargetFormat.
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage, D3DRESOURCETYPE resource,
                            D3DFORMAT format) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_DEPTHSTENCIL) != 0) return format == D3DFMT_D16 ? D3D_OK : D3DERR_NOTAVAILABLE;
    if (resource == D3DRTYPE_VOLUMETEXTURE) {
      return (format == D3DFMT_X8R8G8B8 || format == D3DFMT_A8R8G8B8) && (usage & D3DUSAGE_RENDERTARGET) == 0
                 ? D3D_OK
                 : D3DERR_NOTAVAILABLE;
    }
    if (resource != D3DRTYPE_TEXTURE && resource != D3DRTYPE_SURFACE) return D3DERR_NOTAVAILABLE;
    bool ok = (usage & D3DUSAGE_RENDERTARGET) != 0 ? IsRenderTargetFormat(format) : IsTextureFormat(format);
    return ok ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE multisample,
                                     DWORD* quality_levels) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    if (multisample != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
    // The quality-level output is optional; when given, it is set to 1 for the single supported
    // type.
    if (quality_levels != nullptr) *quality_levels = 1;
    return D3D_OK;
  }

  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE, D3DFORMAT, D3DFORMAT render_target,
                                 D3DFORMAT depth) override {
    if (adapter != 0) return D3DERR_INVALIDCALL;
    // Needs D16 depth and a colour format from IsRenderTargetFormat; the adapter format and device
    // type are ignored here.
    return depth == D3DFMT_D16 && IsRenderTargetFormat(render_target) ? D3D_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || caps == nullptr) return D3DERR_INVALIDCALL;
    *caps = MakeCaps();
    return D3D_OK;
  }

  // The behaviour flags are ignored. *device is nulled first and receives made only after Create
  // returns, so it stays null whenever Create fails before producing a device.
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND window, DWORD, D3DPRESENT_PARAMETERS* parameters,
                       IDirect3DDevice9** device) override {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    IDirect3DDevice9Ex* made = nullptr;
    HRESULT result = Create(adapter, type, window, parameters, false, &made);
    *device = made;
    return result;
  }

  HRESULT CreateDeviceEx(UINT adapter, D3DDEVTYPE type, HWND window, DWORD, D3DPRESENT_PARAMETERS* parameters,
                         D3DDISPLAYMODEEX*, IDirect3DDevice9Ex** device) override {
    if (device == nullptr) return D3DERR_INVALIDCALL;
    *device = nullptr;
    // A plain Direct3DCreate9 object has ex_ false, so its CreateDeviceEx always fails with
    // *device left null; the display-mode argument is ignored.
    if (!ex_) return D3DERR_INVALIDCALL;
    return Create(adapter, type, window, parameters, true, device);
  }

 private:
  HRESULT Create(UINT adapter, D3DDEVTYPE type, HWND window, D3DPRESENT_PARAMETERS* parameters, bool ex,
                 IDirect3DDevice9Ex** device) {
    // The creation counter increments before any check, so it counts every attempt, including
    // rejected ones.
    ++Counts().create_device;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || parameters == nullptr) return D3DERR_INVALIDCALL;
    // The test switch refuses only after the arguments have passed validation, returning
    // D3DERR_NOTAVAILABLE rather than D3DERR_INVALIDCALL.
    if (Switches().create_device_fails) {
      LogLine("device creation refused (test switch)");
      return D3DERR_NOTAVAILABLE;
    }
    HWND device_window = parameters->hDeviceWindow != nullptr ? parameters->hDeviceWindow : window;
    // Both windows are checked, so a gone window argument fails even when hDeviceWindow names
    // another window that still exists.
    if (IsWindowGone(window) || IsWindowGone(device_window)) return D3DERR_INVALIDCALL;
    return CreateGlDevice(device_window, *parameters, ex, device);
  }

  bool ex_;
};

}  // namespace

}  // namespace d3d9

// Reflects the renderer of the most recently created OpenGL device, not of a particular device
// passed in.
bool IsLastD3D9DeviceSoftwareRendered() { return d3d9::LastGlRendererIsSoftware(); }

IDirect3D9* Direct3DCreate9(UINT sdk_version) {
  if (sdk_version != D3D_SDK_VERSION) return nullptr;
  return new d3d9::Direct3D9(false);
}

// *object is nulled before any check, so every failure leaves it null. The SDK version is checked
// before the no_ex switch, so a wrong version reports D3DERR_INVALIDCALL even when the switch is
// set.
HRESULT Direct3DCreate9Ex(UINT sdk_version, IDirect3D9Ex** object) {
  if (object == nullptr) return D3DERR_INVALIDCALL;
  *object = nullptr;
  if (sdk_version != D3D_SDK_VERSION) return D3DERR_INVALIDCALL;
  if (d3d9::Switches().no_ex) return D3DERR_NOTAVAILABLE;
  *object = new d3d9::Direct3D9(true);
  return D3D_OK;
}

}  // namespace tervalo::platform
