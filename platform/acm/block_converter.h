// block_converter.h -- the converter interface behind an ACM stream, and the ones this folder offers.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio/wave_format.h"

namespace tervalo::platform {

class BlockConverter {
 public:
  virtual ~BlockConverter() = default;
  // Converts as many whole blocks of `source` as fit in `destination`; false on bad data.
  virtual bool Convert(const uint8_t* source, uint32_t source_bytes, uint8_t* destination,
                       uint32_t destination_bytes, uint32_t* source_used, uint32_t* destination_used) = 0;
  // PCM bytes of `source_bytes` source bytes in whole blocks.
  virtual uint32_t OutputSize(uint32_t source_bytes) const = 0;
};

// Each returns null when the source format is not one it converts (or is inconsistent).
// `extra` is the format's cbSize bytes after the 18-byte head.
std::unique_ptr<BlockConverter> MakePcmCopyConverter(const WAVEFORMATEX& source);
std::unique_ptr<BlockConverter> MakeG711Converter(const WAVEFORMATEX& source);
std::unique_ptr<BlockConverter> MakeImaAdpcmConverter(const WAVEFORMATEX& source, const uint8_t* extra);
std::unique_ptr<BlockConverter> MakeMsAdpcmConverter(const WAVEFORMATEX& source, const uint8_t* extra);
std::unique_ptr<BlockConverter> MakeMp3Converter(const WAVEFORMATEX& source);

// Frames in one block of an ADPCM format as its block align allows (0 when the block is too small).
uint32_t ImaAdpcmFramesPerBlock(uint32_t block_align, uint32_t channels);
uint32_t MsAdpcmFramesPerBlock(uint32_t block_align, uint32_t channels);

inline void PutSample16(uint8_t* destination, int32_t sample) {
  destination[0] = static_cast<uint8_t>(sample & 0xFF);
  destination[1] = static_cast<uint8_t>((sample >> 8) & 0xFF);
}

// Converters over fixed-size blocks share the whole-block loop.
class FixedBlockConverter : public BlockConverter {
 public:
  FixedBlockConverter(uint32_t source_block, uint32_t output_block) : source_block_(source_block), output_block_(output_block) {}
  bool Convert(const uint8_t* source, uint32_t source_bytes, uint8_t* destination, uint32_t destination_bytes,
               uint32_t* source_used, uint32_t* destination_used) override;
  uint32_t OutputSize(uint32_t source_bytes) const override;

 protected:
  // Decodes one block of source_block_ bytes into output_block_ bytes of 16-bit little-endian PCM.
  virtual bool DecodeBlock(const uint8_t* source, uint8_t* destination) = 0;
  uint32_t source_block_;
  uint32_t output_block_;
};

}  // namespace tervalo::platform
