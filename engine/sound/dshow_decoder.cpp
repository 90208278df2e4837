// dshow_decoder.cpp -- the decoder of last resort: the whole data run through a filter graph at open,
// the PCM that the sample grabber sees collected into one block and served from there.
#include <cstring>
#include <new>

#include "engine/core/frame_events.h"
#include "engine/core/log.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"
#include "platform/dshow/dshow.h"

namespace tervalo {

using namespace platform;

namespace {

// Decodes an entire compressed stream once, at open, and then serves the PCM from memory.
// OpenDShowDecoder copies the stream into memory and builds a graph from a memory reader through a
// PCM sample grabber. It swaps the renderer chosen by Render for a null renderer and runs the
// graph to its end. Meanwhile the grabber's callback appends each sample to decoder->dshow.pcm on
// the streaming thread. Afterwards RefillDShowBlock copies output_block_size bytes at a time from
// that block, and CloseDShowDecoder frees it; every open failure goes through Fail, which logs,
// frees the block and resets the state.
constexpr int64_t kGrowStep = 0x100000;
// The block is addressed with 32-bit positions: PCM stops below 2 GB.
constexpr int64_t kMaxPcm = 0x7FFFFFFF;
// 100 ms waits; a conversion still running after this many is given up.
constexpr int kMaxWaits = 1200;

// Streaming thread: appends the sample to the block, growing it a megabyte at a time.
int CollectPcmSampleCallback(IMediaSample* sample, int64_t, int64_t, void* user) {
  auto* decoder = static_cast<SoundDecoderRecord*>(user);
  DShowDecoderState& d = decoder->dshow;
  // A null block means an earlier growth failed. Later samples are dropped, and the open then sees
  // the null block and fails.
  if (d.pcm == nullptr) return 0;
  uint8_t* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || data == nullptr) return 0;
  int64_t length = sample->GetActualDataLength();
  if (length <= 0) return 0;
  if (d.size + length > d.capacity) {
    int64_t capacity = d.capacity;
    while (d.size + length > capacity) capacity += kGrowStep;
    // Past kMaxPcm nothing is allocated, and the block is given up as if allocation had failed.
    auto* grown = capacity > kMaxPcm ? nullptr : static_cast<uint8_t*>(AllocTrackedMemory(capacity, __FILE__, __LINE__));
    if (grown == nullptr) {
      FreeTrackedMemory(d.pcm);
      d.pcm = nullptr;
      return 0;
    }
    std::memcpy(grown, d.pcm, static_cast<size_t>(d.size));
    FreeTrackedMemory(d.pcm);
    d.pcm = grown;
    d.capacity = capacity;
  }
  std::memcpy(d.pcm + d.size, data, static_cast<size_t>(length));
  d.size += length;
  return 0;
}

// The pin comes back with an added reference, which the caller must Release.
IPin* FindFilterPin(IBaseFilter* filter, PIN_DIRECTION direction) {
  IPin* pin = direction == PINDIR_INPUT ? filter->input_pin : filter->output_pin;
  if (pin != nullptr) pin->AddRef();
  return pin;
}

// The renderer that Render chose: the first filter with a connected input and no output.
bool ReplaceRenderer(IGraphBuilder* graph, IBaseFilter* null_renderer) {
  IEnumFilters* list = nullptr;
  if (FAILED(graph->EnumFilters(&list))) return false;
  bool done = false;
  IBaseFilter* filter = nullptr;
  while (!done && list->Next(1, &filter, nullptr) == S_OK) {
    IPin* in = FindFilterPin(filter, PINDIR_INPUT);
    IPin* out = FindFilterPin(filter, PINDIR_OUTPUT);
    IPin* upstream = nullptr;
    // Only a filter with a connected input and no output, other than the null renderer itself,
    // qualifies.
    if (in != nullptr && out == nullptr && filter != null_renderer && SUCCEEDED(in->ConnectedTo(&upstream))) {
      // Both ends of the old connection are broken before upstream is connected directly to the
      // null renderer.
      upstream->Disconnect();
      in->Disconnect();
      IPin* null_in = FindFilterPin(null_renderer, PINDIR_INPUT);
      // If ConnectDirect fails, done stays false and the enumeration moves on to the remaining
      // filters.
      done = null_in != nullptr && SUCCEEDED(graph->ConnectDirect(upstream, null_in));
      if (null_in != nullptr) null_in->Release();
      upstream->Release();
    }
    if (in != nullptr) in->Release();
    if (out != nullptr) out->Release();
    filter->Release();
  }
  list->Release();
  return done;
}

// Owns every graph object of one open. Since it is a local of OpenDShowDecoder, the graph is torn
// down on every return, success included, while the PCM block in decoder->dshow survives.
struct GraphParts {
  uint8_t* copy = nullptr;
  IMemoryReader* reader = nullptr;
  IBaseFilter* null_renderer = nullptr;
  IGraphBuilder* graph = nullptr;
  ISampleGrabber* grabber = nullptr;
  IMediaFilter* media_filter = nullptr;
  IMediaControl* control = nullptr;
  IMediaEvent* events = nullptr;

