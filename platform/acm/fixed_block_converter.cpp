// fixed_block_converter.cpp -- the whole-block loop shared by the converters of fixed-size blocks.
#include "platform/acm/block_converter.h"

namespace tervalo::platform {

// Converts as many whole blocks as both sides can hold, and leaves any partial tail of the source
// for a later call. For example, with 4-byte source blocks and 8-byte output blocks, 10 source
// bytes and 20 destination bytes give min(2, 2) = 2 blocks: 8 bytes used and 16 written.
bool FixedBlockConverter::Convert(const uint8_t* source, uint32_t source_bytes, uint8_t* destination,
                                  uint32_t destination_bytes, uint32_t* source_used, uint32_t* destination_used) {
  uint32_t blocks = source_bytes / source_block_;
  uint32_t room = destination_bytes / output_block_;
  if (room < blocks) blocks = room;
  for (uint32_t i = 0; i < blocks; ++i) {
    if (!DecodeBlock(source + static_cast<size_t>(i) * source_block_,
                     destination + static_cast<size_t>(i) * output_block_)) {
      // A failing block stops the loop at once, and *source_used and *destination_used are left
      // unwritten.
      return false;
    }
  }
  *source_used = blocks * source_block_;
  *destination_used = blocks * output_block_;
  return true;
}

uint32_t FixedBlockConverter::OutputSize(uint32_t source_bytes) const {
  // Only whole source blocks count. The product is taken in 64 bits so a large count times
  // output_block_ cannot wrap, and the result saturates at the 32-bit maximum.
  uint64_t bytes = static_cast<uint64_t>(source_bytes / source_block_) * output_block_;
  return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
}

}  // namespace tervalo::platform
