// acm_converter_test.cpp -- the converters against libsndfile's and libmpg123's own decoding, block by block.
#include <gtest/gtest.h>

#include <vector>

#include "platform/acm/acm.h"
#include "support/audio_codecs.h"
#include "support/mpg123_reference.h"

using namespace tervalo::platform;
using namespace audio_fixtures;

namespace {

// Converts all of `data` in steps of at most `step` source bytes into destinations of `room` bytes.
std::vector<int16_t> ConvertAll(const std::vector<uint8_t>& format_block, const std::vector<uint8_t>& data,
                                uint32_t step, uint32_t room) {
  // Format blocks shorter than 18 bytes are zero-extended so that every field read through the
  // WAVEFORMATEX pointer lies inside the vector. Longer blocks, such as an MP3 block of 30 bytes,
  // are kept whole.
  std::vector<uint8_t> padded(format_block);
  if (padded.size() < 18) padded.resize(18, 0);
  const auto* source = reinterpret_cast<const WAVEFORMATEX*>(padded.data());
  // Only the tag is set. With ACM_FORMATSUGGESTF_WFORMATTAG the suggestion fills in the remaining
  // PCM fields to match the source, so the test never states channels or rate itself.
  WAVEFORMATEX pcm{};
  pcm.wFormatTag = WAVE_FORMAT_PCM;
  EXPECT_EQ(acmFormatSuggest(nullptr, source, &pcm, sizeof(pcm), ACM_FORMATSUGGESTF_WFORMATTAG), 0);
  HACMSTREAM stream = nullptr;
  EXPECT_EQ(acmStreamOpen(&stream, nullptr, source, &pcm, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME), 0);
  std::vector<int16_t> out;
  // If the open failed, an empty result is returned. The caller's size and content checks then
  // fail instead of the loop converting through a null stream.
  if (stream == nullptr) return out;
  // The 64 bytes past `room` are filled with 0xEE before any call and rechecked after each one.
  // Any write beyond cbDstLength therefore shows up as a changed guard byte.
  std::vector<uint8_t> destination(room + 64, 0xEE);
  uint32_t offset = 0;
  // This cap only bounds the loop if the converter never reports an empty call; the normal exit is
  // the break at the end of the body.
  for (int guard = 0; guard < 1000000; ++guard) {
    ACMSTREAMHEADER header{};
    header.cbStruct = sizeof(header);
    header.pbSrc = const_cast<uint8_t*>(data.data()) + offset;
    // This offers the smaller of `step` and the bytes still unread. Once `offset` reaches the end
    // the length is 0, the call should yield nothing, and the loop stops.
    header.cbSrcLength = std::min<uint32_t>(step, static_cast<uint32_t>(data.size()) - offset);
    header.pbDst = destination.data();
    header.cbDstLength = room;
    EXPECT_EQ(acmStreamPrepareHeader(stream, &header, 0), 0);
    // With ACM_STREAMCONVERTF_BLOCKALIGN only whole source blocks may be consumed. Any tail
    // shorter than a block stays unread and is offered again, at the head of the next call's
    // source.
    EXPECT_EQ(acmStreamConvert(stream, &header, ACM_STREAMCONVERTF_BLOCKALIGN), 0);
    acmStreamUnprepareHeader(stream, &header, 0);
    EXPECT_LE(header.cbDstLengthUsed, room);
    for (uint32_t i = room; i < destination.size(); ++i) EXPECT_EQ(destination[i], 0xEE) << "wrote past the end";
    const int16_t* samples = reinterpret_cast<const int16_t*>(destination.data());
    // The destination is taken as 16-bit samples, so the bytes used are halved. Each call starts
    // writing at the buffer's start, so its output is copied out before the next call overwrites
    // it.
    out.insert(out.end(), samples, samples + header.cbDstLengthUsed / 2);
    // Advancing by the bytes actually consumed, not by the bytes offered, is what lets a block
    // split across two steps be offered again whole.
    offset += header.cbSrcLengthUsed;
    // An empty call ends the loop. That happens at the end of the data, and also when only a
    // partial block remains, which block alignment must leave unconverted.
    if (header.cbDstLengthUsed == 0) break;
  }
  acmStreamClose(stream, 0);
  return out;
}

// One libsndfile encoding to check: a label for the trace, the subformat passed to the encoder,
// and the channel count the decoder must report back.
struct SndCase {
  const char* name;
  int subformat;
  int channels;
};

}  // namespace

