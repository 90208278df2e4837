// sound_decoder_test.cpp -- decoding WAVE, compressed WAVE, MP3 and Ogg Vorbis to PCM, whole and after seeks,
// against independent decoders; and the bad files that must be refused or cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"
#include "support/audio_codecs.h"
#include "support/mpg123_reference.h"
#include "support/vorbis_fixture.h"

using namespace tervalo;
using namespace audio_fixtures;

namespace {

// A decoder opened over a memory stream of `file`; closes both at the end of the scope.
class OpenDecoder {
 public:
  explicit OpenDecoder(const std::vector<uint8_t>& file) : file_(file) {
    memory_ = OpenMemoryStream(file_.data(), static_cast<int>(file_.size()));
    StreamReader reader{*GetMemoryStreamOps(), memory_};
    result_ = OpenSoundDecoder(&reader, &decoder_);
  }
  ~OpenDecoder() {
    if (result_ == 0) CloseSoundDecoder(&decoder_);
    CloseMemoryStream(memory_);
  }
  int result() const { return result_; }
  SoundDecoderRecord* get() { return &decoder_; }

  std::vector<int16_t> Whole() {
    WAVEFORMATEX format{};
    uint8_t* pcm = nullptr;
    int bytes = 0;
    EXPECT_EQ(DecodeWholeSound(&decoder_, &format, &pcm, &bytes), 0);
    std::vector<int16_t> out(reinterpret_cast<int16_t*>(pcm), reinterpret_cast<int16_t*>(pcm) + bytes / 2);
    FreeTrackedMemory(pcm);
    return out;
  }

  // Reads to the end in pieces of `piece` bytes.
  std::vector<int16_t> Rest(int piece = 1000) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> buffer(piece);
    for (;;) {
      int got = DecodeSoundData(&decoder_, buffer.data(), piece);
      if (got <= 0) break;
      bytes.insert(bytes.end(), buffer.begin(), buffer.begin() + got);
    }
    std::vector<int16_t> out(bytes.size() / 2);
    if (!out.empty()) std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
  }

 private:
  std::vector<uint8_t> file_;
  MemoryStream* memory_ = nullptr;
  SoundDecoderRecord decoder_{};
  int result_ = -1;
};

// Each decoder test starts with every decoder allowed and leaves them so, whatever it masked before an
// assertion ended it.
class DecoderTest : public ::testing::Test {
 protected:
  void SetUp() override { SetSoundDecoderMask(0); }
  void TearDown() override { SetSoundDecoderMask(0); }
};
class WaveDecoder : public DecoderTest {};
class CompressedWaveDecoder : public DecoderTest {};
class Mp3Decoder : public DecoderTest {};
class OggDecoder : public DecoderTest {};

std::vector<int16_t> Tail(const std::vector<int16_t>& samples, size_t from) {
  return std::vector<int16_t>(samples.begin() + static_cast<long>(std::min(from, samples.size())), samples.end());
}

}  // namespace

TEST_F(WaveDecoder, PcmWholeInPiecesAndAfterSeeks) {
  std::vector<int16_t> signal = TestSignal(30000, 2, 22050);
  std::vector<uint8_t> bext = {'b', 'e', 'x', 't', 3, 0, 0, 0, 1, 2, 3, 0};
  std::vector<uint8_t> junk = {'j', 'u', 'n', 'k', 1, 0, 0, 0, 9, 0};
  std::vector<uint8_t> file = MakeWave(PcmFormatBody(2, 22050, 16), SamplesToBytes(signal), junk);
  file.insert(file.begin() + 12, bext.begin(), bext.end());
  uint32_t riff = static_cast<uint32_t>(file.size() - 8);
  std::memcpy(file.data() + 4, &riff, 4);

  OpenDecoder d(file);
  ASSERT_EQ(d.result(), 0);
  EXPECT_EQ(d.get()->kind, DECODER_KIND_WAVE);
  EXPECT_EQ(d.get()->pcm_format.nChannels, 2);
  EXPECT_EQ(d.get()->pcm_format.nAvgBytesPerSec, 88200u);
  EXPECT_EQ(GetDecoderOutputSize(d.get()), 120000);
  EXPECT_EQ(d.Whole(), signal);
  SetDecoderPosition(d.get(), 0);
  EXPECT_EQ(d.Rest(777), signal);
  EXPECT_EQ(d.get()->end, 1);
  SetDecoderPosition(d.get(), 12345);
  EXPECT_EQ(d.get()->end, 0);
  EXPECT_EQ(d.Rest(), Tail(signal, 12345 * 2));
}

