// mpg123_reference.h -- test reference: an MP3 decoded by libmpg123 called directly, 16-bit at the file's
// own rate and channels; frame by frame (the info frame decoded as audio), or gapless by its Info tag.
#pragma once

#include <mpg123.h>

#include <cstdint>
#include <vector>

namespace audio_fixtures {

inline std::vector<int16_t> DecodeMp3Directly(const std::vector<uint8_t>& mp3, long rate, int channels,
                                              bool gapless = false) {
  mpg123_init();
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  if (gapless) {
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
  } else {
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_IGNORE_INFOFRAME | MPG123_QUIET, 0.0);
  }
  mpg123_format_none(handle);
  mpg123_format(handle, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_SIGNED_16);
  mpg123_open_feed(handle);
  std::vector<int16_t> out(mp3.size() * 64 + 1152 * 2);
  auto* bytes = reinterpret_cast<unsigned char*>(out.data());
  size_t room = out.size() * 2;
  size_t total = 0;
  size_t done = 0;
  int result = mpg123_decode(handle, mp3.data(), mp3.size(), bytes, room, &done);
  total += done;
  while ((result == MPG123_OK || result == MPG123_NEW_FORMAT) && total < room) {
    result = mpg123_decode(handle, nullptr, 0, bytes + total, room - total, &done);
    total += done;
  }
  mpg123_delete(handle);
  out.resize(total / 2);
  return out;
}

}  // namespace audio_fixtures