TEST(AcmConverter, AdpcmAndG711MatchLibsndfileWholeBlocksOnly) {
  SndFile sndfile;
  if (!sndfile.ok()) GTEST_SKIP() << "libsndfile is not installed";
  const SndCase cases[] = {{"ms adpcm mono", SndFile::MS_ADPCM, 1},   {"ms adpcm stereo", SndFile::MS_ADPCM, 2},
                           {"ima adpcm mono", SndFile::IMA_ADPCM, 1}, {"ima adpcm stereo", SndFile::IMA_ADPCM, 2},
                           {"a-law stereo", SndFile::ALAW, 2},        {"mu-law mono", SndFile::ULAW, 1}};
  for (const SndCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> signal = TestSignal(5000, c.channels, 22050);
    std::vector<uint8_t> file = sndfile.Encode(signal, c.channels, 22050, c.subformat);
    std::vector<uint8_t> format, data;
    // SplitWave separates the file's format chunk from its sample bytes, the two inputs the
    // converter takes.
    ASSERT_TRUE(SplitWave(file, &format, &data));
    int channels = 0;
    // libsndfile's own decode of the same file is the reference that the converter must reproduce
    // sample for sample.
    std::vector<int16_t> reference = sndfile.Decode(file, &channels);
    ASSERT_EQ(channels, c.channels);
    // Odd step and room sizes: blocks must never be split, however the calls fall.
    std::vector<int16_t> ours = ConvertAll(format, data, 2048, 9001);
    // Output can only be longer than the reference, never shorter, because the final block is
    // decoded in full.
    ASSERT_GE(ours.size(), reference.size());
    ours.resize(reference.size());  // the last block is padded past the true length
    EXPECT_EQ(ours, reference);
    // nBlockAlign is read little-endian from bytes 12 and 13 of the format block, where
    // WAVEFORMATEX keeps it.
    uint32_t block = format[12] | (format[13] << 8);
    // Dropping the last data byte leaves the final block incomplete. The huge room and step let
    // most or all of the data go in one call.
    std::vector<int16_t> trimmed = ConvertAll(format, std::vector<uint8_t>(data.begin(), data.end() - 1), 100000, 1 << 24);
    // This counts the whole blocks left after the cut. For example, 3072 data bytes with 1024-byte
    // blocks leave 3071 bytes, and so 2 whole blocks.
    uint32_t whole_blocks = static_cast<uint32_t>((data.size() - 1) / block);
    uint32_t expected_size = 0;
    HACMSTREAM stream = nullptr;
    std::vector<uint8_t> padded(format);
    padded.resize(std::max<size_t>(padded.size(), 18));
    WAVEFORMATEX pcm{};
    pcm.wFormatTag = 1;
    acmFormatSuggest(nullptr, reinterpret_cast<WAVEFORMATEX*>(padded.data()), &pcm, 18, ACM_FORMATSUGGESTF_WFORMATTAG);
    ASSERT_EQ(acmStreamOpen(&stream, nullptr, reinterpret_cast<WAVEFORMATEX*>(padded.data()), &pcm, nullptr, 0, 0, 0), 0);
    // ACM_STREAMSIZEF_SOURCE asks how many destination bytes the given source bytes produce. The
    // trimmed conversion's real output must equal that figure.
    acmStreamSize(stream, static_cast<uint32_t>(data.size() - 1), &expected_size, ACM_STREAMSIZEF_SOURCE);
    acmStreamClose(stream, 0);
    EXPECT_EQ(trimmed.size() * 2, expected_size);
    // The predicted size must be a multiple of the PCM frame size, so no partial frame is ever
    // promised.
    EXPECT_EQ(expected_size % pcm.nBlockAlign, 0u);
    EXPECT_GE(expected_size, whole_blocks * 2u);  // a cut block is not converted
  }
}

