// g711_converter.cpp -- A-law and mu-law bytes to 16-bit PCM, one sample frame per block.
#include "platform/acm/block_converter.h"

namespace tervalo::platform {
namespace {

// XOR with 0x55 flips the alternate bits the format stores flipped. The low nibble is the mantissa
// and bits 4-6 are the segment. Segment 0 is linear plus a half step; higher segments add the
// leading 0x100 bit and shift left. A set top bit means positive. For example, 0xD5 ^ 0x55 = 0x80
// gives mantissa 0, segment 0, magnitude 8, so the result is +8.
int32_t ALawToLinear(uint8_t value) {
  value ^= 0x55;
  int32_t mantissa = (value & 0x0F) << 4;
  int32_t segment = (value & 0x70) >> 4;
  int32_t magnitude = segment == 0 ? mantissa + 8 : (mantissa + 0x108) << (segment - 1);
  return (value & 0x80) != 0 ? magnitude : -magnitude;
}

// Mu-law bytes are stored inverted, so they are complemented first. The 0x84 bias is added before
// the segment shift and taken off after it. For example, 0xFF becomes 0x00, and ((0 + 0x84) << 0)
// - 0x84 = 0.
int32_t MuLawToLinear(uint8_t value) {
  value = static_cast<uint8_t>(~value);
  int32_t magnitude = ((((value & 0x0F) << 3) + 0x84) << ((value & 0x70) >> 4)) - 0x84;
  return (value & 0x80) != 0 ? -magnitude : magnitude;
}

class G711Converter : public FixedBlockConverter {
 public:
  // A block is one sample frame: one byte in and two bytes out per channel.
  G711Converter(uint32_t channels, bool a_law) : FixedBlockConverter(channels, channels * 2), a_law_(a_law) {}

 protected:
  bool DecodeBlock(const uint8_t* source, uint8_t* destination) override {
    for (uint32_t i = 0; i < source_block_; ++i) {
      PutSample16(destination + 2 * i, a_law_ ? ALawToLinear(source[i]) : MuLawToLinear(source[i]));
    }
    return true;
  }

 private:
  bool a_law_;
};

}  // namespace

std::unique_ptr<BlockConverter> MakeG711Converter(const WAVEFORMATEX& source) {
  // Only one byte per sample per channel is accepted. Any format tag other than WAVE_FORMAT_ALAW
  // is decoded as mu-law.
  if (source.wBitsPerSample != 8 || source.nBlockAlign != source.nChannels) return nullptr;
  return std::make_unique<G711Converter>(source.nChannels, source.wFormatTag == WAVE_FORMAT_ALAW);
}

}  // namespace tervalo::platform
