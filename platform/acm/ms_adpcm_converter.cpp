// ms_adpcm_converter.cpp -- MS ADPCM blocks (predictor coefficients, adaptive delta) to 16-bit PCM.
#include <vector>

#include "platform/acm/block_converter.h"

namespace tervalo::platform {
namespace {

// Step-size factors in 1/256 units, indexed by the raw nibble. Codes 0-7 and their negative
// mirrors 8-15 both use them, so large codes grow delta (768 triples it) and small ones shrink it
// to about 0.9.
const int32_t kAdaptation[16] = {230, 230, 230, 230, 307, 409, 512, 614, 768, 614, 512, 409, 307, 230, 230, 230};

// Far above what any encoder produces; only keeps hostile data in range.
constexpr int64_t kDeltaLimit = 0x00FFFFFF;

// The coefficient pair chosen by the block's predictor byte, the current step, and the last two
// samples (sample1 newest).
struct MsChannel {
  int32_t coefficient1;
  int32_t coefficient2;
  int32_t delta;
  int32_t sample1;
  int32_t sample2;
};

// Little-endian bytes read as a signed 16-bit value.
int16_t ReadInt16(const uint8_t* p) { return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8))); }

// The nibble is read as a 4-bit two's-complement value (-8..7). The prediction is (s1*c1 + s2*c2)
// >> 8 plus nibble * delta, clamped to 16 bits. The history then shifts, and delta is rescaled by
// kAdaptation / 256 and clamped to [16, kDeltaLimit]. For example, s1 = 100, c1 = 256, c2 = 0,
// delta 16 and nibble 5 give 100 + 80 = 180, and delta becomes 409 * 16 >> 8 = 25.
int32_t DecodeNibble(MsChannel* channel, uint32_t nibble) {
  int32_t signed_nibble = (nibble & 8) ? static_cast<int32_t>(nibble) - 16 : static_cast<int32_t>(nibble);
  // 64-bit sums: hostile coefficients and deltas must not overflow.
  int64_t predicted = (static_cast<int64_t>(channel->sample1) * channel->coefficient1 +
                       static_cast<int64_t>(channel->sample2) * channel->coefficient2) >> 8;
  int64_t sum = predicted + static_cast<int64_t>(signed_nibble) * channel->delta;
  int32_t value = sum > 32767 ? 32767 : (sum < -32768 ? -32768 : static_cast<int32_t>(sum));
  channel->sample2 = channel->sample1;
  channel->sample1 = value;
  int64_t delta = (static_cast<int64_t>(kAdaptation[nibble]) * channel->delta) >> 8;
  channel->delta = delta < 16 ? 16 : (delta > kDeltaLimit ? kDeltaLimit : static_cast<int32_t>(delta));
  return value;
}

class MsAdpcmConverter : public FixedBlockConverter {
 public:
  MsAdpcmConverter(uint32_t block_align, uint32_t channels, uint32_t frames, std::vector<int32_t> coefficients)
      : FixedBlockConverter(block_align, frames * channels * 2),
        channels_(channels),
        frames_(frames),
        coefficients_(std::move(coefficients)) {}

 protected:
  bool DecodeBlock(const uint8_t* source, uint8_t* destination) override {
    // The head is grouped by field across channels: n predictor bytes, then n deltas, n sample1
    // values and n sample2 values of 16 bits each, 7 * n bytes in all.
    MsChannel state[2];
    uint32_t n = channels_;
    for (uint32_t c = 0; c < n; ++c) {
      uint32_t predictor = source[c];
      // Each predictor names two coefficients. An unknown predictor fails the block, so Convert
      // returns false.
      if (predictor * 2 + 1 >= coefficients_.size()) return false;  // a predictor the format does not have
      state[c].coefficient1 = coefficients_[predictor * 2];
      state[c].coefficient2 = coefficients_[predictor * 2 + 1];
      state[c].delta = ReadInt16(source + n + 2 * c);
      state[c].sample1 = ReadInt16(source + 3 * n + 2 * c);
      state[c].sample2 = ReadInt16(source + 5 * n + 2 * c);
      // sample2 is the older sample, so it becomes frame 0 and sample1 becomes frame 1.
      PutSample16(destination + 2 * c, state[c].sample2);
      PutSample16(destination + 2 * (n + c), state[c].sample1);
    }
    // From here each byte holds two nibbles, high first, running through the channels in turn.
    const uint8_t* data = source + 7 * n;
    // The factory guarantees frames_ >= 2, so this is the count of nibbles left after the two head
    // frames.
    uint32_t total = (frames_ - 2) * n;
    for (uint32_t i = 0; i < total; ++i) {
      // Even i takes the high nibble of byte i/2 and odd i the low one.
      uint32_t nibble = (i & 1) ? (data[i >> 1] & 0x0F) : (data[i >> 1] >> 4);
      // Nibbles alternate through the channels, so stereo runs L, R, L, R.
      uint32_t c = i % n;
      // The nibble order already matches the interleaved output, and it starts after the 2 * n
      // head samples.
      PutSample16(destination + 2 * (2 * n + i), DecodeNibble(&state[c], nibble));
    }
    return true;
  }

 private:
  uint32_t channels_;
  uint32_t frames_;
  std::vector<int32_t> coefficients_;
};

}  // namespace

// Each channel's 7-byte head gives two frames, and every other byte gives two nibbles. For
// example, mono with 256-byte blocks gives (256 - 7) * 8 / 4 + 2 = 500 frames.
uint32_t MsAdpcmFramesPerBlock(uint32_t block_align, uint32_t channels) {
  if (channels == 0 || block_align < 7 * channels) return 0;
  return (block_align - 7 * channels) * 8 / (4 * channels) + 2;
}

// `extra` holds wSamplesPerBlock, wNumCoef and then wNumCoef pairs; the caller has checked cbSize >= 4.
std::unique_ptr<BlockConverter> MakeMsAdpcmConverter(const WAVEFORMATEX& source, const uint8_t* extra) {
  if (source.nChannels > 2 || source.wBitsPerSample != 4) return nullptr;
  // The frames per block and the count of coefficient pairs are read little-endian from the first
  // four extra bytes.
  uint32_t frames = static_cast<uint32_t>(extra[0] | (extra[1] << 8));
  uint32_t count = static_cast<uint32_t>(extra[2] | (extra[3] << 8));
  // cbSize must cover the four count bytes plus 4 bytes per pair; 7 pairs, for example, need
  // cbSize >= 32.
  if (count == 0 || source.cbSize < 4 + count * 4) return nullptr;
  // At least the two head frames, and no more than the block can hold.
  if (frames < 2 || frames > MsAdpcmFramesPerBlock(source.nBlockAlign, source.nChannels)) return nullptr;
  std::vector<int32_t> coefficients;
  // The pairs are stored flat, so predictor p uses entries 2p and 2p + 1.
  for (uint32_t i = 0; i < count * 2; ++i) coefficients.push_back(ReadInt16(extra + 4 + 2 * i));
  return std::make_unique<MsAdpcmConverter>(source.nBlockAlign, source.nChannels, frames, std::move(coefficients));
}

}  // namespace tervalo::platform
