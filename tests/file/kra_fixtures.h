// kra_fixtures.h -- archive images made in code with the writer, and helpers to read them back.
#pragma once

#include <string>
#include <vector>

#include "engine/file/kra_archive.h"
#include "engine/file/kra_writer.h"

namespace file_test {

inline std::vector<uint8_t> MakeImage(const std::vector<tervalo::KraWriteItem>& items,
                                      const tervalo::KraWriteOptions& options = {}) {
  std::vector<uint8_t> image;
  std::string error;
  EXPECT_TRUE(tervalo::BuildKraImage(items, options, &image, &error)) << error;
  return image;
}

inline tervalo::KraWriteItem File(const std::string& path, const std::string& data) {
  tervalo::KraWriteItem item;
  item.path = path;
  item.data = data;
  return item;
}

inline tervalo::KraWriteItem Folder(const std::string& path) {
  tervalo::KraWriteItem item;
  item.path = path;
  item.is_directory = 1;
  return item;
}

// Bytes that pack well and bytes that do not, so both code paths of the packer show.
inline std::string Pattern(size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = (i / 64) % 2 == 0 ? static_cast<char>('a' + (i % 7)) : static_cast<char>(x >> 24);
  }
  return s;
}

// Unscrambles an image made with the default key, lets edit change it, scrambles it again.
template <typename Edit>
void EditPlainImage(std::vector<uint8_t>* image, Edit edit) {
  tervalo::KraKey key;
  tervalo::MakeKraKey(nullptr, &key);
  tervalo::ScrambleKraBytes(static_cast<int64_t>(image->size()), image->data(), 0, &key);
  edit(image);
  tervalo::ScrambleKraBytes(static_cast<int64_t>(image->size()), image->data(), 0, &key);
}

}  // namespace file_test
