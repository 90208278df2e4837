// filter_graph.cpp -- the filter graph over a GStreamer pipeline: decodebin feeding the graph's renderer,
// its sample grabber, an audio sink or nothing; preroll, run, pause, seek and end-of-stream.
#include <unistd.h>

#include <cstdio>
#include <atomic>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "platform/backend.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/gstreamer_api.h"
#include "platform/kernel/sync.h"
#include "platform/kernel/text_encoding.h"

namespace tervalo::platform {

namespace {

// Prerolling a file takes far less; past this the graph counts as not buildable.
constexpr GstClockTime kPrerollLimit = 10 * GST_SECOND;

// Why the last graph on this thread failed, in the engine's character set, until the caller takes it.
thread_local std::string t_failure;

// Converts the UTF-8 text to the engine's character set and overwrites any earlier failure on this
// thread, so the last failure noted is the one TakeMediaFailureText hands out.
void NoteFailure(const std::string& utf8) { t_failure = Utf8ToEngineText(utf8.c_str()); }

// GStreamer's own words for an error on the bus (the element that raised it and its message).
void NoteError(GstMessage* message) {
  // gst_message_parse_error hands back an owned error and debug string. Only the raising element's
  // name and the error's message reach the failure text; the debug string is freed unread.
  GError* error = nullptr;
  gchar* debug = nullptr;
  gst.gst_message_parse_error(message, &error, &debug);
  // A message with no source element is reported with "?" in place of the element name.
  const char* source = GST_MESSAGE_SRC(message) != nullptr ? GST_OBJECT_NAME(GST_MESSAGE_SRC(message)) : nullptr;
  NoteFailure(std::string("GStreamer: ") + (source != nullptr ? source : "?") + ": " +
              (error != nullptr && error->message != nullptr ? error->message : "unknown error"));
  if (error != nullptr) gst.g_error_free(error);
  gst.g_free(debug);
}
// The bus is polled in slices of this length, so a stall can be checked for between them; the
// ten-second limit allows at most 100 slices.
constexpr GstClockTime kPrerollStep = 100 * GST_MSECOND;
// How long pulling that stopped with no stream is given to bring an answer before the graph fails.
constexpr GstClockTime kStoppedGrace = GST_SECOND;

// decodebin drops an error that a demuxer raises while decodebin is still activating it, and a demuxer
// that pulls starts its streaming thread inside that activation: a damaged file can thus stop the demuxer
// with nothing said, and the pipeline neither prerolls nor fails. It shows as pulling tasks that have all
// stopped (typefind stops its own when the demuxer takes over) before any stream appeared.
bool PullingStopped(GstElement* pipeline) {
  // Walks every element recursively and each of its sink pads, stopping early once a started task
  // is found. Only pads in pull mode count; the rest are treated as stopped, so they neither keep
  // the answer false nor count as paused.
  bool running = false, paused = false;
  GstIterator* elements = gst.gst_bin_iterate_recurse(reinterpret_cast<GstBin*>(pipeline));
  GValue element = G_VALUE_INIT;
  while (!running && gst.gst_iterator_next(elements, &element) == GST_ITERATOR_OK) {
    GstIterator* pads = gst.gst_element_iterate_sink_pads(static_cast<GstElement*>(gst.g_value_get_object(&element)));
    GValue item = G_VALUE_INIT;
    while (!running && gst.gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
      GstPad* pad = static_cast<GstPad*>(gst.g_value_get_object(&item));
      gst.g_mutex_lock(GST_OBJECT_GET_LOCK(pad));
      // The pad's mode is read under its object lock because a streaming thread can change it
      // while activating the pad.
      bool pulling = GST_PAD_MODE(pad) == GST_PAD_MODE_PULL;
      gst.g_mutex_unlock(GST_OBJECT_GET_LOCK(pad));
      GstTaskState state = pulling ? gst.gst_pad_get_task_state(pad) : GST_TASK_STOPPED;
      running = state == GST_TASK_STARTED;
      paused = paused || state == GST_TASK_PAUSED;
      // Each pad value is reset so the iterator can fill it again; the unset after the loop drops
      // whatever it last held.
      gst.g_value_reset(&item);
    }
    gst.g_value_unset(&item);
    gst.gst_iterator_free(pads);
    gst.g_value_reset(&element);
  }
  gst.g_value_unset(&element);
  gst.gst_iterator_free(elements);
  // Examples: typefind and demuxer both paused gives true; any started task gives false; no
  // pulling pad at all gives false, so pipelines that only push never start the grace countdown.
  return paused && !running;
}

// A mapped GStreamer buffer shown to a filter as a sample.
class BufferSample : public IMediaSample {
 public:
  // Maps the buffer read-only for the wrapper's lifetime and unmaps it in the destructor. Deliver
  // keeps the wrapper on its stack, so the pointer is valid only during the filter's call.
  explicit BufferSample(GstBuffer* buffer) : buffer_(buffer) { mapped_ = gst.gst_buffer_map(buffer_, &map_, GST_MAP_READ); }
  ~BufferSample() override {
    if (mapped_) gst.gst_buffer_unmap(buffer_, &map_);
  }
  HRESULT GetPointer(uint8_t** data) override {
    if (data == nullptr) return E_POINTER;
    *data = mapped_ ? map_.data : nullptr;
    // A buffer that failed to map gives a null pointer, E_FAIL and a length of 0.
    return mapped_ ? S_OK : E_FAIL;
  }
  int32_t GetActualDataLength() override {
    if (!mapped_) return 0;
    // The interface returns a 32-bit length, so larger maps are clamped; a 3 GiB buffer reports
    // 0x7FFFFFFF.
    return map_.size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(map_.size);
  }

