// image_files.h -- writes canvases as PNG, 24-bit BMP or JPEG files.
#pragma once

#include <string>

#include "canvas.h"

namespace assetgen {

// Each returns false (after printing why) when the file cannot be written.
bool WritePng(const std::string& path, const Canvas& c);
bool WriteBmp(const std::string& path, const Canvas& c);
bool WriteJpeg(const std::string& path, const Canvas& c, int quality);

// Picks the writer by the path's extension.
bool WritePicture(const std::string& path, const Canvas& c);

}  // namespace assetgen
