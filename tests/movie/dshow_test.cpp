// dshow_test.cpp -- the filter-graph side: the movie renderer, graph movies (AVI, from an archive) and the
// sound decoder of last resort, with media made by GStreamer's and libmp3lame's encoders.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "engine/core/tracked_memory.h"
#include "engine/file/arc_file.h"
#include "engine/graphics/graph_record.h"
#include "engine/movie/movie_renderer.h"
#include "engine/sound/sound_decoder.h"
#include "engine/sound/sound_state.h"
#include "file/kra_fixtures.h"
#include "movie/movie_fixture.h"
#include "support/audio_codecs.h"
#include "support/mpg123_reference.h"
#include "support/vorbis_fixture.h"

namespace tervalo::testing {
namespace {

using namespace platform;

// A sample over caller bytes.
class BytesSample : public IMediaSample {
 public:
  explicit BytesSample(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
  HRESULT GetPointer(uint8_t** data) override {
    *data = bytes_.data();
    return S_OK;
  }
  int32_t GetActualDataLength() override { return static_cast<int32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

AM_MEDIA_TYPE VideoType(VIDEOINFOHEADER* info, int width, int height, GUID subtype = MEDIASUBTYPE_RGB24) {
  *info = VIDEOINFOHEADER{};
  info->bmiHeader.biWidth = width;
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biBitCount = 24;
  return AM_MEDIA_TYPE{MEDIATYPE_Video, subtype, FORMAT_VideoInfo, sizeof *info, reinterpret_cast<uint8_t*>(info)};
}

TEST(MovieRenderer, ChecksTypesInOrder) {
  MovieRenderer* renderer = CreateMovieRenderer(nullptr, nullptr);
  VIDEOINFOHEADER info;
  AM_MEDIA_TYPE good = VideoType(&info, 4, 4);
  AM_MEDIA_TYPE wrong_format = good;
  wrong_format.formattype = FORMAT_WaveFormatEx;
  wrong_format.majortype = MEDIATYPE_Audio;  // the format is tested first
  AM_MEDIA_TYPE audio = good;
  audio.majortype = MEDIATYPE_Audio;
  AM_MEDIA_TYPE pcm = good;
  pcm.subtype = MEDIASUBTYPE_PCM;
  EXPECT_EQ(renderer->CheckMediaType(nullptr), E_POINTER);
  EXPECT_EQ(renderer->CheckMediaType(&wrong_format), E_INVALIDARG);
  EXPECT_EQ(renderer->CheckMediaType(&audio), E_FAIL);
  EXPECT_EQ(renderer->CheckMediaType(&pcm), E_FAIL);
  EXPECT_EQ(renderer->CheckMediaType(&good), S_OK);
  EXPECT_EQ(renderer->DoRenderSample(nullptr), E_POINTER);
  renderer->Release();
}

TEST(MovieRenderer, PitchBufferAndRowOrder) {
  int blocks = GetTrackedMemoryBlockCount();
  MovieRenderer* renderer = CreateMovieRenderer(nullptr, nullptr);
  VIDEOINFOHEADER info;
  AM_MEDIA_TYPE type = VideoType(&info, 321, 240);
  ASSERT_EQ(renderer->SetMediaType(&type), S_OK);
  EXPECT_EQ(renderer->pitch, 964);
  EXPECT_EQ(static_cast<int64_t>(renderer->pitch) * renderer->height, 231360);
  EXPECT_EQ(renderer->bottom_up, 1);
  // Row r of the sample holds the byte r: bottom-up, the buffer's first row is the sample's last.
  std::vector<uint8_t> rows(964 * 240);
  for (int r = 0; r < 240; ++r) std::fill(rows.begin() + r * 964, rows.begin() + (r + 1) * 964, static_cast<uint8_t>(r));
  BytesSample bottom_up(rows);
  ASSERT_EQ(renderer->DoRenderSample(&bottom_up), S_OK);
  EXPECT_EQ(renderer->new_frame, 1);
  EXPECT_EQ(renderer->frame_buffer[0], 239);
  EXPECT_EQ(renderer->frame_buffer[239 * 964 + 963], 0);
  type = VideoType(&info, 321, -240);
  ASSERT_EQ(renderer->SetMediaType(&type), S_OK);
  EXPECT_EQ(renderer->new_frame, 0);
  EXPECT_EQ(renderer->bottom_up, 0);
  ASSERT_EQ(renderer->DoRenderSample(&bottom_up), S_OK);
  EXPECT_EQ(renderer->frame_buffer[0], 0);
  EXPECT_EQ(renderer->frame_buffer[239 * 964], 239);
  // A short sample copies what it holds and no more.
  BytesSample short_sample(std::vector<uint8_t>(100, 0xAB));
  ASSERT_EQ(renderer->DoRenderSample(&short_sample), S_OK);
  EXPECT_EQ(renderer->frame_buffer[99], 0xAB);
  EXPECT_EQ(renderer->frame_buffer[100], 0);
  // Sizes that cannot be a frame are refused.
  type = VideoType(&info, 1 << 20, 1 << 20);
  EXPECT_TRUE(FAILED(renderer->SetMediaType(&type)));
  renderer->Release();
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// Runs a GStreamer pipeline that writes `path` to its end.
bool Encode(const std::string& description) {
  if (!gst_init_check(nullptr, nullptr, nullptr)) return false;
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  if (pipeline == nullptr) return false;
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* message = gst_bus_timed_pop_filtered(bus, 20 * GST_SECOND,
                                                   static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool ok = message != nullptr && GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS;
  if (message != nullptr) gst_message_unref(message);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class GraphMovieTest : public MovieTest {
 protected:
  std::string MakeAvi() {
    std::string path = folder_ + "/clip.avi";
    written_.push_back(path);
    EXPECT_TRUE(Encode("videotestsrc num-buffers=10 ! video/x-raw,width=32,height=24,framerate=10/1 ! jpegenc ! "
                       "avimux ! filesink location=" + path));
    return path;
  }
  std::string Log() {
    std::ifstream in(folder_ + "/Log.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Temporary copies go to a folder of this test's own: other tests running beside it make files in /tmp.
  void SetUp() override {
    MovieTest::SetUp();
    temp_folder_ = folder_ + "/temp";
    ASSERT_EQ(mkdir(temp_folder_.c_str(), 0700), 0);
    const char* saved = std::getenv("TMPDIR");
    had_tmpdir_ = saved != nullptr;
    if (had_tmpdir_) saved_tmpdir_ = saved;
    setenv("TMPDIR", temp_folder_.c_str(), 1);
  }
  void TearDown() override {
    if (had_tmpdir_) {
      setenv("TMPDIR", saved_tmpdir_.c_str(), 1);
    } else {
      unsetenv("TMPDIR");
    }
    rmdir(temp_folder_.c_str());
    MovieTest::TearDown();
  }

  int TempFiles() const {
    int count = 0;
    if (DIR* dir = opendir(temp_folder_.c_str())) {
      while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
      closedir(dir);
    }
    return count;
  }

  std::string temp_folder_;
  std::string saved_tmpdir_;
  bool had_tmpdir_ = false;
};

int g_callbacks = 0;
int CountCallback(MovieRecord*, int) { return ++g_callbacks; }

TEST_F(GraphMovieTest, AviOpensStoppedAndNeverCallsBack) {
  std::string path = MakeAvi();
  int threads = ThreadCount();
  int blocks = GetTrackedMemoryBlockCount();
  int width = 0, height = 0;
  int movie = OpenMovie(path.c_str(), &width, &height, 0);
  ASSERT_GE(movie, 0);
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 24);
  MovieRecord* record = GetMovieRecord(movie);
  EXPECT_EQ(record->theora, 0);
  EXPECT_EQ(record->stopped, 1);
  EXPECT_EQ(record->duration, 10000000);
  EXPECT_EQ(record->stop_position, 10000000);
  g_callbacks = 0;
  SetMovieFrameCallback(movie, &CountCallback, 0);
  for (int i = 0; i < 5; ++i) {
    RefreshMovieFrame(movie, 0);
    usleep(20000);  // real time for the streaming threads
  }
  EXPECT_EQ(g_callbacks, 0);
  // Played, it delivers top-down BGR frames and stops at its end (polled in real time, at most 5 s).
  record->resume = 1;
  ResumeAllMovies();
  for (int i = 0; i < 250 && record->stopped == 0; ++i) {
    RefreshMovieFrame(movie, 0);
    usleep(20000);
  }
  EXPECT_GT(g_callbacks, 0);
  EXPECT_EQ(record->stopped, 1);
  EXPECT_EQ(record->current_image, &record->frame_image);
  EXPECT_EQ(record->frame_image.pitch, 96);
  EXPECT_EQ(record->frame_image.layout.bits_per_pixel, 24);
  ASSERT_EQ(DisposeMovie(movie), 0);
  // Streaming threads end about half a second after their pipeline (polled, at most 5 s).
  for (int i = 0; i < 100 && ThreadCount() > threads; ++i) usleep(50000);
  EXPECT_LE(ThreadCount(), threads);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// A still picture has no duration: a sixtieth of a second stands in for it.
TEST_F(GraphMovieTest, NoDurationCountsAsOneSixtieth) {
  std::string path = folder_ + "/still.jpg";
  written_.push_back(path);
  ASSERT_TRUE(Encode("videotestsrc num-buffers=1 ! video/x-raw,width=16,height=8 ! jpegenc ! filesink location=" + path));
  int movie = OpenMovie(path.c_str(), nullptr, nullptr, 0);
  ASSERT_GE(movie, 0);
  EXPECT_EQ(GetMovieRecord(movie)->duration, 166666);
  DisposeMovie(movie);
}

TEST_F(GraphMovieTest, InsideAnArchiveRendersFromATemporaryCopy) {
  std::string avi = MakeAvi();
  std::vector<uint8_t> bytes = ReadAll(avi);
  std::vector<uint8_t> image = file_test::MakeImage({file_test::File("clip.avi", std::string(bytes.begin(), bytes.end()))});
  Write("movies.kra", image);
  int temps = TempFiles();
  std::string inner = folder_ + "/movies/clip.avi";
  int graph = ReadGraphFile(inner.c_str(), 0);
  ASSERT_GE(graph, 0);
  MovieRecord* record = GetMovieRecord(LookupGraphRecord(graph)->movie_handle);
  ASSERT_EQ(record->temp_file, 1);
  EXPECT_EQ(ReadAll(record->path), bytes);
  EXPECT_EQ(TempFiles(), temps + 1);
  ASSERT_EQ(ReleaseGraph(graph, 0), 0);
  EXPECT_EQ(TempFiles(), temps);
}

TEST_F(GraphMovieTest, GarbageIsNoMovie) {
  int temps = TempFiles();
  int blocks = GetTrackedMemoryBlockCount();
  std::string path = Write("noise.bin", std::vector<uint8_t>(3000, 0x33));
  EXPECT_EQ(ReadGraphFile(path.c_str(), 0), -1);
  std::string log = Log();
  EXPECT_NE(log.find("ムービーファイルオープン処理時にエラーが発生しました"), std::string::npos);
  EXPECT_NE(log.find("が開けませんでした"), std::string::npos);
  // GStreamer's own reason follows on its own line.
  EXPECT_NE(log.find("が開けませんでした\r\nGStreamer: "), std::string::npos) << log;
  EXPECT_EQ(TempFiles(), temps);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
  EXPECT_EQ(g_MovieState.live_count, 0);
}

// A sound file read as a graphic renders (its audio) but has no picture: no graphic, and the movie closes.
// A Theora movie too large for the decoder opens no movie at all.
TEST_F(GraphMovieTest, AudioOnlyAndHugeVideoMakeNoGraphic) {
  int blocks = GetTrackedMemoryBlockCount();
  std::vector<uint8_t> ogg = audio_fixtures::EncodeVorbis(audio_fixtures::TestSignal(8000, 1, 22050), 1, 22050);
  MovieSpec huge;
  huge.huge_header = true;
  for (const std::vector<uint8_t>& file : {ogg, MakeTheoraMovie(huge, Flat([](int) { return Yuv{16, 128, 128}; }))}) {
    std::string path = Write("no_picture.ogg", file);
    EXPECT_EQ(ReadGraphFile(path.c_str(), 0), -1);
    EXPECT_EQ(g_MovieState.live_count, 0);
  }
  std::string log = Log();
  EXPECT_NE(log.find("右記のグラフィックファイルの格納用グラフィック領域の作成に失敗しました"), std::string::npos);
  EXPECT_NE(log.find("ムービーファイルオープン処理時にエラーが発生しました"), std::string::npos);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

TEST_F(GraphMovieTest, MutatedFilesNeverCrashOrLeak) {
  int blocks = GetTrackedMemoryBlockCount();
  std::vector<uint8_t> avi = ReadAll(MakeAvi());
  std::mt19937 random(7);
  for (int round = 0; round < 16; ++round) {
    std::vector<uint8_t> bad = avi;
    if (round % 4 == 0) bad.resize(random() % bad.size());
    for (int i = 0; i < 1 + round % 6; ++i) bad[random() % bad.size()] = static_cast<uint8_t>(random());
    std::string path = Write("bad.avi", bad);
    int graph = ReadGraphFile(path.c_str(), 0);
    if (graph >= 0) ReleaseGraph(graph, 0);
  }
  EXPECT_EQ(g_MovieState.live_count, 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// The decoder of last resort, through the probe order with the others masked off.
class GraphSoundTest : public GraphMovieTest {
 protected:
  std::vector<int16_t> Decode(const std::vector<uint8_t>& file, int mask, int* result, WAVEFORMATEX* format) {
    SetSoundDecoderMask(mask);
    MemoryStream* memory = OpenMemoryStream(file.data(), static_cast<int>(file.size()));
    StreamReader reader{*GetMemoryStreamOps(), memory};
    SoundDecoderRecord decoder{};
    *result = OpenSoundDecoder(&reader, &decoder);
    std::vector<int16_t> out;
    if (*result == 0) {
      EXPECT_EQ(decoder.kind, DECODER_KIND_DSHOW);
      uint8_t* pcm = nullptr;
      int bytes = 0;
      EXPECT_EQ(DecodeWholeSound(&decoder, format, &pcm, &bytes), 0);
      out.assign(reinterpret_cast<int16_t*>(pcm), reinterpret_cast<int16_t*>(pcm) + bytes / 2);
      FreeTrackedMemory(pcm);
      // A position past the end is clamped to it: nothing more comes.
      SetDecoderPosition(&decoder, 0x7FFFFFF0 / 4);
      uint8_t rest[16];
      EXPECT_EQ(DecodeSoundData(&decoder, rest, sizeof rest), 0);
      CloseSoundDecoder(&decoder);
    }
    CloseMemoryStream(memory);
    SetSoundDecoderMask(0);
    return out;
  }
};

TEST_F(GraphSoundTest, Mp3EqualsMpg123) {
  audio_fixtures::Mp3Encoder lame;
  if (!lame.ok()) GTEST_SKIP() << "libmp3lame is not installed";
  std::vector<uint8_t> mp3 = lame.Encode(audio_fixtures::TestSignal(30000, 2, 22050), 2, 22050, 96);
  std::vector<int16_t> reference = audio_fixtures::DecodeMp3Directly(mp3, 22050, 2);
  int result = -1;
  WAVEFORMATEX format{};
  std::vector<int16_t> pcm = Decode(mp3, DECODER_MASK_MP3, &result, &format);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(format.nChannels, 2);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(format.wBitsPerSample, 16);
  EXPECT_EQ(pcm, reference);
}

TEST_F(GraphSoundTest, OggWithinOneStepOfVorbisfile) {
  std::vector<uint8_t> ogg = audio_fixtures::EncodeVorbis(audio_fixtures::TestSignal(20000, 1, 22050), 1, 22050);
  ASSERT_FALSE(ogg.empty());
  std::vector<int16_t> reference = audio_fixtures::DecodeVorbisDirectly(ogg);
  int result = -1;
  WAVEFORMATEX format{};
  std::vector<int16_t> pcm = Decode(ogg, DECODER_MASK_OGG, &result, &format);
  ASSERT_EQ(result, 0);
  EXPECT_EQ(format.nChannels, 1);
  // The same stream decoded by another build: lengths within one short Vorbis block (256 samples here;
  // the graph keeps the last packet's whole block), samples within 1.
  EXPECT_LE(std::abs(static_cast<long>(pcm.size()) - static_cast<long>(reference.size())), 256);
  size_t n = std::min(pcm.size(), reference.size());
  int worst = 0;
  for (size_t i = 0; i < n; ++i) worst = std::max(worst, std::abs(pcm[i] - reference[i]));
  EXPECT_LE(worst, 1);
}

TEST_F(GraphSoundTest, GarbageFailsWithItsLine) {
  int result = 0;
  WAVEFORMATEX format{};
  int blocks = GetTrackedMemoryBlockCount();
  Decode(std::vector<uint8_t>(4000, 0x11), 0, &result, &format);
  EXPECT_EQ(result, -1);
  EXPECT_NE(Log().find("グラフの構築に失敗しました\r\nGStreamer: "), std::string::npos) << Log();
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);
}

// A machine without GStreamer (a soname that does not exist stands for it): a movie and a sound for the
// decoder of last resort each fail with the engine's line and one naming the library; back, both work again.
class NoGStreamerTest : public GraphSoundTest {
 protected:
  void TearDown() override {
    SetGStreamerSonameForTests(nullptr);
    GraphSoundTest::TearDown();
  }
};

TEST_F(NoGStreamerTest, MoviesAndLastResortSoundsFailNamingTheLibrary) {
  std::string avi = MakeAvi();
  std::vector<uint8_t> ogg = audio_fixtures::EncodeVorbis(audio_fixtures::TestSignal(4000, 1, 22050), 1, 22050);
  ASSERT_FALSE(ogg.empty());
  int blocks = GetTrackedMemoryBlockCount();
  SetGStreamerSonameForTests("libtervalo-absent-gst.so.0");
  EXPECT_EQ(ReadGraphFile(avi.c_str(), 0), -1);
  int result = 0;
  WAVEFORMATEX format{};
  Decode(ogg, DECODER_MASK_OGG, &result, &format);
  EXPECT_EQ(result, -1);
  std::string log = Log();
  const std::string missing = "\r\nlibtervalo-absent-gst.so.0 could not be loaded: ";
  EXPECT_NE(log.find("CLSID_FilterGraph の作成に失敗しました" + missing), std::string::npos) << log;
  EXPECT_NE(log.find("MP3変換用 NullRender の作成に失敗しました" + missing), std::string::npos) << log;
  EXPECT_EQ(g_MovieState.live_count, 0);
  EXPECT_EQ(GetTrackedMemoryBlockCount(), blocks);

  SetGStreamerSonameForTests(nullptr);
  int graph = ReadGraphFile(avi.c_str(), 0);
  EXPECT_GE(graph, 0);
  if (graph >= 0) ReleaseGraph(graph, 0);
  Decode(ogg, DECODER_MASK_OGG, &result, &format);
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace tervalo::testing
