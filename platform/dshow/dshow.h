// dshow.h -- the filter-graph interfaces the movie and sound layers call, over GStreamer.
#pragma once

#include <cstdint>
#include <string>

#include "platform/kernel/sync.h"
#include "platform/types/bitmap_info.h"
#include "platform/types/com_result.h"
#include "platform/types/geometry.h"

namespace tervalo::platform {

using REFERENCE_TIME = int64_t;  // 100 ns units

inline constexpr HRESULT VFW_E_TIMEOUT = static_cast<HRESULT>(0x8004022Eu);

// Identifiers are small integers here: nothing outside this process ever sees them.
struct GUID {
  uint32_t value;
  bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;

inline constexpr GUID GUID_NULL{0};
inline constexpr CLSID CLSID_FilterGraph{1};
inline constexpr CLSID CLSID_NullRenderer{2};
inline constexpr IID IID_IGraphBuilder{10};
inline constexpr IID IID_IMediaControl{11};
inline constexpr IID IID_IMediaSeeking{12};
inline constexpr IID IID_IBasicAudio{13};
inline constexpr IID IID_IMediaEvent{14};
inline constexpr IID IID_IMediaFilter{15};
inline constexpr IID IID_IBaseFilter{16};
inline constexpr GUID MEDIATYPE_Video{20};
inline constexpr GUID MEDIATYPE_Audio{21};
inline constexpr GUID MEDIATYPE_Stream{22};
inline constexpr GUID MEDIASUBTYPE_RGB24{30};
inline constexpr GUID MEDIASUBTYPE_PCM{31};
inline constexpr GUID MEDIASUBTYPE_MPEG1Audio{32};
inline constexpr GUID FORMAT_VideoInfo{40};
inline constexpr GUID FORMAT_WaveFormatEx{41};

inline constexpr uint32_t CLSCTX_INPROC_SERVER = 1;
inline constexpr uint32_t CLSCTX_INPROC_HANDLER = 2;

struct AM_MEDIA_TYPE {
  GUID majortype;
  GUID subtype;
  GUID formattype;
  uint32_t cbFormat;
  uint8_t* pbFormat;
};

struct VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  uint32_t dwBitRate;
  uint32_t dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  BITMAPINFOHEADER bmiHeader;
};

// Reference-counted objects over the device stand-in's IUnknown; the last Release deletes.
class ComObject : public IUnknown {
 public:
  uint32_t AddRef() override;
  uint32_t Release() override;
  // Only the filter graph answers other interfaces; E_NOINTERFACE here.
  virtual HRESULT QueryInterface(const IID& iid, void** out);
  ~ComObject() override = default;

 private:
  int32_t references_ = 1;  // touched on the main thread only
};

class IMediaSample {
 public:
  virtual ~IMediaSample() = default;
  virtual HRESULT GetPointer(uint8_t** data) = 0;
  virtual int32_t GetActualDataLength() = 0;
};

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };

class IBaseFilter;

// A pin knows its filter and the pin it is connected to.
class IPin : public ComObject {
 public:
  IPin(IBaseFilter* filter, PIN_DIRECTION direction) : filter_(filter), direction_(direction) {}
  HRESULT QueryDirection(PIN_DIRECTION* direction);
  HRESULT ConnectedTo(IPin** pin);  // with a reference
  HRESULT Disconnect();
  IBaseFilter* Filter() const { return filter_; }
  IPin* connected = nullptr;

 private:
  IBaseFilter* filter_;
  PIN_DIRECTION direction_;
};

class IFilterGraph;

class IBaseFilter : public ComObject {
 public:
  ~IBaseFilter() override;
  // Null when the filter has no pin of that direction; no reference is added.
  IPin* input_pin = nullptr;
  IPin* output_pin = nullptr;
  IFilterGraph* graph = nullptr;  // set by AddFilter
  char name[64] = {};
};

// The base of a video renderer: the graph offers each stream's type, then hands it samples on its
// streaming thread.
class CBaseVideoRenderer : public IBaseFilter {
 public:
  CBaseVideoRenderer();
  virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT SetMediaType(const AM_MEDIA_TYPE* type) = 0;
  virtual HRESULT DoRenderSample(IMediaSample* sample) = 0;
};

