// pcm_copy_converter.cpp -- PCM to the same PCM: whole frames copied as they are.
#include <cstring>

#include "platform/acm/block_converter.h"

namespace tervalo::platform {
namespace {

class PcmCopyConverter : public FixedBlockConverter {
 public:
  // Source and output blocks are both one frame, so only whole frames are copied.
  explicit PcmCopyConverter(uint32_t block) : FixedBlockConverter(block, block) {}

 protected:
  bool DecodeBlock(const uint8_t* source, uint8_t* destination) override {
    // source_block_ is the frame size from nBlockAlign, and output_block_ is the same.
    std::memcpy(destination, source, source_block_);
    return true;
  }
};

}  // namespace

std::unique_ptr<BlockConverter> MakePcmCopyConverter(const WAVEFORMATEX& source) {
  if (source.wBitsPerSample != 8 && source.wBitsPerSample != 16) return nullptr;
  // The frame size must equal channels times bytes per sample; stereo 16-bit, for example, needs
  // 4.
  if (source.nBlockAlign != source.nChannels * source.wBitsPerSample / 8) return nullptr;
  return std::make_unique<PcmCopyConverter>(source.nBlockAlign);
}

}  // namespace tervalo::platform