 private:
  GstBuffer* buffer_;
  GstMapInfo map_{};
  bool mapped_ = false;
};

// Declared early because the Facet methods forward to the graph, whose definition follows the
// facets.
class FilterGraph;

// The graph's other interfaces live inside it and share its reference count.
template <typename Interface>
class Facet : public Interface {
 public:
  // Each facet is a member of its graph, so this back pointer lives exactly as long as the facet.
  explicit Facet(FilterGraph* graph) : graph_(graph) {}
  // Counting goes to the graph: a reference held on any facet keeps the whole graph alive, and
  // releasing it counts against the graph.
  uint32_t AddRef() override;
  uint32_t Release() override;

 protected:
  FilterGraph* graph_;
};

class Control : public Facet<IMediaControl> {
 public:
  using Facet::Facet;
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
};

// Positions are in REFERENCE_TIME units of 100 ns, converted from GStreamer's nanoseconds by
// dividing or multiplying by 100.
class Seeking : public Facet<IMediaSeeking> {
 public:
  using Facet::Facet;
  HRESULT GetDuration(REFERENCE_TIME* duration) override;
  HRESULT GetStopPosition(REFERENCE_TIME* stop) override;
  HRESULT GetCurrentPosition(REFERENCE_TIME* current) override;
  HRESULT SetPositions(REFERENCE_TIME* current, uint32_t current_flags, REFERENCE_TIME* stop,
                       uint32_t stop_flags) override;
};

// End of stream is tracked through the graph's ended_ flag, which TakeEnd sets and SetPositions
// clears.
class Events : public Facet<IMediaEvent> {
 public:
  using Facet::Facet;
  HRESULT WaitForCompletion(int32_t milliseconds, int32_t* event_code) override;
};

// Only whether a clock is given matters; the pointer itself is never used.
class Clock : public Facet<IMediaFilter> {
 public:
  using Facet::Facet;
  HRESULT SetSyncSource(void* clock) override;
};

// Has no methods of its own; it exists so that asking for IID_IBasicAudio succeeds.
class Audio : public Facet<IBasicAudio> {
 public:
  using Facet::Facet;
};

// The audio renderer that Render puts after the grabber: a place in the graph, nothing heard.
class AudioRendererPlace : public IBaseFilter {
 public:
  // Has an input pin only. The pin can be null if allocation fails, which Render checks before
  // connecting it.
  AudioRendererPlace() { input_pin = new (std::nothrow) IPin(this, PINDIR_INPUT); }
};

class FilterGraph : public IGraphBuilder {
 public:
  // The facets get this graph as their owner. HandOver publishes the freshly initialized lock
  // before any streaming thread can take it.
  FilterGraph() : control(this), seeking(this), events(this), clock(this), audio(this) {
    InitializeCriticalSection(&lock_);
    HandOver();
  }
  ~FilterGraph() override {
    if (pipeline_ != nullptr) {
      // Stopping joins the streaming threads: after this no filter is called any more.
      gst.gst_element_set_state(pipeline_, GST_STATE_NULL);
      gst.gst_object_unref(pipeline_);
    }
    // The streaming threads touched the graph only under its lock: taking it once orders their last use
    // before the frees below (GLib's own joins are invisible to thread checkers).
    EnterCriticalSection(&lock_);
    LeaveCriticalSection(&lock_);
    // Drops the reference AddFilter took on each filter; this happens only after the pipeline has
    // stopped calling them.
    for (int i = 0; i < filter_count_; ++i) filters_[i]->Release();
    DeleteCriticalSection(&lock_);
  }

  // Answers the builder and five facets; any other IID, IID_IBaseFilter included, writes null and
  // returns E_NOINTERFACE.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    ComObject* found = nullptr;
    if (iid == IID_IGraphBuilder) found = this;
    if (iid == IID_IMediaControl) found = &control;
    if (iid == IID_IMediaSeeking) found = &seeking;
    if (iid == IID_IMediaEvent) found = &events;
    if (iid == IID_IMediaFilter) found = &clock;
    if (iid == IID_IBasicAudio) found = &audio;
    *out = found;
    if (found == nullptr) return E_NOINTERFACE;
    // The reference goes to the graph itself whichever facet was returned, matching
    // Facet::Release.
    AddRef();
    return S_OK;
  }

  // The graph holds its own reference on each filter, sets the filter's graph and copies the name,
  // truncated to 63 characters. A null name becomes empty.
  HRESULT AddFilter(IBaseFilter* filter, const char* name) override {
    if (filter == nullptr) return E_POINTER;
    // The array holds 16 filters; a seventeenth AddFilter fails with E_FAIL.
    if (filter_count_ == static_cast<int>(sizeof filters_ / sizeof filters_[0])) return E_FAIL;
    filter->AddRef();
    filter->graph = this;
    std::snprintf(filter->name, sizeof filter->name, "%s", name != nullptr ? name : "");
    filters_[filter_count_++] = filter;
    return S_OK;
  }