  ~GraphParts() {
    for (IUnknown* object : {static_cast<IUnknown*>(events), static_cast<IUnknown*>(control),
                             static_cast<IUnknown*>(media_filter), static_cast<IUnknown*>(grabber),
                             static_cast<IUnknown*>(graph), static_cast<IUnknown*>(null_renderer),
                             static_cast<IUnknown*>(reader)}) {
      // The reader is released before the copy it was built over is freed.
      if (object != nullptr) object->Release();
    }
    FreeTrackedMemory(copy);
  }
};

// Logs the message and any platform failure text, frees the PCM block, resets the decoder state
// and returns -1 for the caller to pass on.
int Fail(SoundDecoderRecord* decoder, const char* message) {
  if (message != nullptr) WriteLogText(message);
  std::string why = platform::TakeMediaFailureText();
  if (!why.empty()) WriteLogFormat("\n%s", why.c_str());
  FreeTrackedMemory(decoder->dshow.pcm);
  decoder->dshow = DShowDecoderState{};
  return -1;
}

// Runs the graph to its end; nullptr on success, else the message. The PCM block is looked at only after the
// callback has been taken off the grabber.
const char* RunToEnd(GraphParts& parts) {
  // Frame events are processed between 100 ms waits, and a nonzero result ends the run. 1200 waits
  // allow about 120 seconds.
  parts.control->Run();
  if (ProcessFrameEventsInner() != 0) return "MP3変換の途中でソフトが終了しました";
  for (int waits = 0; waits < kMaxWaits; ++waits) {
    int32_t code = 0;
    if (parts.events->WaitForCompletion(100, &code) == S_OK) {
      // Completion with EC_ERRORABORT counts as a failure; any other completion code is success.
      if (code == EC_ERRORABORT) return "MP3変換の途中でエラーが発生しました";
      return nullptr;
    }
    if (ProcessFrameEventsInner() != 0) return "MP3変換の途中でソフトが終了しました";
  }
  return "MP3変換の途中でエラーが発生しました";
}

}  // namespace