TEST(AcmConverter, RefusesInconsistentFormats) {
  struct Bad {
    const char* name;
    // frames_per_block is not a WAVEFORMATEX field; it is written into the first two bytes after
    // the 18-byte header.
    uint16_t tag, channels, align, bits, cb_size, frames_per_block;
  };
  const Bad cases[] = {
      {"ima block too small", WAVE_FORMAT_IMA_ADPCM, 1, 3, 4, 2, 1},
      {"ima more frames than the block holds", WAVE_FORMAT_IMA_ADPCM, 1, 256, 4, 2, 600},
      {"ms adpcm no coefficients", WAVE_FORMAT_ADPCM, 1, 256, 4, 4, 500},
      {"unknown tag", 0x1234, 1, 2, 16, 0, 0},
      {"zero channels", WAVE_FORMAT_MULAW, 0, 1, 8, 0, 0},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    // The 64 zeroed bytes leave room past the header, so any extra field the converter reads
    // beyond cbSize is zero rather than out of bounds.
    uint8_t block[64] = {};
    auto* format = reinterpret_cast<WAVEFORMATEX*>(block);
    format->wFormatTag = c.tag;
    format->nChannels = c.channels;
    format->nSamplesPerSec = 8000;
    format->nBlockAlign = c.align;
    format->wBitsPerSample = c.bits;
    format->cbSize = c.cb_size;
    // frames_per_block is stored little-endian at bytes 18 and 19. For ADPCM formats those bytes
    // are the first of the cbSize extra area.
    block[18] = c.frames_per_block & 0xFF;
    block[19] = c.frames_per_block >> 8;
    WAVEFORMATEX suggested{};
    suggested.wFormatTag = 1;
    // The suggestion's result is not checked, because the open below must fail whether or not a
    // PCM format could be suggested.
    acmFormatSuggest(nullptr, format, &suggested, 18, ACM_FORMATSUGGESTF_WFORMATTAG);
    HACMSTREAM stream = nullptr;
    // A rejected format must both return an error and leave the handle null, so callers cannot
    // close a stream that was never opened.
    EXPECT_NE(acmStreamOpen(&stream, nullptr, format, &suggested, nullptr, 0, 0, 0), 0);
    EXPECT_EQ(stream, nullptr);
  }
}

TEST(AcmConverter, Mp3MatchesMpg123AndNeverOverrunsTheDestination) {
  Mp3Encoder lame;
  if (!lame.ok()) GTEST_SKIP() << "libmp3lame is not installed";
  // The signal is encoded at 128 kbit/s, which is the 16000 average bytes per second given in the
  // format below.
  std::vector<uint8_t> mp3 = lame.Encode(TestSignal(20000, 2, 44100), 2, 44100, 128);
  ASSERT_GT(mp3.size(), 1000u);

  std::vector<int16_t> reference = DecodeMp3Directly(mp3, 44100, 2);
  ASSERT_GT(reference.size(), 20000u);

  MPEGLAYER3WAVEFORMAT format{};
  // The fields follow WAVEFORMATEX order: tag, 2 channels, 44100 Hz, 16000 bytes per second
  // (128000 / 8), block align 1, 0 bits, and 12 extra bytes.
  format.wfx = {WAVE_FORMAT_MPEGLAYER3, 2, 44100, 16000, 1, 0, 12};
  // The block passed on is 30 bytes: the 18-byte header plus the 12 extra MP3 bytes, which are
  // left zero.
  std::vector<uint8_t> format_block(reinterpret_cast<uint8_t*>(&format), reinterpret_cast<uint8_t*>(&format) + 30);
  // The room is 4002 bytes, which is 1000 stereo 16-bit frames plus 2 bytes. That is less than one
  // MPEG-1 Layer III frame of 1152 samples, and not a whole number of PCM frames, so decoded
  // frames must be handed out across several calls without overrun.
  EXPECT_EQ(ConvertAll(format_block, mp3, 2048, 4 * 1000 + 2), reference);
}
