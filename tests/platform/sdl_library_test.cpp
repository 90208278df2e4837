// sdl_library_test.cpp -- SDL2 is opened by the sdl backend's first use; a machine without it (or with one too
// old) gets a refusal naming the library from the display, the audio output and the joypads, never a crash.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/audio/direct_sound.h"
#include "platform/backend.h"
#include "platform/input/input_source.h"
#include "platform/sdl/sdl_api.h"
#include "platform/window/display.h"

namespace tervalo::testing {
namespace {

using namespace platform;

class SdlLibraryTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetSdlSonameForTests(nullptr);
    SetBackend(Backend::Headless);
  }
};

TEST_F(SdlLibraryTest, TheRealLibraryLoadsWithEveryFunction) {
  std::string why;
  ASSERT_TRUE(LoadSdl(&why)) << why;
  EXPECT_NE(sdl_lib.SDL_InitSubSystem, nullptr);
  EXPECT_NE(sdl_lib.SDL_UpperBlitScaled, nullptr);
  EXPECT_NE(sdl_lib.SDL_PauseAudioDevice, nullptr);
  std::ifstream maps("/proc/self/maps");
  EXPECT_NE(std::string(std::istreambuf_iterator<char>(maps), {}).find("/libSDL2-2.0.so.0"), std::string::npos);
}

// A library that is not there, and one that is there but lacks SDL's functions (as an old SDL lacks new ones).
struct Absent {
  const char* soname;
  const char* reason;
};

class SdlAbsentTest : public SdlLibraryTest, public ::testing::WithParamInterface<Absent> {};

TEST_P(SdlAbsentTest, EveryEntryPointRefusesNamingTheLibrary) {
  SetSdlSonameForTests(GetParam().soname);
  SetBackend(Backend::Sdl);
  std::string why;
  EXPECT_FALSE(LoadSdl(&why));
  EXPECT_EQ(why.rfind(std::string(GetParam().soname) + GetParam().reason, 0), 0u) << why;
  EXPECT_EQ(why.find('\n'), std::string::npos);

  std::string reason;
  EXPECT_FALSE(OpenDisplay(&reason));
  EXPECT_EQ(reason, why);

  DirectSound* device = nullptr;
  EXPECT_EQ(DirectSoundCreate(&device, true), DSERR_NODRIVER);
  EXPECT_EQ(device, nullptr);

  EXPECT_EQ(ActiveInputBackend().start_joypads(), -1);
}

INSTANTIATE_TEST_SUITE_P(Machines, SdlAbsentTest,
                         ::testing::Values(Absent{"libtervalo-absent-sdl.so.0", " could not be loaded: "},
                                           Absent{"libm.so.6", " lacks SDL_"}));

}  // namespace
}  // namespace tervalo::testing