TEST_F(WaveDecoder, SmallSeeksAreIgnoredFromSixteenBytesOn) {
  std::vector<int16_t> signal = TestSignal(1000, 1, 8000);
  OpenDecoder d(MakeWave(PcmFormatBody(1, 8000, 16), SamplesToBytes(signal)));
  ASSERT_EQ(d.result(), 0);
  std::vector<int16_t> first(50);
  DecodeSoundData(d.get(), first.data(), 100);
  SetDecoderPosition(d.get(), 57);  // 14 bytes ahead: ignored
  std::vector<int16_t> next(1);
  DecodeSoundData(d.get(), next.data(), 2);
  EXPECT_EQ(next[0], signal[50]);
  SetDecoderPosition(d.get(), 59);  // 16 bytes ahead of 51: carried out
  DecodeSoundData(d.get(), next.data(), 2);
  EXPECT_EQ(next[0], signal[59]);
}

TEST_F(WaveDecoder, SixteenByteFormatTakesBitsFromBlockAlign) {
  std::vector<uint8_t> body = PcmFormatBody(1, 11025, 8);
  body[14] = 12;  // a wrong bits field
  OpenDecoder d(MakeWave(body, {0, 128, 255, 7}));
  ASSERT_EQ(d.result(), 0);
  EXPECT_EQ(d.get()->pcm_format.wBitsPerSample, 8);
  EXPECT_EQ(d.get()->pcm_format.cbSize, 0);
}

TEST_F(WaveDecoder, BadFilesAreRefusedOrCutShort) {
  std::vector<uint8_t> data = SamplesToBytes(TestSignal(100, 2, 8000));
  struct Case {
    const char* name;
    int field_offset;  // into the "fmt " body
    int width;
  };
  const Case zeroed[] = {{"channels", 2, 2}, {"rate", 4, 4}, {"byte rate", 8, 4}, {"block align", 12, 2}};
  // The filter graph, the decoder of last resort, reads some of these on its own: the WAVE decoders are meant.
  SetSoundDecoderMask(DECODER_MASK_DSHOW);
  for (const Case& c : zeroed) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> body = PcmFormatBody(2, 8000, 16);
    for (int k = 0; k < c.width; ++k) body[c.field_offset + k] = 0;
    OpenDecoder d(MakeWave(body, data));
    EXPECT_EQ(d.result(), -1);
  }
  SetSoundDecoderMask(0);
  // A data chunk that claims more than the file holds gives what is there, in whole frames.
  std::vector<uint8_t> file = MakeWave(PcmFormatBody(2, 8000, 16), data);
  uint32_t huge = 0x7FFFFFF0;
  std::memcpy(file.data() + 40, &huge, 4);
  file.erase(file.end() - 3, file.end());
  {
    OpenDecoder d(file);
    ASSERT_EQ(d.result(), 0);
    std::vector<int16_t> whole = d.Whole();
    EXPECT_EQ(whole.size(), (data.size() - 4) / 2);
    std::vector<int16_t> signal = TestSignal(100, 2, 8000);
    EXPECT_EQ(whole, std::vector<int16_t>(signal.begin(), signal.end() - 2));
  }
  // A chunk before "data" that runs past the end, a cut header, no "fmt ", not RIFF at all.
  std::vector<uint8_t> past = {'l', 'i', 's', 't', 0xFF, 0xFF, 0, 0};
  std::vector<std::vector<uint8_t>> refused = {
      MakeWave(PcmFormatBody(2, 8000, 16), data, past),
      std::vector<uint8_t>(file.begin(), file.begin() + 30),
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},
      std::vector<uint8_t>(200, 0x41),
  };
  for (size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(i);
    OpenDecoder d(refused[i]);
    EXPECT_EQ(d.result(), -1);
  }
}

