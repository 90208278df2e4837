// mp3_decoder.cpp -- MPEG audio: frame headers, the probe that walks the frames, and its converter setup.
#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/sound/sound_state.h"

namespace tervalo {

using namespace platform;

namespace {

// kbit/s by [MPEG-2 flag][layer index][bit-rate index]; index 0 is free format.
const int kBitrates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}},
};
const int kRates[2][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}};

bool ReadByte(SoundDecoderRecord* decoder, uint8_t* value) { return ReadStreamBytes(decoder, value, 1) == 1; }

// The ID3v2 tag's length at the stream start, 0 without one.
int64_t LeadingTagLength(SoundDecoderRecord* decoder) {
  uint8_t head[10];
  if (ReadStreamBytes(decoder, head, 10) != 10 || CompareBytes(head, "ID3", 3) != 0) return 0;
  int64_t length = ((((static_cast<int64_t>(head[6] & 0x7F) * 128) + (head[7] & 0x7F)) * 128 + (head[8] & 0x7F)) * 128) +
                   (head[9] & 0x7F) + 10;
  if (head[3] == 4 && (head[5] & 0x10)) length += 10;
  return length;
}

// Sample frames that are no audio: an Info (or Xing) frame opening the data is the encoder's note, not
// sound, and its encoder extension names the delay put before the sound and the padding after it. The
// converter decodes gaplessly by the same note, so the count left is what it delivers.
int64_t EncoderAddedSamples(SoundDecoderRecord* decoder, int64_t frame_start, const MpegAudioHeader& header) {
  if (header.layer_index != 2) return 0;
  int side_info = header.mpeg2 ? (header.channels == 1 ? 9 : 17) : (header.channels == 1 ? 17 : 32);
  uint8_t frame[4 + 32 + 8 + 112 + 24];
  int wanted = header.frame_bytes < static_cast<int>(sizeof frame) ? header.frame_bytes : static_cast<int>(sizeof frame);
  decoder->reader.ops.SeekProc(decoder->reader.stream, static_cast<int>(frame_start), 0);
  int got = ReadStreamBytes(decoder, frame, wanted);
  int at = 4 + side_info;
  if (got < at + 8 || (CompareBytes(frame + at, "Xing", 4) != 0 && CompareBytes(frame + at, "Info", 4) != 0)) return 0;
  uint32_t flags = frame[at + 7];
  at += 8;
  if (flags & 1) at += 4;    // frame count
  if (flags & 2) at += 4;    // byte count
  if (flags & 4) at += 100;  // seek table
  if (flags & 8) at += 4;    // quality
  int64_t added = header.samples_per_frame;
  if (got >= at + 24) {
    const uint8_t* delays = frame + at + 21;
    added += (delays[0] << 4 | delays[1] >> 4) + ((delays[1] & 0x0F) << 8 | delays[2]);
  }
  return added;
}

// A stream starts at a frame header followed back to back by frames of the same version, layer and rate:
// kStreamFrames in a row, or, for a sound that short, every frame of data that holds nothing else (from
// its start exactly to its end). Random bytes hold a sync word every few hundred bytes; chained headers
// almost never.
constexpr int kStreamFrames = 3;

bool StartsStream(SoundDecoderRecord* decoder, int64_t at, const MpegAudioHeader& first, int64_t data_begin,
                  int64_t limit) {
  int64_t next = at + first.frame_bytes;
  for (int chained = 1; chained < kStreamFrames; ++chained) {
    if (next == limit && at == data_begin) return true;
    if (next > limit) return false;
    uint8_t bytes[4];
    MpegAudioHeader header{};
    decoder->reader.ops.SeekProc(decoder->reader.stream, static_cast<int>(next), 0);
    if (ReadStreamBytes(decoder, bytes, 4) != 4 || ParseMpegAudioHeader(&header, bytes) != 0 ||
        header.frame_bytes == 0 || header.mpeg2 != first.mpeg2 || header.layer_index != first.layer_index ||
        header.sample_rate != first.sample_rate) {
      return false;
    }
    next += header.frame_bytes;
  }
  return true;
}

}  // namespace

int ParseMpegAudioHeader(MpegAudioHeader* header, const uint8_t bytes[4]) {
  if (bytes[0] != 0xFF || (bytes[1] & 0xF0) != 0xF0) return -2;
  header->mpeg2 = (bytes[1] & 0x08) == 0 ? 1 : 0;
  header->layer_index = 3 - ((bytes[1] >> 1) & 3);
  if (header->layer_index == 3) return -1;
  header->bitrate_index = bytes[2] >> 4;
  if (header->bitrate_index == 15) return -1;
  header->bitrate_kbps = kBitrates[header->mpeg2][header->layer_index][header->bitrate_index];
  header->frequency_index = (bytes[2] >> 2) & 3;
  if (header->frequency_index == 3) return -1;
  header->sample_rate = kRates[header->mpeg2][header->frequency_index];
  header->padding = (bytes[2] >> 1) & 1;
  header->channels = (bytes[3] & 0xC0) == 0xC0 ? 1 : 2;
  int kbps = header->bitrate_kbps;
  int rate = header->sample_rate;
  if (header->layer_index == 0) {
    header->frame_bytes = (12000 * kbps / rate + header->padding) * 4;
    header->samples_per_frame = 384;
  } else if (header->mpeg2 && header->layer_index == 2) {
    header->frame_bytes = 72000 * kbps / rate + header->padding;
    header->samples_per_frame = 576;
  } else {
    header->frame_bytes = 144000 * kbps / rate + header->padding;
    header->samples_per_frame = 1152;
  }
  return 0;
}

