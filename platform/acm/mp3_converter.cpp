// mp3_converter.cpp -- MPEG audio to 16-bit PCM through libmpg123 in feed mode.
#include <mpg123.h>

#include <mutex>

#include "platform/acm/block_converter.h"

namespace tervalo::platform {
namespace {

class Mp3Converter : public BlockConverter {
 public:
  Mp3Converter(mpg123_handle* handle, uint32_t channels) : handle_(handle), channels_(channels) {}
  ~Mp3Converter() override { mpg123_delete(handle_); }

  // Every source byte is handed to the decoder (MPEG frames have no fixed block); the PCM it yields goes out
  // as far as the destination has room, and what is left comes out on the next call.
  bool Convert(const uint8_t* source, uint32_t source_bytes, uint8_t* destination, uint32_t destination_bytes,
               uint32_t* source_used, uint32_t* destination_used) override {
    uint32_t frame_bytes = channels_ * 2;
    size_t room = destination_bytes - destination_bytes % frame_bytes;
    size_t total = 0;
    size_t done = 0;
    int result = mpg123_decode(handle_, source, source_bytes, destination, room, &done);
    total += done;
    while ((result == MPG123_OK || result == MPG123_NEW_FORMAT) && total < room) {
      result = mpg123_decode(handle_, nullptr, 0, destination + total, room - total, &done);
      total += done;
      if (done == 0 && result == MPG123_OK) break;
    }
    if (result == MPG123_ERR) return false;
    *source_used = source_bytes;
    *destination_used = static_cast<uint32_t>(total);
    return true;
  }

  uint32_t OutputSize(uint32_t source_bytes) const override {
    // Not known before decoding: at most 1152 frames for every 24 bytes (the smallest frame).
    uint64_t bytes = static_cast<uint64_t>(source_bytes) / 24 * 1152 * channels_ * 2;
    return bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(bytes);
  }

 private:
  mpg123_handle* handle_;
  uint32_t channels_;
};

std::once_flag g_mpg123_init;

}  // namespace

std::unique_ptr<BlockConverter> MakeMp3Converter(const WAVEFORMATEX& source) {
  if (source.nChannels != 1 && source.nChannels != 2) return nullptr;
  std::call_once(g_mpg123_init, [] { mpg123_init(); });
  int error = 0;
  mpg123_handle* handle = mpg123_new(nullptr, &error);
  if (handle == nullptr) return nullptr;
  // Gapless: an opening Info frame is read as the encoder's note (not decoded as silence), and the delay
  // and padding it names are cut, so a sound is as long as its source and loops without a gap.
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
  mpg123_format_none(handle);
  int channels = source.nChannels == 1 ? MPG123_MONO : MPG123_STEREO;
  if (mpg123_format(handle, static_cast<long>(source.nSamplesPerSec), channels, MPG123_ENC_SIGNED_16) != MPG123_OK ||
      mpg123_open_feed(handle) != MPG123_OK) {
    mpg123_delete(handle);
    return nullptr;
  }
  return std::make_unique<Mp3Converter>(handle, source.nChannels);
}

}  // namespace tervalo::platform