namespace {

// `file` with `chunk` put between "WAVE" and "fmt ", the RIFF size kept right.
std::vector<uint8_t> WithChunkBeforeFormat(std::vector<uint8_t> file, const std::vector<uint8_t>& chunk) {
  file.insert(file.begin() + 12, chunk.begin(), chunk.end());
  uint32_t riff = static_cast<uint32_t>(file.size() - 8);
  std::memcpy(file.data() + 4, &riff, 4);
  return file;
}

// Built in a sized block: g++ 12 warns falsely on chains of vector inserts.
std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
  std::vector<uint8_t> chunk(8 + body.size() + (body.size() & 1), 0);
  std::memcpy(chunk.data(), id, 4);
  uint32_t size = static_cast<uint32_t>(body.size());
  std::memcpy(chunk.data() + 4, &size, 4);
  if (!body.empty()) std::memcpy(chunk.data() + 8, body.data(), body.size());
  return chunk;
}

// A WAVE_FORMAT_EXTENSIBLE "fmt " body: the PCM head with tag 0xFFFE, 22 extra bytes and the sub-format.
std::vector<uint8_t> ExtensibleFormatBody(int channels, int rate, int bits, uint16_t sub_format) {
  std::vector<uint8_t> body = PcmFormatBody(channels, rate, bits, true);
  body[0] = 0xFE;
  body[1] = 0xFF;
  body[16] = 22;
  Put16(body, static_cast<uint32_t>(bits));     // valid bits
  Put32(body, channels == 1 ? 0x4u : 0x3u);    // speaker mask
  const uint8_t guid_tail[14] = {0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
  Put16(body, sub_format);
  body.insert(body.end(), guid_tail, guid_tail + 14);
  return body;
}

}  // namespace