  // Gives a snapshot of the current filter pointers; this copy adds no references. The
  // enumerator's array has the same 16-entry capacity, so the copy always fits.
  HRESULT EnumFilters(IEnumFilters** out) override {
    if (out == nullptr) return E_POINTER;
    auto* list = new (std::nothrow) IEnumFilters();
    if (list == nullptr) return E_OUTOFMEMORY;
    for (int i = 0; i < filter_count_; ++i) list->items[list->count++] = filters_[i];
    *out = list;
    return S_OK;
  }

  // Only records the pairing on both pins. No media type is negotiated and GStreamer is not
  // touched. A pin that is already connected is refused.
  HRESULT ConnectDirect(IPin* out, IPin* in) override {
    if (out == nullptr || in == nullptr) return E_POINTER;
    if (out->connected != nullptr || in->connected != nullptr) return E_FAIL;
    out->connected = in;
    in->connected = out;
    return S_OK;
  }

  HRESULT RenderFile(const char* path, const char* /*ignored*/) override {
    // Cleared first so that TakeMediaFailureText reports only this attempt. A graph holds one
    // pipeline; a second render fails until Built has emptied the first.
    t_failure.clear();
    if (path == nullptr || pipeline_ != nullptr) return E_FAIL;
    std::string utf8 = EngineTextToUtf8(path);
    // An unreadable path fails before any pipeline exists, leaving no failure text.
    if (access(utf8.c_str(), R_OK) != 0) return E_FAIL;
    if (!MakePipeline()) return E_FAIL;
    GstElement* source = gst.gst_element_factory_make("filesrc", nullptr);
    // Built tears down the pipeline MakePipeline just made, so the graph stays usable.
    if (source == nullptr) return Built(E_FAIL);
    gst.g_object_set(source, "location", utf8.c_str(), nullptr);
    return Built(BuildFrom(source));
  }

  HRESULT Render(IPin* output) override {
    t_failure.clear();
    if (output == nullptr || pipeline_ != nullptr) return E_POINTER;
    // Only an output pin whose filter is an IMemoryReader can be rendered.
    auto* reader = dynamic_cast<IMemoryReader*>(output->Filter());
    if (reader == nullptr || !MakePipeline()) return E_FAIL;
    GstElement* source = gst.gst_element_factory_make("appsrc", nullptr);
    if (source == nullptr) return Built(E_FAIL);
    // Byte format with a plain stream type: the source offers its data as a non-seekable stream.
    gst.g_object_set(source, "format", GST_FORMAT_BYTES, "stream-type", GST_APP_STREAM_TYPE_STREAM, nullptr);
    // Wraps the reader's bytes with no destroy callback, so they must outlive the pipeline. The
    // whole block is pushed and end-of-stream is signalled before decoding starts.
    GstBuffer* buffer = gst.gst_buffer_new_wrapped_full(GST_MEMORY_FLAG_READONLY, const_cast<uint8_t*>(reader->data),
                                                    static_cast<gsize>(reader->size), 0,
                                                    static_cast<gsize>(reader->size), nullptr, nullptr);
    // gst_app_src_push_buffer takes ownership of the buffer.
    gst.gst_app_src_push_buffer(reinterpret_cast<GstAppSrc*>(source), buffer);
    gst.gst_app_src_end_of_stream(reinterpret_cast<GstAppSrc*>(source));
    // Building first means a failed build leaves the visible pins untouched.
    HRESULT hr = Built(BuildFrom(source));
    if (FAILED(hr)) return hr;
    // The graph as the caller sees it: reader -> grabber -> an audio renderer.
    if (grabber_ != nullptr && grabber_->input_pin != nullptr && grabber_->output_pin != nullptr) {
      // This is bookkeeping for callers walking the graph; the data itself flows through
      // GStreamer.
      ConnectDirect(output, grabber_->input_pin);
      auto* renderer = new (std::nothrow) AudioRendererPlace();
      if (renderer != nullptr) {
        // AddFilter takes the graph's reference and Release drops the creation one, leaving the
        // graph as sole owner; the pointer stays valid because the graph holds it.
        AddFilter(renderer, "Audio Renderer");
        renderer->Release();
        if (renderer->input_pin != nullptr) ConnectDirect(grabber_->output_pin, renderer->input_pin);
      }
    }
    // Succeeds even if the pin bookkeeping could not be completed.
    return S_OK;
  }

