// sound_files.h -- writes sample buffers as 16-bit PCM WAV or as Ogg Vorbis.
#pragma once

#include <string>
#include <vector>

namespace assetgen {

bool WriteWav(const std::string& path, const std::vector<float>& samples);
bool WriteOgg(const std::string& path, const std::vector<float>& samples);
// Picks the writer by the path's extension.
bool WriteSound(const std::string& path, const std::vector<float>& samples);

}  // namespace assetgen