int OpenDShowDecoder(SoundDecoderRecord* decoder) {
  // The state is reset first, so Fail and the callback never see a block from an earlier open.
  decoder->dshow = DShowDecoderState{};
  int64_t size = GetStreamSize(decoder);
  decoder->reader.ops.SeekProc(decoder->reader.stream, 0, 0);
  // parts is declared before the first failing return, so its destructor covers every exit path.
  GraphParts parts;
  if (size <= 0) return Fail(decoder, "MP3変換用 K_CMemStream の作成に失敗しました");
  parts.copy = static_cast<uint8_t*>(AllocTrackedMemory(size, __FILE__, __LINE__));
  if (parts.copy == nullptr) return -1;
  if (ReadStreamBytes(decoder, parts.copy, static_cast<int>(size)) != size)
    return Fail(decoder, "MP3変換用 K_CMemStream の作成に失敗しました");
  // The in-memory stream is declared as MPEG-1 audio, from which Render builds the decoding chain.
  AM_MEDIA_TYPE stream_type{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG1Audio, GUID_NULL, 0, nullptr};
  parts.reader = new (std::nothrow) IMemoryReader(parts.copy, size, &stream_type);
  if (parts.reader == nullptr || parts.reader->output_pin == nullptr)
    return Fail(decoder, "MP3変換用 K_CMemReader の作成に失敗しました");
  if (FAILED(CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&parts.null_renderer))))
    return Fail(decoder, "MP3変換用 NullRender の作成に失敗しました");
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&parts.graph))))
    return Fail(decoder, "MP3変換用 IGraphBuilder の作成に失敗しました");
  // The grabber is given the PCM type and added to the graph before Render, so that Render can
  // connect through it.
  parts.grabber = new (std::nothrow) ISampleGrabber();
  if (parts.grabber == nullptr) return Fail(decoder, "MP3変換用 K_CSampleGrabber の作成に失敗しました");
  AM_MEDIA_TYPE pcm_type{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, GUID_NULL, 0, nullptr};
  if (FAILED(parts.grabber->SetMediaType(&pcm_type)))
    return Fail(decoder, "サンプルグラバフィルタのメディアタイプの設定に失敗しました");
  if (FAILED(parts.graph->AddFilter(parts.grabber, "SampleGrabber")))
    return Fail(decoder, "サンプルグラバフィルタのグラフへの追加に失敗しました");
  if (FAILED(parts.graph->AddFilter(parts.reader, "MemFile")))
    return Fail(decoder, "メモリファイルフィルタのグラフへの追加に失敗しました");
  if (FAILED(parts.graph->Render(parts.reader->output_pin))) return Fail(decoder, "グラフの構築に失敗しました");
  // The null renderer is added only after Render, and then takes the place of the renderer Render
  // picked.
  if (FAILED(parts.graph->AddFilter(parts.null_renderer, "File Renderer")))
    return Fail(decoder, "ヌルレンダラーフィルタのグラフへの追加に失敗しました");
  if (!ReplaceRenderer(parts.graph, parts.null_renderer))
    return Fail(decoder, "既存レンダラーをNullレンダラーと交換する処理が失敗しました");
  AM_MEDIA_TYPE connected{};
  if (FAILED(parts.grabber->GetConnectedMediaType(&connected)))
    return Fail(decoder, "音声が含まれていないか、オーディオフォーマットの取得に失敗しました。");
  // Only the first 16 bytes of the format, the fields read below, are required and copied.
  if (!(connected.formattype == FORMAT_WaveFormatEx) || connected.cbFormat < 16)
    return Fail(decoder, "サポート外のストリームフォーマットです。");
  WAVEFORMATEX wave{};
  std::memcpy(&wave, connected.pbFormat, 16);
  if (wave.wFormatTag != platform::WAVE_FORMAT_PCM || wave.nChannels == 0 || wave.nBlockAlign == 0)
    return Fail(decoder, "サポート外のオーディオフォーマットです。");
  WAVEFORMATEX& f = decoder->pcm_format;
  f = WAVEFORMATEX{};
  f.wFormatTag = platform::WAVE_FORMAT_PCM;
  f.nChannels = wave.nChannels;
  f.nSamplesPerSec = wave.nSamplesPerSec;
  f.nBlockAlign = wave.nBlockAlign;
  // Bits per sample come from the block alignment: 4 bytes across 2 channels gives 16 bits.
  f.wBitsPerSample = static_cast<uint16_t>(wave.nBlockAlign * 8 / wave.nChannels);
  // For example, a block alignment of 4 at 44100 Hz gives 176400 bytes per second.
  f.nAvgBytesPerSec = static_cast<uint32_t>(wave.nBlockAlign) * wave.nSamplesPerSec;
  if (FAILED(parts.grabber->SetCallback(&CollectPcmSampleCallback, decoder)))
    return Fail(decoder, "コールバック関数を設定できません");
  // The first block is sized at ten times the compressed size, capped at kMaxPcm. A 3 MB stream
  // starts with 30 MB, and the callback grows the block if that is not enough.
  int64_t capacity = size * 10 < kMaxPcm ? size * 10 : kMaxPcm;
  decoder->dshow.pcm = static_cast<uint8_t*>(AllocTrackedMemory(capacity, __FILE__, __LINE__));
  if (decoder->dshow.pcm == nullptr) return Fail(decoder, "PCMデータを格納するメモリ領域の確保に失敗しました");
  decoder->dshow.capacity = capacity;
  // The graph runs with its sync source cleared.
  if (FAILED(parts.graph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&parts.media_filter))) ||
      FAILED(parts.media_filter->SetSyncSource(nullptr)))
    return Fail(decoder, "IMediaFilter の取得に失敗しました");
  if (FAILED(parts.graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&parts.control))))
    return Fail(decoder, "IMediaControl の取得に失敗しました");
  if (FAILED(parts.graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&parts.events))))
    return Fail(decoder, "IMediaEvent の取得に失敗しました");
  const char* failure = RunToEnd(parts);
  // No sample reaches the block after this.
  parts.grabber->SetCallback(nullptr, nullptr);
  parts.control->Stop();
  // The checks run in order, so a lost block is reported before an empty result.
  if (failure == nullptr && decoder->dshow.pcm == nullptr) failure = "PCMデータを格納するメモリ領域の再確保に失敗しました";
  if (failure == nullptr && decoder->dshow.size == 0) failure = "音声が含まれていないか、オーディオフォーマットの取得に失敗しました。";
  if (failure != nullptr) return Fail(decoder, failure);
  decoder->kind = DECODER_KIND_DSHOW;
  // Each refill holds at most one second of PCM, since nAvgBytesPerSec is bytes per second.
  decoder->output_block_size = static_cast<int32_t>(f.nAvgBytesPerSec);
  decoder->data_size = static_cast<int32_t>(decoder->dshow.size);
  return 0;
}

// Returns -1 once every byte has been served. For example, with size 400000, block size 176400 and
// read_offset 352800, 47200 bytes are left and copied.
int RefillDShowBlock(SoundDecoderRecord* decoder) {
  DShowDecoderState& d = decoder->dshow;
  int64_t left = d.size - d.read_offset;
  if (left <= 0 || d.pcm == nullptr) return -1;
  int n = left < decoder->output_block_size ? static_cast<int>(left) : decoder->output_block_size;
  std::memcpy(decoder->output_block, d.pcm + d.read_offset, static_cast<size_t>(n));
  d.read_offset += n;
  decoder->bytes_in_block = n;
  return 0;
}

// Leaves the state reset, so a second close frees nothing further.
void CloseDShowDecoder(SoundDecoderRecord* decoder) {
  FreeTrackedMemory(decoder->dshow.pcm);
  decoder->dshow = DShowDecoderState{};
}

}  // namespace tervalo