// The sample grabber: passes audio through and shows every sample to its callback with the user word.
using SampleCallback = int (*)(IMediaSample* sample, int64_t start, int64_t stop, void* user);
class ISampleGrabber : public IBaseFilter {
 public:
  ISampleGrabber();
  ~ISampleGrabber() override;
  HRESULT SetMediaType(const AM_MEDIA_TYPE* type);  // MEDIATYPE_Audio / MEDIASUBTYPE_PCM only
  HRESULT GetConnectedMediaType(AM_MEDIA_TYPE* type);  // pbFormat is the grabber's own; do not free
  // Once SetCallback returns, the callback it replaced has finished and is not called again.
  HRESULT SetCallback(SampleCallback callback, void* user);
  void Deliver(IMediaSample* sample);  // streaming thread
  SampleCallback callback = nullptr;
  void* user = nullptr;
  CRITICAL_SECTION lock;
  AM_MEDIA_TYPE connected_type{};
  uint8_t format_block[18] = {};  // WAVEFORMATEX, once connected
};

// A source filter over bytes in memory (the caller keeps them alive until the graph is released).
class IMemoryReader : public IBaseFilter {
 public:
  IMemoryReader(const uint8_t* data, int64_t size, const AM_MEDIA_TYPE* output_type);
  const uint8_t* data;
  int64_t size;
};

class IEnumFilters : public ComObject {
 public:
  HRESULT Next(uint32_t count, IBaseFilter** filters, uint32_t* fetched);
  IBaseFilter* items[16] = {};
  int count = 0;
  int next = 0;
};

class IFilterGraph : public ComObject {
 public:
  virtual HRESULT AddFilter(IBaseFilter* filter, const char* name) = 0;
  virtual HRESULT EnumFilters(IEnumFilters** filters) = 0;
  virtual HRESULT ConnectDirect(IPin* out, IPin* in) = 0;
};

class IGraphBuilder : public IFilterGraph {
 public:
  // Both return once the graph has prerolled (bounded); the path is in the engine's character set.
  virtual HRESULT RenderFile(const char* path, const char* ignored) = 0;
  virtual HRESULT Render(IPin* output) = 0;
};

class IMediaControl : public ComObject {
 public:
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
};

inline constexpr uint32_t AM_SEEKING_NoPositioning = 0;
inline constexpr uint32_t AM_SEEKING_AbsolutePositioning = 1;

class IMediaSeeking : public ComObject {
 public:
  virtual HRESULT GetDuration(REFERENCE_TIME* duration) = 0;
  virtual HRESULT GetStopPosition(REFERENCE_TIME* stop) = 0;
  virtual HRESULT GetCurrentPosition(REFERENCE_TIME* current) = 0;
  virtual HRESULT SetPositions(REFERENCE_TIME* current, uint32_t current_flags, REFERENCE_TIME* stop,
                               uint32_t stop_flags) = 0;
};

class IBasicAudio : public ComObject {};

inline constexpr int32_t EC_COMPLETE = 1;
inline constexpr int32_t EC_ERRORABORT = 3;

class IMediaEvent : public ComObject {
 public:
  // VFW_E_TIMEOUT when nothing ended within the time (real milliseconds).
  virtual HRESULT WaitForCompletion(int32_t milliseconds, int32_t* event_code) = 0;
};

class IMediaFilter : public ComObject {
 public:
  virtual HRESULT SetSyncSource(void* clock) = 0;  // null: run as fast as the data comes
};

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t context, const IID& iid, void** out);

// Why the last object or graph asked for on this thread failed: the library missing from this machine, or
// GStreamer's own error text; empty when nothing failed since the last call, which empties it.
std::string TakeMediaFailureText();

// Tests: the soname GStreamer's core library is opened by (one that does not exist stands for a machine
// without it); null restores the real one.
void SetGStreamerSonameForTests(const char* soname);

}  // namespace tervalo::platform