  // Streaming thread: a decoded stream appeared.
  void OnPadAdded(GstPad* pad) {
    // The acquire pairs with HandOver's release in BuildFrom, before the pipeline started
    // streaming.
    TakeOver();
    // Streams may appear on several streaming threads at once; the main thread reads the sinks after preroll.
    EnterCriticalSection(&lock_);
    GstCaps* caps = gst.gst_pad_get_current_caps(pad);
    // A pad with no caps fixed yet is asked what it can produce. Only the first structure's name
    // decides the kind; with no caps the kind is empty and the stream is discarded.
    if (caps == nullptr) caps = gst.gst_pad_query_caps(pad, nullptr);
    const char* kind = caps != nullptr && gst.gst_caps_get_size(caps) > 0
                           ? gst.gst_structure_get_name(gst.gst_caps_get_structure(caps, 0))
                           : "";
    std::string name = kind;
    if (caps != nullptr) gst.gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    GstElement* sink = nullptr;
    // Only the first video stream reaches the renderer and the first audio stream the grabber.
    // With no grabber, the first audio stream goes to an audio output. For example, with a grabber
    // and two audio streams, the second goes to Discard.
    if (name.rfind("video/", 0) == 0 && video_renderer_ != nullptr && video_sink_ == nullptr) {
      sink = video_sink_ = Branch("videoconvert", "video/x-raw,format=BGR", &OnVideoSample);
    } else if (name.rfind("audio/", 0) == 0 && grabber_ != nullptr && grabber_sink_ == nullptr) {
      sink = grabber_sink_ = Branch("audioconvert dithering=0 noise-shaping=0",
                                    "audio/x-raw,format={S16LE,U8},layout=interleaved,channels=[1,2]", &OnAudioSample);
    } else if (name.rfind("audio/", 0) == 0 && grabber_ == nullptr && !audio_linked_) {
      audio_linked_ = true;
      sink = Branch("audioconvert ! audioresample", nullptr, nullptr);
    }
    if (sink == nullptr) {
      // Discard does not set linked_, so a file whose streams were all discarded counts as
      // unplayable in BuildFrom.
      sink = Discard();
    } else {
      linked_ = true;
    }
    // branch_head_ was just set by Branch, AddBranch or Discard. Holding the lock keeps a
    // concurrent pad-added call from replacing it before the link. If building the branch failed,
    // the pad stays unlinked.
    GstPad* sink_pad = sink != nullptr ? gst.gst_element_get_static_pad(branch_head_, "sink") : nullptr;
    if (sink_pad != nullptr) {
      gst.gst_pad_link(pad, sink_pad);
      gst.gst_object_unref(sink_pad);
    }
    LeaveCriticalSection(&lock_);
  }

  // Without a clock the sinks take samples as fast as they are decoded.
  void ApplySync(bool sync) {
    // sync_ is stored under the lock so a branch built later on a streaming thread picks up the
    // new value; the sinks are set after releasing it.
    EnterCriticalSection(&lock_);
    sync_ = sync;
    GstElement* sinks[2] = {video_sink_, grabber_sink_};
    LeaveCriticalSection(&lock_);
    for (GstElement* sink : sinks)
      if (sink != nullptr) gst.g_object_set(sink, "sync", sync ? TRUE : FALSE, nullptr);
  }

  Control control;
  Seeking seeking;
  Events events;
  Clock clock;
  Audio audio;

  // Non-null from MakePipeline until a failed build or the destructor.
  GstElement* pipeline_ = nullptr;
  // Set when preroll, TakeEnd or a bus message reports end of stream or an error; cleared by a
  // seek.
  bool ended_ = false;
  // -1 means no stop position was set, and GetStopPosition falls back to the duration.
  REFERENCE_TIME stop_ = -1;
  bool sync_ = true;

  // A graph that could not be built is emptied, so that it can render something else.
  HRESULT Built(HRESULT hr) {
    // Successes pass through untouched. A failure stops and frees the pipeline and clears the
    // branch state, keeping the chosen renderer and grabber because the filter list is unchanged.
    if (SUCCEEDED(hr)) return hr;
    gst.gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst.gst_object_unref(pipeline_);
    EnterCriticalSection(&lock_);
    pipeline_ = nullptr;
    video_sink_ = grabber_sink_ = branch_head_ = nullptr;
    audio_linked_ = linked_ = ended_ = false;
    LeaveCriticalSection(&lock_);
    return hr;
  }

  // Picks the first video renderer and the first sample grabber among the added filters. Once
  // picked, they are kept across rebuilds.
  bool MakePipeline() {
    GstElement* pipeline = gst.gst_pipeline_new(nullptr);
    if (pipeline == nullptr) return false;
    EnterCriticalSection(&lock_);
    pipeline_ = pipeline;
    for (int i = 0; i < filter_count_; ++i) {
      if (video_renderer_ == nullptr) video_renderer_ = dynamic_cast<CBaseVideoRenderer*>(filters_[i]);
      if (grabber_ == nullptr) grabber_ = dynamic_cast<ISampleGrabber*>(filters_[i]);
    }
    LeaveCriticalSection(&lock_);
    return true;
  }