int OpenMp3AcmDecoder(SoundDecoderRecord* decoder) {
  AcmDecoderState& acm = decoder->acm;
  FillBytes(&acm, 0, sizeof(acm));
  acm.total_frames = 0;
  const StreamOps& ops = decoder->reader.ops;
  void* stream = decoder->reader.stream;
  int64_t size = GetStreamSize(decoder);
  if (size <= 0) return -1;
  ops.SeekProc(stream, 0, 0);
  int64_t leading = LeadingTagLength(decoder);
  int64_t trailing = 0;
  if (size > 128) {
    uint8_t tag[3];
    ops.SeekProc(stream, static_cast<int>(size - 128), 0);
    if (ReadStreamBytes(decoder, tag, 3) == 3 && CompareBytes(tag, "TAG", 3) == 0) trailing = 128;
  } else {
    trailing = size;  // too small to hold a frame before the tag's place
  }
  if (leading >= size) return -1;
  ops.SeekProc(stream, static_cast<int>(leading), 0);
  int64_t limit = size - trailing;
  int64_t data_start = -1;
  int64_t data_end = -1;
  int64_t total_frames = 0;
  for (;;) {
    uint8_t bytes[4];
    if (!ReadByte(decoder, &bytes[0])) break;
    if (bytes[0] != 0xFF) continue;
    if (!ReadByte(decoder, &bytes[1])) break;
    if ((bytes[1] & 0xF0) != 0xF0) continue;
    if (ReadStreamBytes(decoder, bytes + 2, 2) != 2) break;
    MpegAudioHeader header{};
    int64_t frame_start = ops.TellProc(stream) - 4;
    if (data_start < 0) {
      // Until the stream is found, a sync word that does not start one is passed over byte by byte.
      bool starts = ParseMpegAudioHeader(&header, bytes) == 0 && header.frame_bytes > 0 &&
                    StartsStream(decoder, frame_start, header, leading, limit);
      if (!starts) {
        ops.SeekProc(stream, static_cast<int>(frame_start + 1), 0);
        continue;
      }
      data_start = frame_start;
    } else if (ParseMpegAudioHeader(&header, bytes) != 0 || header.frame_bytes == 0) {
      return -1;
    }
    total_frames += header.samples_per_frame;
    int64_t frame_end = frame_start + header.frame_bytes;
    if (frame_end >= limit) {
      data_end = frame_end < limit ? frame_end : limit;
      break;
    }
    data_end = frame_end;
    ops.SeekProc(stream, static_cast<int>(frame_end), 0);
  }
  if (data_start < 0 || data_end <= data_start || total_frames > 0x7FFFFFFF) return -1;

  uint8_t first[4];
  ops.SeekProc(stream, static_cast<int>(data_start), 0);
  MpegAudioHeader header{};
  if (ReadStreamBytes(decoder, first, 4) != 4 || ParseMpegAudioHeader(&header, first) != 0) return -1;
  total_frames -= EncoderAddedSamples(decoder, data_start, header);
  acm.total_frames = static_cast<int32_t>(total_frames < 0 ? 0 : total_frames);
  uint32_t format_size = 0;
  if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &format_size) != 0 || format_size < 30) format_size = 30;
  acm.source_format = static_cast<uint8_t*>(AllocTrackedMemoryZeroed(format_size, __FILE__, __LINE__));
  if (acm.source_format == nullptr) return -1;
  MPEGLAYER3WAVEFORMAT mp3{};
  mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
  mp3.wfx.nChannels = static_cast<uint16_t>(header.channels);
  mp3.wfx.nSamplesPerSec = static_cast<uint32_t>(header.sample_rate);
  mp3.wfx.nAvgBytesPerSec = static_cast<uint32_t>(header.bitrate_kbps * 1000 / 8);
  mp3.wfx.nBlockAlign = 1;
  mp3.wfx.wBitsPerSample = 0;
  mp3.wfx.cbSize = 12;
  mp3.wID = 1;
  mp3.fdwFlags = static_cast<uint32_t>(header.padding);
  mp3.nBlockSize = static_cast<uint16_t>(header.frame_bytes);
  mp3.nFramesPerBlock = 1;
  mp3.nCodecDelay = 700;
  CopyBytes(acm.source_format, &mp3, sizeof(mp3));
  decoder->data_start = static_cast<int32_t>(data_start);
  decoder->data_size = static_cast<int32_t>(data_end - data_start);
  FillBytes(&decoder->pcm_format, 0, sizeof(WAVEFORMATEX));
  decoder->pcm_format.wFormatTag = WAVE_FORMAT_PCM;
  if (acmFormatSuggest(nullptr, &mp3.wfx, &decoder->pcm_format, 18, ACM_FORMATSUGGESTF_WFORMATTAG) != 0) {
    FreeTrackedMemory(acm.source_format);
    acm.source_format = nullptr;
    return -1;
  }
  uint32_t per_second = decoder->pcm_format.nAvgBytesPerSec;
  return FinishAcmOpen(decoder, per_second * 4u / 3u);
}

}  // namespace tervalo
