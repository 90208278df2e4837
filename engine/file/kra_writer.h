// kra_writer.h -- packs files into a KRA archive: used by the archive tool and by tests that make fixtures.
#pragma once

// A tool-side piece: it builds whole images in ordinary heap containers, not engine records.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/files.h"

namespace tervalo {

struct KraWriteOptions {
  int version = 4;                    // 0 to 4; 0 and 1 cannot pack
  int packed = 1;                     // 1: every file is packed (versions 2 and later)
  const char* key_string = nullptr;   // null or empty: the key made from no string
  int second_key = 0;                 // 1: scramble with the second fixed key instead
  uint32_t code_page = 932;           // version 4 only
};

struct KraWriteItem {
  std::string path;                   // engine bytes, '/' or '\' between components
  std::string data;
  int is_directory = 0;
  platform::FileTime creation_time = 0;
  platform::FileTime write_time = 0;
};

// Builds the scrambled archive image. False (with a reason) for a bad version, an empty or
// duplicate name, or a size the format cannot hold.
bool BuildKraImage(const std::vector<KraWriteItem>& items, const KraWriteOptions& options, std::vector<uint8_t>* image,
                   std::string* error);

// Everything below folder, names relative to it.
bool CollectKraFolder(const char* folder, std::vector<KraWriteItem>* items, std::string* error);

// Packs a folder into the archive file archive_path.
bool WriteKraArchive(const char* folder, const char* archive_path, const KraWriteOptions& options, std::string* error);

// One packed block (head and code stream) of data.
std::vector<uint8_t> PackKraBlock(const uint8_t* data, size_t size);

}  // namespace tervalo
