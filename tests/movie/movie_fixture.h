// movie_fixture.h -- the engine headless at 32 bits, movie files written into the test's folder, pixels read back.
#pragma once

#include <dirent.h>

#include <array>
#include <fstream>
#include <string>
#include <vector>

#include "engine/graphics/graph_record.h"
#include "graphics/graphics_fixture.h"
#include "engine/movie/movie.h"
#include "engine/movie/theora_decoder.h"
#include "platform/font/gdi_font.h"
#include "support/theora_fixture.h"

namespace tervalo::testing {

using movie_fixtures::Flat;
using movie_fixtures::MakeTheoraMovie;
using movie_fixtures::MovieSpec;
using movie_fixtures::Yuv;

class MovieTest : public GraphicsTest {
 protected:
  void SetUp() override {
    GraphicsTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(Start(kScreenWidth, kScreenHeight, 32));
  }
  void TearDown() override {
    for (const std::string& path : written_) std::remove(path.c_str());
    GraphicsTest::TearDown();
  }

  std::string Write(const char* name, const std::vector<uint8_t>& bytes) {
    std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    written_.push_back(path);
    return path;
  }

  // (red, green, blue) of a graphic's pixel, read from its software view.
  static std::array<int, 3> GraphRgb(int graph, int x, int y) {
    GraphRecord* record = LookupGraphRecord(graph);
    const uint8_t* p = record->view.pixels + y * record->view.body->pitch + x * 4;
    return {p[2], p[1], p[0]};
  }

  // The process's threads, once the font configuration's loading thread (begun by the engine's start) has
  // ended: it would otherwise end, or not, in the middle of a count.
  static int ThreadCount() {
    platform::FinishFontMatchingWarmUp();
    int count = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
      while (dirent* entry = readdir(dir)) count += entry->d_name[0] != '.';
      closedir(dir);
    }
    return count;
  }

  std::vector<std::string> written_;
};

}  // namespace tervalo::testing