TEST_F(WaveDecoder, AnyChunksBeforeTheFormatAreWalkedOver) {
  std::vector<int16_t> signal = TestSignal(2000, 2, 11025);
  std::vector<uint8_t> plain = MakeWave(PcmFormatBody(2, 11025, 16), SamplesToBytes(signal));
  std::vector<uint8_t> info = Chunk("INFO", {'T', 'u', 'm', 'b', 'l', 'e', 0});
  struct Case {
    const char* name;
    std::vector<uint8_t> before;
  };
  const Case cases[] = {
      {"LIST", Chunk("LIST", [&] { std::vector<uint8_t> b = {'I', 'N', 'F', 'O'}; b.insert(b.end(), info.begin(), info.end()); return b; }())},
      {"JUNK", Chunk("JUNK", std::vector<uint8_t>(28, 0))},
      {"odd size, padded", Chunk("abcd", {1, 2, 3})},
      {"empty", Chunk("fact", {})},
      {"bext then LIST", [&] { std::vector<uint8_t> b = Chunk("bext", {9, 9}); std::vector<uint8_t> l = Chunk("LIST", {'a', 'b', 'c', 'd'}); b.insert(b.end(), l.begin(), l.end()); return b; }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = WithChunkBeforeFormat(plain, c.before);
    OpenDecoder d(file);
    ASSERT_EQ(d.result(), 0);
    EXPECT_EQ(d.get()->kind, DECODER_KIND_WAVE);
    EXPECT_EQ(d.get()->format_chunk_position, 12 + static_cast<int>(c.before.size()) + 8);
    EXPECT_EQ(d.get()->data_start, static_cast<int32_t>(file.size() - signal.size() * 2));
    EXPECT_EQ(d.Whole(), signal);
  }
  // A chunk before "fmt " that claims more than the file holds is still refused.
  OpenDecoder past(WithChunkBeforeFormat(plain, {'L', 'I', 'S', 'T', 0xFF, 0xFF, 0, 0}));
  EXPECT_EQ(past.result(), -1);
}

TEST_F(WaveDecoder, ExtensiblePcmIsPcm) {
  struct Case {
    int channels, bits;
  };
  const Case cases[] = {{1, 8}, {2, 8}, {1, 16}, {2, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bits");
    std::vector<uint8_t> data(4000);
    uint32_t x = 7;
    for (auto& b : data) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    std::vector<uint8_t> plain_file = MakeWave(PcmFormatBody(c.channels, 16000, c.bits), data);
    std::vector<uint8_t> extensible_file = MakeWave(ExtensibleFormatBody(c.channels, 16000, c.bits, 1), data);
    OpenDecoder plain(plain_file);
    OpenDecoder extensible(extensible_file);
    ASSERT_EQ(plain.result(), 0);
    ASSERT_EQ(extensible.result(), 0);
    EXPECT_EQ(extensible.get()->kind, DECODER_KIND_WAVE);
    const WAVEFORMATEX& f = extensible.get()->pcm_format;
    EXPECT_EQ(f.wFormatTag, platform::WAVE_FORMAT_PCM);
    EXPECT_EQ(f.nChannels, c.channels);
    EXPECT_EQ(f.nSamplesPerSec, 16000u);
    EXPECT_EQ(f.wBitsPerSample, c.bits);
    EXPECT_EQ(f.nBlockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(GetDecoderOutputSize(extensible.get()), 4000);
    EXPECT_EQ(extensible.Whole(), plain.Whole());
  }
  // Extensible files that are not 8/16-bit PCM in one or two channels stay refused.
  const std::vector<uint8_t> data(600, 1);
  const std::vector<std::vector<uint8_t>> refused = {
      MakeWave(ExtensibleFormatBody(2, 16000, 16, 3), data),  // float sub-format
      MakeWave(ExtensibleFormatBody(2, 16000, 24, 1), data),
      MakeWave(ExtensibleFormatBody(4, 16000, 16, 1), data),
      MakeWave([] { std::vector<uint8_t> b = ExtensibleFormatBody(2, 16000, 16, 1); b.resize(18); b[16] = 0; return b; }(),
               data),  // no extra part
  };
  // The filter graph, the decoder of last resort, reads some of these on its own: the WAVE decoders are meant.
  SetSoundDecoderMask(DECODER_MASK_DSHOW);
  for (size_t i = 0; i < refused.size(); ++i) {
    SCOPED_TRACE(i);
    OpenDecoder d(refused[i]);
    EXPECT_EQ(d.result(), -1);
  }
  SetSoundDecoderMask(0);
}

TEST_F(CompressedWaveDecoder, EachFormatMatchesLibsndfileWholeAndAfterSeeks) {
  SndFile sndfile;
  if (!sndfile.ok()) GTEST_SKIP() << "libsndfile is not installed";
  struct Case {
    const char* name;
    int subformat;
    int channels;
  };
  const Case cases[] = {{"ms adpcm", SndFile::MS_ADPCM, 2},
                        {"ima adpcm", SndFile::IMA_ADPCM, 1},
                        {"a-law", SndFile::ALAW, 1},
                        {"mu-law", SndFile::ULAW, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> file = sndfile.Encode(TestSignal(40000, c.channels, 11025), c.channels, 11025, c.subformat);
    int channels = 0;
    std::vector<int16_t> reference = sndfile.Decode(file, &channels);
    OpenDecoder d(file);
    ASSERT_EQ(d.result(), 0);
    EXPECT_EQ(d.get()->kind, DECODER_KIND_ACM);
    std::vector<int16_t> whole = d.Whole();
    EXPECT_EQ(static_cast<int>(whole.size() * 2), GetDecoderOutputSize(d.get()));
    ASSERT_GE(whole.size(), reference.size());
    EXPECT_EQ(std::vector<int16_t>(whole.begin(), whole.begin() + static_cast<long>(reference.size())), reference);
    // Forward past several blocks, then backward: each lands on the exact byte.
    for (int frame : {30001, 777, 0, 25000}) {
      SCOPED_TRACE(frame);
      SetDecoderPosition(d.get(), frame);
      EXPECT_EQ(d.Rest(4096), Tail(whole, static_cast<size_t>(frame) * c.channels));
    }
  }
}

TEST_F(Mp3Decoder, FrameHeaderSizesAndRates) {
  struct Case {
    uint8_t b1, b2, b3;
    int frame_bytes, kbps, rate, channels, samples;
  };
  const Case cases[] = {
      {0xFB, 0x90, 0x00, 417, 128, 44100, 2, 1152},  // MPEG-1 Layer III
      {0xFB, 0x92, 0xC0, 418, 128, 44100, 1, 1152},  // padded, mono
      {0xF3, 0x80, 0x00, 208, 64, 22050, 2, 576},    // MPEG-2 Layer III
      {0xF5, 0xD0, 0x00, 940, 144, 22050, 2, 1152},  // MPEG-2 Layer II, index 13
      {0xFF, 0x10, 0x00, 32, 32, 44100, 2, 384},     // MPEG-1 Layer I
  };
  for (const Case& c : cases) {
    const uint8_t bytes[4] = {0xFF, c.b1, c.b2, c.b3};
    MpegAudioHeader header{};
    ASSERT_EQ(ParseMpegAudioHeader(&header, bytes), 0);
    EXPECT_EQ(header.frame_bytes, c.frame_bytes);
    EXPECT_EQ(header.bitrate_kbps, c.kbps);
    EXPECT_EQ(header.sample_rate, c.rate);
    EXPECT_EQ(header.channels, c.channels);
    EXPECT_EQ(header.samples_per_frame, c.samples);
  }
  MpegAudioHeader header{};
  const uint8_t no_sync[4] = {0xFF, 0xE3, 0x90, 0};
  const uint8_t reserved_layer[4] = {0xFF, 0xF9, 0x90, 0};
  const uint8_t bad_bitrate[4] = {0xFF, 0xFB, 0xF0, 0};
  const uint8_t bad_rate[4] = {0xFF, 0xFB, 0x9C, 0};
  EXPECT_EQ(ParseMpegAudioHeader(&header, no_sync), -2);
  EXPECT_EQ(ParseMpegAudioHeader(&header, reserved_layer), -1);
  EXPECT_EQ(ParseMpegAudioHeader(&header, bad_bitrate), -1);
  EXPECT_EQ(ParseMpegAudioHeader(&header, bad_rate), -1);
}

TEST_F(Mp3Decoder, MatchesMpg123AndSkipsTags) {
  Mp3Encoder lame;
  if (!lame.ok()) GTEST_SKIP() << "libmp3lame is not installed";
  std::vector<uint8_t> mp3 = lame.Encode(TestSignal(30000, 1, 22050), 1, 22050, 64);
  ASSERT_FALSE(mp3.empty());

  std::vector<int16_t> reference = DecodeMp3Directly(mp3, 22050, 1);

  // An ID3v2.4 tag with a footer before, an ID3v1 tag after.
  std::vector<uint8_t> tagged = {'I', 'D', '3', 4, 0, 0x10, 0, 0, 1, 0};  // 128 bytes of tag body
  tagged.resize(10 + 128 + 10, 0xFF);  // 0xFF bytes would look like frame syncs if read as audio
  tagged.insert(tagged.end(), mp3.begin(), mp3.end());
  std::vector<uint8_t> id3v1(128, 0xFF);
  id3v1[0] = 'T';
  id3v1[1] = 'A';
  id3v1[2] = 'G';
  tagged.insert(tagged.end(), id3v1.begin(), id3v1.end());

  for (const auto* file : {&mp3, &tagged}) {
    OpenDecoder d(*file);
    ASSERT_EQ(d.result(), 0);
    EXPECT_EQ(d.get()->kind, DECODER_KIND_ACM);
    EXPECT_EQ(d.get()->data_start, file == &mp3 ? 0 : 148);
    EXPECT_EQ(d.get()->data_size, static_cast<int32_t>(mp3.size()));
    EXPECT_EQ(GetDecoderOutputSize(d.get()), static_cast<int>(reference.size() * 2));
    std::vector<int16_t> whole = d.Whole();
    EXPECT_EQ(whole, reference);
    SetDecoderPosition(d.get(), 20000);
    EXPECT_EQ(d.Rest(), Tail(reference, 20000));
  }
}

namespace {

// The lag (in frames, within +-max_lag) at which `decoded` best matches channel 0 of `source`.
int BestLag(const std::vector<int16_t>& source, const std::vector<int16_t>& decoded, int channels, int max_lag) {
  int best = 0;
  double best_score = -1e300;
  size_t frames = std::min(source.size(), decoded.size()) / channels;
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    double score = 0;
    for (size_t i = static_cast<size_t>(max_lag); i + max_lag < frames; i += 3)
      score += static_cast<double>(source[i * channels]) * decoded[(i + lag) * channels];
    if (score > best_score) {
      best_score = score;
      best = lag;
    }
  }
  return best;
}

// A rising tone in every channel: unlike steady tones it matches itself at one lag only.
std::vector<int16_t> Chirp(int frames, int channels, int rate) {
  std::vector<int16_t> samples(static_cast<size_t>(frames) * channels);
  for (int i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    auto v = static_cast<int16_t>(10000.0 * __builtin_sin(2 * 3.14159265358979 * (200.0 * t + 400.0 * t * t)));
    for (int c = 0; c < channels; ++c) samples[static_cast<size_t>(i) * channels + c] = v;
  }
  return samples;
}

}  // namespace

// An MP3 whose encoder wrote its Info frame plays exactly its source's length, starting on time; a loop has
// no gap, and the size reported before decoding is what comes out.
TEST_F(Mp3Decoder, InfoTagMakesItGapless) {
  Mp3Encoder lame;
  if (!lame.ok()) GTEST_SKIP() << "libmp3lame is not installed";
  struct Case {
    const char* name;
    int frames, channels, rate, kbps;
  };
  const Case cases[] = {{"MPEG-1 stereo", 17640, 2, 44100, 128},
                        {"MPEG-2 mono", 8820, 1, 22050, 64},
                        {"MPEG-1 mono, long", 100000, 1, 32000, 96}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> source = Chirp(c.frames, c.channels, c.rate);
    std::vector<uint8_t> mp3 = lame.Encode(source, c.channels, c.rate, c.kbps, true);
    ASSERT_FALSE(mp3.empty());
    std::vector<int16_t> reference = DecodeMp3Directly(mp3, c.rate, c.channels, true);
    ASSERT_EQ(reference.size(), source.size());  // the reference itself honours the tag

    OpenDecoder d(mp3);
    ASSERT_EQ(d.result(), 0);
    EXPECT_EQ(d.get()->kind, DECODER_KIND_ACM);
    EXPECT_EQ(GetDecoderOutputSize(d.get()), c.frames * c.channels * 2);
    std::vector<int16_t> whole = d.Whole();
    ASSERT_EQ(whole.size(), source.size());
    EXPECT_EQ(whole, reference);
    EXPECT_EQ(BestLag(source, whole, c.channels, 3000), 0);
    // Played again from the start (a loop), and from the middle.
    SetDecoderPosition(d.get(), 0);
    EXPECT_EQ(d.Rest(), whole);
    SetDecoderPosition(d.get(), c.frames / 2);
    EXPECT_EQ(d.Rest(), Tail(whole, static_cast<size_t>(c.frames / 2) * c.channels));
  }
}

TEST_F(Mp3Decoder, JunkIsRefused) {
  std::vector<uint8_t> junk(5000);
  uint32_t x = 99;
  for (auto& b : junk) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
  OpenDecoder random(junk);
  EXPECT_EQ(random.result(), -1);
  std::vector<uint8_t> header_only = {0xFF, 0xFB, 0x90, 0x00};
  header_only.resize(300, 0);
  OpenDecoder cut(header_only);  // one frame header and a cut frame: no audio comes out
  if (cut.result() == 0) {
    EXPECT_LE(cut.Whole().size(), 1152u * 2);
  }
}

// Random bytes hold a frame sync word every few hundred bytes: one header alone must not make them a sound.
TEST_F(Mp3Decoder, RandomBytesAreNeverAStream) {
  int accepted = 0;
  for (uint32_t seed = 1; seed <= 300; ++seed) {
    std::vector<uint8_t> junk(4096);
    uint32_t x = seed;
    for (auto& b : junk) b = static_cast<uint8_t>((x = x * 1664525u + 1013904223u) >> 24);
    OpenDecoder d(junk);
    accepted += d.result() == 0;
  }
  EXPECT_EQ(accepted, 0);
}

// A stream is several chained frames of one version, layer and rate, or all of a short one up to the end.
TEST_F(Mp3Decoder, AStreamIsChainedConsistentFrames) {
  auto frame = [](uint8_t rate_bits) {  // MPEG-1 Layer III, 128 kbit/s, stereo, silent
    std::vector<uint8_t> f = {0xFF, 0xFB, static_cast<uint8_t>(0x90 | rate_bits), 0x00};
    f.resize(rate_bits == 0 ? 417 : 384, 0);  // 44100 Hz or 48000 Hz
    return f;
  };
  auto join = [](std::vector<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  };
  const std::vector<uint8_t> f44 = frame(0), f48 = frame(4), junk = {0xFF, 0xFB, 0x90, 0x00, 1, 2, 3};
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int result, data_start, frames;
  };
  const Case cases[] = {
      {"three frames", join({f44, f44, f44}), 0, 0, 3 * 1152},
      {"one frame filling the file", f44, 0, 0, 1152},
      {"two frames filling the file", join({f44, f44}), 0, 0, 2 * 1152},
      {"a false sync before the stream", join({junk, f44, f44, f44, f44}), 0, 7, 4 * 1152},
      {"two frames and bytes after", join({f44, f44, {1, 2, 3, 4, 5, 6, 7, 8, 9}}), -1, 0, 0},
      {"rates that change", join({f44, f48, f44, f48}), -1, 0, 0},
      {"one frame header, the frame cut", std::vector<uint8_t>(f44.begin(), f44.begin() + 300), -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OpenDecoder d(c.file);
    ASSERT_EQ(d.result(), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(d.get()->data_start, c.data_start);
    EXPECT_EQ(d.get()->acm.total_frames, c.frames);
  }
}

TEST_F(OggDecoder, MatchesVorbisfileWholeAndAfterSeeks) {
  std::vector<uint8_t> ogg = EncodeVorbis(TestSignal(50000, 2, 22050), 2, 22050);
  if (ogg.empty()) GTEST_SKIP() << "libvorbisenc is not installed";
  int64_t total_frames = 0;
  std::vector<int16_t> reference = DecodeVorbisDirectly(ogg, 0, &total_frames);
  EXPECT_EQ(total_frames, 50000);
  OpenDecoder d(ogg);
  ASSERT_EQ(d.result(), 0);
  EXPECT_EQ(d.get()->kind, DECODER_KIND_OGG);
  EXPECT_EQ(GetDecoderOutputSize(d.get()), 2 * 2 * 50000);
  EXPECT_EQ(d.Whole(), reference);
  for (int frame : {33333, 7}) {
    SetDecoderPosition(d.get(), frame);
    EXPECT_EQ(d.Rest(3000), DecodeVorbisDirectly(ogg, frame));
  }
  // Masked off, the Ogg decoder is not tried: the filter graph takes the file, and with it masked too
  // nothing does.
  SetSoundDecoderMask(DECODER_MASK_OGG);
  OpenDecoder by_graph(ogg);
  ASSERT_EQ(by_graph.result(), 0);
  EXPECT_EQ(by_graph.get()->kind, DECODER_KIND_DSHOW);
  SetSoundDecoderMask(DECODER_MASK_OGG | DECODER_MASK_DSHOW);
  OpenDecoder masked(ogg);
  EXPECT_EQ(masked.result(), -1);
  SetSoundDecoderMask(0);
}

// The last page's granule position is the stream's claimed length: set far beyond what the pages hold, it
// must not size the whole-sound block, which grows with what is really decoded.
TEST_F(OggDecoder, AClaimedLengthDoesNotSizeTheWholeSound) {
  std::vector<uint8_t> ogg = EncodeVorbis(TestSignal(40000, 2, 48000), 2, 48000);
  if (ogg.empty()) GTEST_SKIP() << "libvorbisenc is not installed";
  size_t last = 0;
  for (size_t at = 0; at + 27 <= ogg.size(); ++at) {
    if (std::memcmp(ogg.data() + at, "OggS", 4) == 0) last = at;
  }
  const int64_t claimed = 170 * 48000;  // under the streaming threshold
  for (int i = 0; i < 8; ++i) ogg[last + 6 + i] = static_cast<uint8_t>(claimed >> (8 * i));
  ogg_page page{};
  page.header = ogg.data() + last;
  page.header_len = 27 + ogg[last + 26];
  for (int i = 0; i < ogg[last + 26]; ++i) page.body_len += ogg[last + 27 + i];
  page.body = ogg.data() + last + page.header_len;
  ogg_page_checksum_set(&page);
  int64_t total_frames = 0;
  const std::vector<int16_t> reference = DecodeVorbisDirectly(ogg, 0, &total_frames);
  EXPECT_EQ(total_frames, claimed);

  OpenDecoder d(ogg);
  ASSERT_EQ(d.result(), 0);
  EXPECT_EQ(GetDecoderOutputSize(d.get()), static_cast<int>(claimed * 4));
  const int64_t held = GetTrackedMemoryTotalSize();
  WAVEFORMATEX format{};
  uint8_t* pcm = nullptr;
  int bytes = 0;
  ASSERT_EQ(DecodeWholeSound(d.get(), &format, &pcm, &bytes), 0);
  EXPECT_LE(GetTrackedMemoryTotalSize() - held, 1 << 20);
  ASSERT_EQ(bytes, static_cast<int>(reference.size() * 2));
  EXPECT_EQ(std::memcmp(pcm, reference.data(), static_cast<size_t>(bytes)), 0);
  FreeTrackedMemory(pcm);
}

TEST_F(OggDecoder, BrokenPagesEndTheSoundWithoutGarbage) {
  std::vector<uint8_t> ogg = EncodeVorbis(TestSignal(40000, 1, 16000), 1, 16000);
  if (ogg.empty()) GTEST_SKIP() << "libvorbisenc is not installed";
  // Damage a page in the middle and cut the last bytes off.
  std::vector<uint8_t> broken(ogg.begin(), ogg.end() - 100);
  for (size_t i = broken.size() / 2; i < broken.size() / 2 + 400; ++i) broken[i] ^= 0x5A;
  OpenDecoder d(broken);
  if (d.result() == 0) {  // refused outright is fine too
    std::vector<int16_t> whole = d.Whole();
    EXPECT_LE(whole.size(), 40000u);
    std::vector<int16_t> rest = d.Rest();
    EXPECT_TRUE(rest.empty());
  }
}

namespace {

std::vector<uint8_t> PageBytes(const ogg_page& page) {
  std::vector<uint8_t> out(page.header, page.header + page.header_len);
  out.insert(out.end(), page.body, page.body + page.body_len);
  return out;
}

// `vorbis` muxed with another logical stream, as a movie file holds it: the other stream's first page, the
// Vorbis header pages, `other_pages` pages of the other stream, then the Vorbis audio pages.
std::vector<uint8_t> AfterAnotherStream(const std::vector<uint8_t>& vorbis, int other_pages) {
  ogg_sync_state sync;
  ogg_sync_init(&sync);
  char* in = ogg_sync_buffer(&sync, static_cast<long>(vorbis.size()));
  std::memcpy(in, vorbis.data(), vorbis.size());
  ogg_sync_wrote(&sync, static_cast<long>(vorbis.size()));
  std::vector<uint8_t> headers, audio;
  ogg_page page;
  while (ogg_sync_pageout(&sync, &page) == 1) {
    std::vector<uint8_t> bytes = PageBytes(page);
    std::vector<uint8_t>& into = ogg_page_granulepos(&page) == 0 ? headers : audio;
    into.insert(into.end(), bytes.begin(), bytes.end());
  }
  ogg_sync_clear(&sync);
  ogg_stream_state other;
  ogg_stream_init(&other, 77);
  std::vector<uint8_t> out;
  std::vector<uint8_t> body(300);
  for (int i = 0; i <= other_pages; ++i) {
    std::fill(body.begin(), body.end(), static_cast<uint8_t>(i));
    ogg_packet packet{body.data(), static_cast<long>(body.size()), i == 0, i == other_pages, i, i};
    ogg_stream_packetin(&other, &packet);
    while (ogg_stream_flush(&other, &page) != 0) {
      std::vector<uint8_t> bytes = PageBytes(page);
      out.insert(out.end(), bytes.begin(), bytes.end());
    }
    if (i == 0) out.insert(out.end(), headers.begin(), headers.end());
  }
  ogg_stream_clear(&other);
  out.insert(out.end(), audio.begin(), audio.end());
  return out;
}

}  // namespace

// A short Vorbis track whose only audio page follows another stream's pages (a short movie's sound) is read
// from its first sample, and again from the start after it has been read to the end.
TEST_F(OggDecoder, AfterAnotherStreamReadsFromTheStartAndAgain) {
  struct Case {
    int frames;
    int other_pages;
  };
  for (const Case& c : {Case{44100, 20}, Case{11025, 5}, Case{44100, 0}, Case{200000, 20}}) {
    SCOPED_TRACE(::testing::Message() << c.frames << " frames, " << c.other_pages << " pages between");
    std::vector<uint8_t> plain = EncodeVorbis(TestSignal(c.frames, 1, 22050), 1, 22050);
    if (plain.empty()) GTEST_SKIP() << "libvorbisenc is not installed";
    const std::vector<int16_t> reference = DecodeVorbisDirectly(plain);
    ASSERT_EQ(reference.size(), static_cast<size_t>(c.frames));
    OpenDecoder d(AfterAnotherStream(plain, c.other_pages));
    ASSERT_EQ(d.result(), 0);
    EXPECT_EQ(d.Rest(4000), reference);
    SetDecoderPosition(d.get(), 0);
    EXPECT_EQ(d.Rest(4000), reference);
    EXPECT_EQ(d.Whole(), reference);
  }
}