  // Until gst_bin_add_many the source is owned here, so a missing decodebin must unref it;
  // afterwards the pipeline owns both elements.
  HRESULT BuildFrom(GstElement* source) {
    GstElement* decoder = gst.gst_element_factory_make("decodebin", nullptr);
    if (decoder == nullptr) {
      gst.gst_object_unref(source);
      return E_FAIL;
    }
    gst.gst_bin_add_many(reinterpret_cast<GstBin*>(pipeline_), source, decoder, nullptr);
    if (!gst.gst_element_link(source, decoder)) return E_FAIL;
    // The unary plus turns the capture-free lambda into a plain function pointer. The graph is
    // passed as user data with no destroy notify, because the destructor stops the pipeline before
    // freeing.
    gst.g_signal_connect_data(decoder, "pad-added", G_CALLBACK(+[](GstElement*, GstPad* pad, gpointer self) {
                                static_cast<FilterGraph*>(self)->OnPadAdded(pad);
                              }),
                              this, nullptr, static_cast<GConnectFlags>(0));
    // Published before PAUSED, since that state change starts the streaming threads that call
    // OnPadAdded.
    HandOver();
    if (gst.gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return E_FAIL;
    bool prerolled = WaitForPreroll();
    EnterCriticalSection(&lock_);
    bool linked = linked_;
    GstElement* video = video_sink_;
    GstElement* audio = grabber_sink_;
    LeaveCriticalSection(&lock_);
    // A pipeline that prerolled without linking anything gets its own text; other failures already
    // left one from WaitForPreroll.
    if (prerolled && !linked) NoteFailure("GStreamer found no stream in it that this graph plays");
    if (!prerolled || !linked) return E_FAIL;
    // Caps are fixed after preroll, so this is when the renderer is offered its type. A refusal
    // fails the whole build.
    if (video != nullptr && FAILED(OfferVideoType(video))) return E_FAIL;
    if (audio != nullptr) TakeAudioType(audio);
    return S_OK;
  }

  // Waits in 100 ms slices for ASYNC_DONE, up to 10 s. An error is noted and an end of stream sets
  // ended_, and either stops the wait without success. The wait also ends after 1 s of consecutive
  // slices in which no branch exists and PullingStopped holds.
  bool WaitForPreroll() {
    GstBus* bus = gst.gst_element_get_bus(pipeline_);
    bool ok = false;
    GstClockTime waited = 0;
    GstClockTime stopped_for = 0;
    while (waited < kPrerollLimit && stopped_for < kStoppedGrace) {
      GstMessage* message = gst.gst_bus_timed_pop_filtered(
          bus, kPrerollStep, static_cast<GstMessageType>(GST_MESSAGE_ASYNC_DONE | GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
      if (message == nullptr) {
        waited += kPrerollStep;
        EnterCriticalSection(&lock_);
        bool streams = branch_head_ != nullptr;
        LeaveCriticalSection(&lock_);
        // The count resets whenever a branch appears or a task runs. Ten stalled slices in a row
        // reach the one-second grace and end the wait without a message.
        stopped_for = !streams && PullingStopped(pipeline_) ? stopped_for + kPrerollStep : 0;
        continue;
      }
      GstMessageType type = GST_MESSAGE_TYPE(message);
      if (type == GST_MESSAGE_ERROR) NoteError(message);
      gst.gst_mini_object_unref(GST_MINI_OBJECT_CAST(message));
      if (type == GST_MESSAGE_ASYNC_DONE) ok = true;
      // An end of stream during preroll sets ended_ but leaves ok false, so the build fails.
      if (type == GST_MESSAGE_EOS) ended_ = true;
      break;
    }
    gst.gst_object_unref(bus);
    // Keeps the more specific text NoteError may already have left.
    if (!ok && t_failure.empty()) NoteFailure("GStreamer did not get ready to play it");
    return ok;
  }

  // Builds "queue ! <convert> [! capsfilter] ! sink" in the pipeline; returns the sink, keeps the head.
  GstElement* Branch(const char* convert, const char* caps, GstFlowReturn (*on_sample)(GstAppSink*, gpointer)) {
    // For example, Branch("videoconvert", "video/x-raw,format=BGR", ...) parses "queue !
    // videoconvert ! capsfilter caps=video/x-raw,format=BGR". TRUE ghosts the unlinked pads,
    // giving the bin a sink and a src.
    std::string description = std::string("queue ! ") + convert;
    if (caps != nullptr) description += std::string(" ! capsfilter caps=") + caps;
    GError* error = nullptr;
    GstElement* bin = gst.gst_parse_bin_from_description(description.c_str(), TRUE, &error);
    if (bin == nullptr) {
      NoteFailure("GStreamer could not make \"" + description + "\": " + (error != nullptr ? error->message : ""));
      if (error != nullptr) gst.g_error_free(error);
      return nullptr;
    }
    GstElement* sink;
    // Three kinds of sink: an appsink feeding a filter, a timed fakesink when headless, or the
    // audio output.
    if (on_sample != nullptr) {
      sink = gst.gst_element_factory_make("appsink", nullptr);
      GstAppSinkCallbacks callbacks{};
      callbacks.new_sample = on_sample;
      gst.gst_app_sink_set_callbacks(reinterpret_cast<GstAppSink*>(sink), &callbacks, this, nullptr);
      gst.g_object_set(sink, "sync", sync_ ? TRUE : FALSE, nullptr);
    } else if (IsHeadless()) {
      sink = gst.gst_element_factory_make("fakesink", nullptr);
      // With sync on, headless playback still takes real time.
      gst.g_object_set(sink, "sync", TRUE, nullptr);
    } else {
      sink = gst.gst_element_factory_make("autoaudiosink", nullptr);
    }
    // The bin is not yet in the pipeline, so it is unref'd here.
    if (sink == nullptr) {
      gst.gst_object_unref(bin);
      return nullptr;
    }
    return AddBranch(bin, sink);
  }

  // Unwanted streams end in an unsynced fakesink, so they never wait on the clock.
  GstElement* Discard() {
    GstElement* sink = gst.gst_element_factory_make("fakesink", nullptr);
    if (sink == nullptr) return nullptr;
    gst.g_object_set(sink, "sync", FALSE, nullptr);
    gst.gst_bin_add(reinterpret_cast<GstBin*>(pipeline_), sink);
    // The sink is added while the pipeline is changing state, so it is brought to the pipeline's
    // state explicitly.
    gst.gst_element_sync_state_with_parent(sink);
    branch_head_ = sink;
    return sink;
  }

  // The sink reaches the pipeline's state before the bin, so the bin never pushes into a stopped
  // sink.
  GstElement* AddBranch(GstElement* bin, GstElement* sink) {
    gst.gst_bin_add_many(reinterpret_cast<GstBin*>(pipeline_), bin, sink, nullptr);
    gst.gst_element_link(bin, sink);
    gst.gst_element_sync_state_with_parent(sink);
    gst.gst_element_sync_state_with_parent(bin);
    branch_head_ = bin;
    return sink;
  }

  // Returns a reference the caller must unref, or null when the sink pad has no negotiated caps.
  static GstCaps* SinkCaps(GstElement* sink) {
    GstPad* pad = gst.gst_element_get_static_pad(sink, "sink");
    GstCaps* caps = gst.gst_pad_get_current_caps(pad);
    gst.gst_object_unref(pad);
    return caps;
  }

  // For example, 320x240 caps give biWidth 320, biHeight -240 and 24 bits per pixel. A missing
  // width or height stays 0.
  HRESULT OfferVideoType(GstElement* sink) {
    GstCaps* caps = SinkCaps(sink);
    if (caps == nullptr) return E_FAIL;
    int width = 0, height = 0;
    GstStructure* s = gst.gst_caps_get_structure(caps, 0);
    gst.gst_structure_get_int(s, "width", &width);
    gst.gst_structure_get_int(s, "height", &height);
    gst.gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    VIDEOINFOHEADER info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height marks top-down rows in a BITMAPINFOHEADER.
    info.bmiHeader.biHeight = -height;  // rows arrive top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    // pbFormat points at the local header, so it is valid only during the two renderer calls
    // below.
    AM_MEDIA_TYPE type{MEDIATYPE_Video, MEDIASUBTYPE_RGB24, FORMAT_VideoInfo, sizeof info,
                       reinterpret_cast<uint8_t*>(&info)};
    HRESULT hr = video_renderer_->CheckMediaType(&type);
    if (FAILED(hr)) return hr;
    return video_renderer_->SetMediaType(&type);
  }

  // Fills the grabber's 18-byte WAVEFORMATEX block, little-endian. For stereo S16LE at 44100 Hz:
  // tag 1 (PCM), channels 2, rate 44100, block align 4, bytes per second 176400, bits 16, extra
  // size 0.
  void TakeAudioType(GstElement* sink) {
    GstCaps* caps = SinkCaps(sink);
    if (caps == nullptr) return;
    GstStructure* s = gst.gst_caps_get_structure(caps, 0);
    int channels = 0, rate = 0;
    gst.gst_structure_get_int(s, "channels", &channels);
    gst.gst_structure_get_int(s, "rate", &rate);
    const char* format = gst.gst_structure_get_string(s, "format");
    // Only U8 gives 8 bits; any other format, S16LE per the capsfilter, gives 16.
    int bits = format != nullptr && std::strcmp(format, "U8") == 0 ? 8 : 16;
    gst.gst_mini_object_unref(GST_MINI_OBJECT_CAST(caps));
    // Missing channels or rate leaves the grabber's connected_type as it was.
    if (channels <= 0 || rate <= 0) return;
    uint8_t* f = grabber_->format_block;
    auto put16 = [](uint8_t* at, uint32_t v) { at[0] = v & 0xFF; at[1] = (v >> 8) & 0xFF; };
    auto put32 = [&](uint8_t* at, uint32_t v) { put16(at, v); put16(at + 2, v >> 16); };
    uint32_t align = static_cast<uint32_t>(channels * bits / 8);
    put16(f, 1);
    put16(f + 2, static_cast<uint32_t>(channels));
    put32(f + 4, static_cast<uint32_t>(rate));
    put32(f + 8, align * static_cast<uint32_t>(rate));
    put16(f + 12, align);
    put16(f + 14, static_cast<uint32_t>(bits));
    put16(f + 16, 0);
    // The type's format pointer is the grabber's own block, as GetConnectedMediaType promises.
    grabber_->connected_type = AM_MEDIA_TYPE{MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, 18, f};
  }

  // Trampolines from appsink's C callback to the graph passed as user data.
  static GstFlowReturn OnVideoSample(GstAppSink* sink, gpointer self) {
    return static_cast<FilterGraph*>(self)->Deliver(sink, true);
  }
  static GstFlowReturn OnAudioSample(GstAppSink* sink, gpointer self) {
    return static_cast<FilterGraph*>(self)->Deliver(sink, false);
  }

  // Runs on a streaming thread. The filter pointers are read under the lock, but the filter is
  // called after releasing it, so a filter that blocks does not hold up OnPadAdded or ApplySync.
  // GST_FLOW_OK is returned in every case, so streaming continues.
  GstFlowReturn Deliver(GstAppSink* sink, bool video) {
    TakeOver();
    GstSample* sample = gst.gst_app_sink_pull_sample(sink);
    if (sample == nullptr) return GST_FLOW_OK;
    GstBuffer* buffer = gst.gst_sample_get_buffer(sample);
    if (buffer != nullptr) {
      // The wrapper is destroyed at the end of this block, so the buffer is unmapped before the
      // sample holding it is unref'd.
      BufferSample wrapped(buffer);
      EnterCriticalSection(&lock_);
      CBaseVideoRenderer* renderer = video_renderer_;
      ISampleGrabber* grabber = grabber_;
      LeaveCriticalSection(&lock_);
      if (video) {
        renderer->DoRenderSample(&wrapped);
      } else {
        grabber->Deliver(&wrapped);
      }
    }
    gst.gst_mini_object_unref(GST_MINI_OBJECT_CAST(sample));
    return GST_FLOW_OK;
  }

  // Capacity 16, the same as IEnumFilters' items array.
  IBaseFilter* filters_[16] = {};
  int filter_count_ = 0;
  CBaseVideoRenderer* video_renderer_ = nullptr;
  ISampleGrabber* grabber_ = nullptr;
  GstElement* video_sink_ = nullptr;
  GstElement* grabber_sink_ = nullptr;
  // The head of the most recently built branch; OnPadAdded links to it and WaitForPreroll treats
  // non-null as "a stream appeared".
  GstElement* branch_head_ = nullptr;
  // Set once the first audio stream has taken the audio output, when there is no grabber.
  bool audio_linked_ = false;
  // True once any stream has reached the renderer, the grabber or the audio output.
  bool linked_ = false;
  // Guards what the streaming threads and the main thread share here (a lock thread checkers can see).
  CRITICAL_SECTION lock_;
  // GStreamer hands the graph to its pooled threads through its own locks, which thread checkers cannot see:
  // the main thread releases what it set up (the lock above included) before streaming starts, and each
  // callback acquires it on entry.
  std::atomic<int> handed_over_{0};
  // The counter's value is never used; the release increment and acquire load exist only to make
  // the ordering visible to thread checkers.
  void HandOver() { handed_over_.fetch_add(1, std::memory_order_release); }
  void TakeOver() { (void)handed_over_.load(std::memory_order_acquire); }
};

// Defined here because forwarding needs FilterGraph complete.
template <typename Interface>
uint32_t Facet<Interface>::AddRef() {
  return graph_->AddRef();
}
template <typename Interface>
uint32_t Facet<Interface>::Release() {
  return graph_->Release();
}

// Publishes the graph before each state change, since any change may start streaming threads. An
// async or successful change both give S_OK.
HRESULT SetState(FilterGraph* graph, GstState state) {
  if (graph->pipeline_ == nullptr) return E_FAIL;
  graph->HandOver();
  return gst.gst_element_set_state(graph->pipeline_, state) == GST_STATE_CHANGE_FAILURE ? E_FAIL : S_OK;
}

HRESULT Control::Run() { return SetState(graph_, GST_STATE_PLAYING); }
HRESULT Control::Pause() { return SetState(graph_, GST_STATE_PAUSED); }
// Stop goes to READY rather than NULL, so the pipeline can be run again.
HRESULT Control::Stop() { return SetState(graph_, GST_STATE_READY); }

// Notes an end of stream or an error waiting on the bus; true when one was seen.
bool TakeEnd(FilterGraph* graph, GstClockTime wait, int32_t* code) {
  // A wait of 0 only polls. The message is consumed, so only one call reports it. Without a
  // message, the answer is whatever ended_ already says.
  GstBus* bus = gst.gst_element_get_bus(graph->pipeline_);
  GstMessage* message =
      gst.gst_bus_timed_pop_filtered(bus, wait, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gst.gst_object_unref(bus);
  if (message == nullptr) return graph->ended_;
  // End of stream maps to EC_COMPLETE; an error maps to EC_ERRORABORT.
  if (code != nullptr) *code = GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS ? EC_COMPLETE : EC_ERRORABORT;
  gst.gst_mini_object_unref(GST_MINI_OBJECT_CAST(message));
  graph->ended_ = true;
  return true;
}

HRESULT Seeking::GetDuration(REFERENCE_TIME* duration) {
  if (duration == nullptr) return E_POINTER;
  gint64 ns = 0;
  // An unknown or negative duration, or no pipeline, gives 0. For example, 2.5 s is 2,500,000,000
  // ns, or 25,000,000 units.
  if (graph_->pipeline_ == nullptr || !gst.gst_element_query_duration(graph_->pipeline_, GST_FORMAT_TIME, &ns) || ns < 0) ns = 0;
  *duration = ns / 100;
  return S_OK;
}

HRESULT Seeking::GetStopPosition(REFERENCE_TIME* stop) {
  if (stop == nullptr) return E_POINTER;
  if (graph_->stop_ >= 0) {
    *stop = graph_->stop_;
    return S_OK;
  }
  // With no stop position set, the duration stands in as the stop.
  return GetDuration(stop);
}

HRESULT Seeking::GetCurrentPosition(REFERENCE_TIME* current) {
  if (current == nullptr) return E_POINTER;
  REFERENCE_TIME stop = 0;
  GetStopPosition(&stop);
  // At the end of the stream the position is the stop position.
  if (graph_->pipeline_ == nullptr || TakeEnd(graph_, 0, nullptr)) {
    *current = stop;
    return S_OK;
  }
  gint64 ns = 0;
  if (!gst.gst_element_query_position(graph_->pipeline_, GST_FORMAT_TIME, &ns) || ns < 0) ns = 0;
  *current = ns / 100 > stop && stop > 0 ? stop : ns / 100;
  return S_OK;
}

HRESULT Seeking::SetPositions(REFERENCE_TIME* current, uint32_t current_flags, REFERENCE_TIME* stop,
                              uint32_t stop_flags) {
  if (graph_->pipeline_ == nullptr) return E_FAIL;
  REFERENCE_TIME duration = 0;
  GetDuration(&duration);
  // The stop is only stored, not sent to GStreamer. It is clamped to 0 at the bottom and, when the
  // duration is known, to the duration at the top.
  if (stop != nullptr && stop_flags == AM_SEEKING_AbsolutePositioning) {
    graph_->stop_ = *stop < 0 ? 0 : (duration > 0 && *stop > duration ? duration : *stop);
  }
  if (current == nullptr || current_flags != AM_SEEKING_AbsolutePositioning) return S_OK;
  // Positions outside the stream are clamped to it.
  REFERENCE_TIME target = *current < 0 ? 0 : (duration > 0 && *current > duration ? duration : *current);
  // Cleared before seeking so the next end of stream is reported again.
  graph_->ended_ = false;
  gboolean ok = gst.gst_element_seek_simple(graph_->pipeline_, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                                        static_cast<gint64>(target) * 100);
  return ok ? S_OK : E_FAIL;
}

HRESULT Events::WaitForCompletion(int32_t milliseconds, int32_t* event_code) {
  if (graph_->pipeline_ == nullptr) return E_FAIL;
  int32_t code = EC_COMPLETE;
  // A negative time only polls; 250 ms becomes 250,000,000 ns.
  GstClockTime wait = milliseconds < 0 ? 0 : static_cast<GstClockTime>(milliseconds) * GST_MSECOND;
  bool was_ended = graph_->ended_;
  // S_OK only for the call that takes the end message off the bus. When ended_ is already set,
  // whether from preroll, an earlier call or GetCurrentPosition, the answer is VFW_E_TIMEOUT.
  if (was_ended || !TakeEnd(graph_, wait, &code)) return VFW_E_TIMEOUT;
  if (event_code != nullptr) *event_code = code;
  return S_OK;
}

HRESULT Clock::SetSyncSource(void* clock) {
  // Any non-null pointer turns sync on, and null turns it off.
  graph_->ApplySync(clock != nullptr);
  return S_OK;
}

// Has only an input pin. No GStreamer element backs it, and MakePipeline never picks it as
// renderer or grabber.
class NullRenderer : public IBaseFilter {
 public:
  NullRenderer() { input_pin = new (std::nothrow) IPin(this, PINDIR_INPUT); }
};

}  // namespace

std::string TakeMediaFailureText() {
  std::string text;
  // Swapping hands the text out and leaves this thread's copy empty.
  text.swap(t_failure);
  return text;
}

// GStreamer is loaded and started with the first object asked for.
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, uint32_t /*context*/, const IID& iid, void** out) {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  t_failure.clear();
  // Aggregation is refused with E_FAIL.
  if (outer != nullptr) return E_FAIL;
  std::string why;
  // Every call asks LoadGStreamer, whose reason becomes the failure text on failure.
  if (!LoadGStreamer(&why)) {
    NoteFailure(why);
    return E_FAIL;
  }
  if (clsid == CLSID_FilterGraph) {
    auto* graph = new (std::nothrow) FilterGraph();
    if (graph == nullptr) return E_OUTOFMEMORY;
    // QueryInterface adds a reference and Release drops the construction one, leaving the caller
    // the only reference. For an unknown IID the count reaches zero and the graph is deleted.
    HRESULT hr = graph->QueryInterface(iid, out);
    graph->Release();
    return hr;
  }
  // The null renderer is answered only as IID_IBaseFilter; its construction reference goes to the
  // caller.
  if (clsid == CLSID_NullRenderer && iid == IID_IBaseFilter) {
    auto* renderer = new (std::nothrow) NullRenderer();
    if (renderer == nullptr) return E_OUTOFMEMORY;
    *out = static_cast<IBaseFilter*>(renderer);
    return S_OK;
  }
  // Any other class, or the null renderer asked for another interface, gets E_NOINTERFACE.
  return E_NOINTERFACE;
}

}  // namespace tervalo::platform
