// model_fixture.h -- the engine started on the device with the model tables, and helpers to make pictures and
// read model records and buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/tracked_memory.h"
#include "engine/graphics/models/model_creators.h"
#include "engine/graphics/models/model_tables.h"
#include "tests/graphics/both_paths.h"

namespace tervalo::testing {

// An uncompressed 24-bit TGA (top-left origin) whose pixels come from `color(x, y)` as 0x00RRGGBB.
template <typename ColorFn>
std::vector<uint8_t> MakeTgaFile(int width, int height, ColorFn color) {
  // Eighteen header bytes. Width and height are stored low byte first, so a width of 300 becomes
  // 0x2C then 0x01.
  std::vector<uint8_t> tga(18, 0);
  tga[2] = 2;
  tga[12] = width & 0xFF;
  tga[13] = width >> 8;
  tga[14] = height & 0xFF;
  tga[15] = height >> 8;
  tga[16] = 24;
  tga[17] = 0x20;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Each pixel goes out blue, green, red, the low byte of the colour first.
      uint32_t c = color(x, y);
      tga.push_back(c & 0xFF);
      tga.push_back((c >> 8) & 0xFF);
      tga.push_back((c >> 16) & 0xFF);
    }
  }
  return tga;
}

inline ModelMaterialSpec MaterialOf(const std::vector<uint8_t>& image) {
  return ModelMaterialSpec{image.data(), static_cast<int>(image.size()), nullptr, 0, 0, 0.0f};
}

// The slot index is the low 17 bits of a base handle and the low 16 of an instance handle. Nothing
// else in the handle is checked, so a freed slot simply reads nullptr.
inline ModelBaseRecord* BaseRecord(int base) { return g_ModelSystemState.bases.slots[base & 0x1FFFF]; }
inline ModelInstanceRecord* InstanceRecord(int instance) {
  return g_ModelSystemState.instances.slots[instance & 0xFFFF];
}

template <typename Buffer>
std::vector<uint8_t> BufferBytes(Buffer* buffer, size_t size) {
  void* data = nullptr;
  // A lock with offset and size 0 maps the whole buffer; only the first size bytes are copied
  // before the unlock.
  EXPECT_EQ(buffer->Lock(0, 0, &data, 0), 0);
  std::vector<uint8_t> bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  buffer->Unlock();
  return bytes;
}

class ModelTest : public BothPathsTest {
 protected:
  void SetUp() override {
    BothPathsTest::SetUp();
    // The first argument true takes the path that starts the model tables; the software-mode test
    // shows they stay unstarted with false.
    ASSERT_NO_FATAL_FAILURE(Start(true, 320, 240, 32, 32));
    ASSERT_EQ(g_ModelSystemState.initialised, 1);
  }

  std::string ReadLog() const {
    // Reads the whole log as bytes, so tests can search it for lines written at shutdown.
    std::ifstream file(folder_ + "/Log.txt", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }
};

}  // namespace tervalo::testing
