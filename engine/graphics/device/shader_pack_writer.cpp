// shader_pack_writer.cpp -- the pack's size tables and code, wrapped in a packed KRA archive image.
#include "engine/graphics/device/shader_pack_writer.h"

#include <map>

#include "engine/file/kra_writer.h"
#include "engine/graphics/device/shaders.h"

namespace tervalo {

// Maps keyed by variant give variant order; a repeated variant keeps the later program.
bool BuildShaderPackFile(const std::vector<ShaderPackProgram>& programs, std::vector<uint8_t>* file,
                         std::string* error) {
  std::map<int, const std::string*> vertex;
  std::map<int, const std::string*> pixel;
  for (const ShaderPackProgram& p : programs) {
    int limit = p.pixel != 0 ? SHADER_PIXEL_VARIANTS : SHADER_VERTEX_VARIANTS;
    if (p.variant < 0 || p.variant >= limit) {
      *error = "variant " + std::to_string(p.variant) + " is outside the pack";
      return false;
    }
    // The 16-bit size counts the closing NUL, so code can be at most 65534 bytes.
    if (p.code.size() + 1 > 0xFFFF) {
      *error = "variant " + std::to_string(p.variant) + " is too long for the size table";
      return false;
    }
    (p.pixel != 0 ? pixel : vertex)[p.variant] = &p.code;
  }
  // The table starts zeroed, and a zero size marks a variant with no code.
  file->assign(SHADER_PACK_TABLE_BYTES, 0);
  // Sizes are little-endian pairs, with pixel entries after the vertex ones: size 300 becomes
  // 0x2C, 0x01.
  auto put_size = [&](int index, size_t size) {
    (*file)[2 * index] = static_cast<uint8_t>(size & 0xFF);
    (*file)[2 * index + 1] = static_cast<uint8_t>(size >> 8);
  };
  for (const auto& [variant, code] : vertex) put_size(variant, code->size() + 1);
  for (const auto& [variant, code] : pixel) put_size(SHADER_VERTEX_VARIANTS + variant, code->size() + 1);
  // Code follows in table order, so a reader finds each offset by summing the earlier sizes.
  for (const auto* table : {&vertex, &pixel}) {
    for (const auto& [variant, code] : *table) {
      file->insert(file->end(), code->begin(), code->end());
      file->push_back(0);
    }
  }
  return true;
}

// The pack file is the archive's single entry under SHADER_PACK_FILE_NAME, and the archive is
// packed as one block, the form LoadShaderPackFromImage unpacks.
bool BuildShaderPackImage(const std::vector<uint8_t>& pack_file, std::vector<uint8_t>* image, std::string* error) {
  KraWriteItem item;
  item.path = SHADER_PACK_FILE_NAME;
  item.data.assign(pack_file.begin(), pack_file.end());
  std::vector<uint8_t> archive;
  if (!BuildKraImage({item}, KraWriteOptions{}, &archive, error)) return false;
  *image = PackKraBlock(archive.data(), archive.size());
  return true;
}

}  // namespace tervalo
