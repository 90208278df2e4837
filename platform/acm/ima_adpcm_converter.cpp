// ima_adpcm_converter.cpp -- IMA ADPCM blocks (4 bits a sample, interleaved per 4 bytes) to 16-bit PCM.
#include "platform/acm/block_converter.h"

namespace tervalo::platform {
namespace {

// Indexed 0..88 by the channel's step index, which both the block header read and DecodeNibble
// keep in that range.
const int16_t kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the raw nibble, so the sign bit plays no part. Magnitudes 0-3 lower the index by one,
// and 4-7 raise it by 2, 4, 6 or 8.
const int8_t kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

struct ImaChannel {
  int32_t predictor;
  int32_t index;
};

// The difference is step/8, plus step/4, step/2 and step for nibble bits 0, 1 and 2; bit 3 negates
// it. The predictor is clamped to 16 bits and the index to 0..88. For example, at index 0 (step 7)
// nibble 5 gives 0 + 1 + 7 = 8, so the predictor rises by 8 and the index moves to 4.
int32_t DecodeNibble(ImaChannel* channel, uint32_t nibble) {
  int32_t step = kStepTable[channel->index];
  int32_t difference = step >> 3;
  if (nibble & 1) difference += step >> 2;
  if (nibble & 2) difference += step >> 1;
  if (nibble & 4) difference += step;
  if (nibble & 8) difference = -difference;
  int32_t value = channel->predictor + difference;
  channel->predictor = value > 32767 ? 32767 : (value < -32768 ? -32768 : value);
  int32_t index = channel->index + kIndexTable[nibble];
  channel->index = index < 0 ? 0 : (index > 88 ? 88 : index);
  return channel->predictor;
}

class ImaAdpcmConverter : public FixedBlockConverter {
 public:
  // Each output block is frames 16-bit samples per channel, interleaved.
  ImaAdpcmConverter(uint32_t block_align, uint32_t channels, uint32_t frames)
      : FixedBlockConverter(block_align, frames * channels * 2), channels_(channels), frames_(frames) {}

 protected:
  bool DecodeBlock(const uint8_t* source, uint8_t* destination) override {
    // Two entries are enough because MakeImaAdpcmConverter rejects more than two channels.
    ImaChannel state[2];
    for (uint32_t c = 0; c < channels_; ++c) {
      const uint8_t* head = source + 4 * c;
      // Each channel's 4-byte head holds the first sample as little-endian signed 16 bits and the
      // step index in byte 2. Byte 3 is not read. The head sample is written as frame 0.
      state[c].predictor = static_cast<int16_t>(static_cast<uint16_t>(head[0] | (head[1] << 8)));
      state[c].index = head[2] > 88 ? 88 : head[2];
      PutSample16(destination + 2 * c, state[c].predictor);
    }
    // After the heads, each channel has 4 bytes (8 samples, low nibble first) in turn.
    const uint8_t* data = source + 4 * channels_;
    // Frame 0 came from the head, so the frames_ - 1 remaining samples per channel come in groups
    // of eight. The last group may be partial and stops at frames_.
    for (uint32_t group = 0; 1 + group * 8 < frames_; ++group) {
      for (uint32_t c = 0; c < channels_; ++c) {
        const uint8_t* bytes = data + (group * channels_ + c) * 4;
        for (uint32_t k = 0; k < 8; ++k) {
          uint32_t frame = 1 + group * 8 + k;
          if (frame >= frames_) break;
          // Even k takes the low nibble of byte k/2 and odd k the high one.
          uint32_t nibble = (k & 1) ? (bytes[k >> 1] >> 4) : (bytes[k >> 1] & 0x0F);
          // The output is interleaved: frame f of channel c goes to sample f * channels + c.
          PutSample16(destination + 2 * (frame * channels_ + c), DecodeNibble(&state[c], nibble));
        }
      }
    }
    return true;
  }

 private:
  uint32_t channels_;
  uint32_t frames_;
};

}  // namespace

// Each channel's 4-byte head gives one frame, and every other byte gives two samples. For example,
// stereo with 1024-byte blocks gives (1024 - 8) * 8 / 8 + 1 = 1017 frames.
uint32_t ImaAdpcmFramesPerBlock(uint32_t block_align, uint32_t channels) {
  if (channels == 0 || block_align < 4 * channels) return 0;
  return (block_align - 4 * channels) * 8 / (4 * channels) + 1;
}

std::unique_ptr<BlockConverter> MakeImaAdpcmConverter(const WAVEFORMATEX& source, const uint8_t* extra) {
  if (source.nChannels > 2 || source.wBitsPerSample != 4) return nullptr;
  // The first two extra bytes give the frames per block, little-endian.
  uint32_t frames = static_cast<uint32_t>(extra[0] | (extra[1] << 8));
  uint32_t most = ImaAdpcmFramesPerBlock(source.nBlockAlign, source.nChannels);
  // Data comes in 4-byte groups per channel, and the block must hold what the format says it does.
  if ((source.nBlockAlign - 4u * source.nChannels) % (4u * source.nChannels) != 0) return nullptr;
  // A most of 0 (a block too small for its heads) also fails here, since no nonzero frame count
  // can be at or below it.
  if (frames == 0 || frames > most) return nullptr;
  return std::make_unique<ImaAdpcmConverter>(source.nBlockAlign, source.nChannels, frames);
}

}  // namespace tervalo::platform
