// optional_library_test.cpp -- optional libraries: opened by name with a readable reason when absent, and the
// media libraries mapped only by their first use.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/dshow/dshow.h"
#include "platform/kernel/shared_library.h"
#include "platform/mci/mci.h"

namespace tervalo::testing {
namespace {

using namespace platform;

bool Mapped(const std::string& name) {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line))
    if (line.find("/" + name) != std::string::npos) return true;
  return false;
}

TEST(SharedLibrary, AnAbsentLibraryOrFunctionIsNamedInOneLine) {
  std::string why;
  EXPECT_EQ(OpenSharedLibrary("libtervalo-absent.so.0", &why), nullptr);
  EXPECT_EQ(why.rfind("libtervalo-absent.so.0 could not be loaded: ", 0), 0u) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos);
  void* math = OpenSharedLibrary("libm.so.6", &why);
  ASSERT_NE(math, nullptr);
  EXPECT_EQ(OpenSharedLibrary("libm.so.6", nullptr), math);
  double (*cosine)(double) = nullptr;
  ASSERT_TRUE(FindLibraryFunction(math, "libm.so.6", "cos", &cosine, &why));
  EXPECT_EQ(cosine(0.0), 1.0);
  EXPECT_FALSE(FindLibraryFunction(math, "libm.so.6", "tervalo_no_such_function", &cosine, &why));
  EXPECT_EQ(cosine, nullptr);
  EXPECT_EQ(why, "libm.so.6 lacks tervalo_no_such_function");
}

// This program does not link GStreamer or libfluidsynth: they arrive with the first graph and MIDI open.
TEST(OptionalLibraries, MediaLibrariesAreMappedOnlyByTheirFirstUse) {
  EXPECT_FALSE(Mapped("libgstreamer-1.0.so.0"));
  EXPECT_FALSE(Mapped("libfluidsynth.so.3"));
  IGraphBuilder* graph = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, 0, IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
  graph->Release();
  EXPECT_TRUE(Mapped("libgstreamer-1.0.so.0"));
  MCI_OPEN_PARMSA open{0, 0, "sequencer", "/nonexistent/tune.mid", nullptr};
  EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, reinterpret_cast<uintptr_t>(&open)),
            MCIERR_FILE_NOT_FOUND);
  EXPECT_TRUE(Mapped("libfluidsynth.so.3"));
}

}  // namespace
}  // namespace tervalo::testing
