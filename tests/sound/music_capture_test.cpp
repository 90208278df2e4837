// music_capture_test.cpp -- capture of the output, MIDI music through the sequencer, and sample players.
#include <fluidsynth.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <random>

#include "core/engine_fixture.h"
#include "engine/core/handle.h"
#include "engine/sound/music.h"
#include "engine/tervalo.h"
#include "platform/kernel/clock.h"
#include "platform/mci/mci.h"
#include "support/audio_codecs.h"
#include "support/audio_output_wait.h"

using namespace audio_fixtures;
using namespace tervalo;
using tervalo::testing::WaitOutputCaughtUp;

namespace {

// A two-note tune at 120 beats a minute: 1.0 s of notes.
std::vector<uint8_t> TwoNoteMidi() {
  return {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96,  // format 0, one track, 96 ticks a quarter
          'M', 'T', 'r', 'k', 0, 0, 0, 23,
          0x00, 0xC0, 0x00,          // piano
          0x00, 0x90, 60, 100,       // C4 on
          0x60, 0x80, 60, 0,         // a quarter later off
          0x00, 0x90, 64, 100,       // E4 on
          0x60, 0x80, 64, 0,         // off
          0x00, 0xFF, 0x2F, 0x00};   // end of track
}

std::vector<uint8_t> ReadAll(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

class MusicCaptureTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(StartUpEngine(), 0);
    ASSERT_NE(g_SoundState.direct_sound, nullptr);
  }
  void TearDown() override {
    platform::SetSequencerSoundFont(font_.c_str());
    platform::SetFluidSynthSonameForTests(nullptr);
    EngineTest::TearDown();
    std::remove("capture.wav");
    std::remove("tune.mid");
  }
  // Captures while `during` runs (it moves the virtual clock); returns the captured file's bytes.
  template <typename During>
  std::vector<uint8_t> Capture(During during) {
    WaitOutputCaughtUp();
    EXPECT_EQ(StartSoundCapture("capture.wav"), 0);
    during();
    WaitOutputCaughtUp();
    EXPECT_EQ(FinishSoundCapture(), 0);
    return ReadAll("capture.wav");
  }
  static std::vector<int16_t> Samples(const std::vector<uint8_t>& file, size_t from_frame, size_t frames) {
    std::vector<int16_t> out(frames * 2);
    std::memcpy(out.data(), file.data() + CAPTURE_HEADER_BYTES + from_frame * 4, frames * 4);
    return out;
  }
  std::string font_ = platform::GetSequencerSoundFont();
};

TEST_F(EngineTest, MusicSamplesAndCaptureUnstarted) {
  EXPECT_EQ(FinishSoundCapture(), -1);
  EXPECT_EQ(PollMusicSegments(), -1);
  EXPECT_EQ(DeleteCurrentMusic(), 0);
  EXPECT_EQ(DeleteAllMusicHandles(), -1);
  EXPECT_EQ(DeleteAllSampleData(), -1);
  EXPECT_EQ(DeleteAllSamplePlayers(), -1);
  EXPECT_EQ(GetMusicPlayState(MakeHandleValue(HANDLE_KIND_MUSIC, 0, 0)), -1);
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(PollMusicSegments(), 0);
  EXPECT_EQ(FinishSoundCapture(), -1);
  EXPECT_EQ(StopMusicHandle(MakeHandleValue(HANDLE_KIND_MUSIC, 0, 0)), -1);
  EXPECT_EQ(DeleteSampleDataHandle(MakeHandleValue(HANDLE_KIND_SAMPLE_DATA, 0, 0), 0), -1);
  ShutDownEngine();
  EXPECT_TRUE(LogHas("Alloc num:0"));
}

TEST_F(MusicCaptureTest, ASecondOfOutputIsTheMixersRender) {
  std::vector<int16_t> noise(11025 * 2);
  std::mt19937 random(5);
  for (int16_t& s : noise) s = static_cast<int16_t>(static_cast<int>(random() % 20001) - 10000);
  std::vector<uint8_t> pcm = SamplesToBytes(noise);
  WriteFileBytes("noise.wav", MakeWave(PcmFormatBody(2, 44100, 16), pcm));
  int sound = LoadSoundHandleFromFile("noise.wav", 3, -1);
  std::remove("noise.wav");
  ASSERT_NE(sound, -1);
  std::vector<uint8_t> file = Capture([&] {
    ASSERT_EQ(PlaySoundHandle(sound, PLAY_MODE_REPEAT, 1), 0);
    platform::Sleep(1000);
  });
  ASSERT_EQ(file.size(), 176446u);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "RIFF");
  EXPECT_EQ(U32(file, 4), 176438u);
  EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(U32(file, 16), 18u);
  const uint8_t format[18] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0, 0, 0};
  EXPECT_EQ(std::memcmp(file.data() + 20, format, 18), 0);
  EXPECT_EQ(std::string(file.begin() + 38, file.begin() + 42), "data");
  EXPECT_EQ(U32(file, 42), 176400u);
  // The same sound looped on a device of its own, rendered in one go.
  platform::DirectSound* reference = nullptr;
  ASSERT_EQ(platform::DirectSoundCreate(&reference, false), 0);
  ASSERT_EQ(reference->Initialize(nullptr), 0);
  platform::WAVEFORMATEX wave{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  platform::DSBUFFERDESC desc{sizeof(platform::DSBUFFERDESC), platform::DSBCAPS_CTRLVOLUME,
                              static_cast<uint32_t>(pcm.size()), 0, &wave};
  platform::DirectSoundBuffer* buffer = nullptr;
  ASSERT_EQ(reference->CreateSoundBuffer(&desc, &buffer, nullptr), 0);
  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  ASSERT_EQ(buffer->Lock(0, static_cast<uint32_t>(pcm.size()), &p1, &n1, &p2, &n2, 0), 0);
  std::memcpy(p1, pcm.data(), n1);
  buffer->Unlock(p1, n1, p2, n2);
  buffer->Play(0, 0, platform::DSBPLAY_LOOPING);
  std::vector<int16_t> expected(44100 * 2);
  reference->Render(expected.data(), 44100);
  reference->Release();
  EXPECT_TRUE(Samples(file, 0, 44100) == expected);
}

TEST_F(MusicCaptureTest, CaptureStopsAddingBeforeItsSizeFieldsWouldWrap) {
  // As if nearly 4 GiB had been captured already: 100 frames of room are left.
  const int64_t limit_frames = (0xFFFFFFFFLL - 46) / 4;
  std::vector<uint8_t> file = Capture([&] {
    EnterSoundLock();  // the feeder reads it
    g_MusicState.captured_frames = limit_frames - 100;
    LeaveSoundLock();
    platform::Sleep(1000);
  });
  EXPECT_EQ(file.size(), 46u + 400u);
  EXPECT_EQ(U32(file, 42), static_cast<uint32_t>(limit_frames * 4));  // 4294967248
  EXPECT_EQ(U32(file, 4), static_cast<uint32_t>(limit_frames * 4 + 38));
}

TEST_F(MusicCaptureTest, MidiEqualsTheSynthesisersOwnRender) {
  WriteFileBytes("tune.mid", TwoNoteMidi());
  int music = LoadMusicHandle("tune.mid");
  ASSERT_GE(music, 0);
  std::vector<uint8_t> file = Capture([&] {
    ASSERT_EQ(PlayMusicHandle(music, 0), 0);
    EXPECT_EQ(GetMusicPlayState(music), 1);
    platform::Sleep(1200);
  });
  ASSERT_EQ(U32(file, 42), 1200u * 176400 / 1000);
  // The library alone: the same font, the same file, timed by the samples it renders.
  fluid_settings_t* settings = new_fluid_settings();
  fluid_settings_setnum(settings, "synth.sample-rate", 44100);
  fluid_settings_setstr(settings, "player.timing-source", "sample");
  fluid_synth_t* synth = new_fluid_synth(settings);
  ASSERT_NE(fluid_synth_sfload(synth, font_.c_str(), 1), FLUID_FAILED);
  fluid_player_t* player = new_fluid_player(synth);
  fluid_player_add(player, "tune.mid");
  fluid_player_play(player);
  std::vector<int16_t> expected(52920 * 2);
  fluid_synth_write_s16(synth, 52920, expected.data(), 0, 2, expected.data(), 1, 2);
  delete_fluid_player(player);
  delete_fluid_synth(synth);
  delete_fluid_settings(settings);
  std::vector<int16_t> got = Samples(file, 0, 52920);
  EXPECT_TRUE(got == expected);
  int64_t energy = 0;
  for (int16_t s : got) energy += s < 0 ? -s : s;
  EXPECT_GT(energy, 0);
  // Its end (once the synthesiser's player is done, after the notes' release) reaches the window; not looped,
  // the music stops.
  for (int i = 0; i < 100 && GetMusicPlayState(music) == 1; ++i) {
    platform::Sleep(100);
    WaitOutputCaughtUp();
    ProcessFrameEvents();
  }
  EXPECT_EQ(GetMusicPlayState(music), 0);
  EXPECT_EQ(DeleteMusicHandle(music), 0);
}

TEST_F(MusicCaptureTest, LoopedMidiRestartsAtItsEnd) {
  WriteFileBytes("tune.mid", TwoNoteMidi());
  for (int loop : {0, 1}) {
    SCOPED_TRACE(loop);
    int music = LoadMusicHandle("tune.mid");
    std::vector<uint8_t> file = Capture([&] {
      ASSERT_EQ(PlayMusicHandle(music, loop), 0);
      for (int step = 0; step < 35; ++step) {  // 7 s in 200 ms frames, the end noticed by the pump
        platform::Sleep(200);
        WaitOutputCaughtUp();
        ProcessFrameEvents();
      }
    });
    // The player is done about 4.2 s in: the last half second is the second round, or nothing.
    std::vector<int16_t> late = Samples(file, 44100 * 13 / 2, 44100 / 2);
    int64_t energy = 0;
    for (int16_t s : late) energy += s < 0 ? -s : s;
    if (loop == 1) {
      EXPECT_GT(energy, 0);
      EXPECT_EQ(GetMusicPlayState(music), 1);
    } else {
      EXPECT_EQ(energy, 0);  // closed after its end: nothing more is mixed
      EXPECT_EQ(GetMusicPlayState(music), 0);
    }
    EXPECT_EQ(DeleteMusicHandle(music), 0);
  }
}

TEST_F(MusicCaptureTest, NoSoundFontOrNoMidiIsRefusedWithALogLine) {
  WriteFileBytes("tune.mid", TwoNoteMidi());
  int music = LoadMusicHandle("tune.mid");
  platform::SetSequencerSoundFont("/nonexistent/font.sf2");
  EXPECT_EQ(PlayMusicHandle(music, 0), -1);
  EXPECT_TRUE(LogHas("ＭＩＤＩ音源（サウンドフォント）が見つかりませんでした\r\n"));
  EXPECT_EQ(GetMusicPlayState(music), 0);
  WriteFileBytes("tune.mid", {'R', 'I', 'F', 'F', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  EXPECT_EQ(LoadMusicHandle("tune.mid"), -1);
  EXPECT_TRUE(LogHas("ＭＩＤＩファイルではありません"));
}

// A machine without the synthesiser library (a soname that does not exist stands for it): a tune is refused
// with the engine's line and one naming the library; with it back the same handle plays.
TEST_F(MusicCaptureTest, WithoutTheSynthesiserLibraryATuneIsRefusedNamingIt) {
  WriteFileBytes("tune.mid", TwoNoteMidi());
  int music = LoadMusicHandle("tune.mid");
  ASSERT_GE(music, 0);
  platform::SetFluidSynthSonameForTests("libtervalo-absent-synth.so.3");
  EXPECT_EQ(PlayMusicHandle(music, 0), -1);
  std::string log = ReadLog();
  size_t line = log.find("ＭＩＤＩファイルの演奏に失敗しました\r\n");
  ASSERT_NE(line, std::string::npos);
  // The next line (after its time stamp) names the library.
  size_t end = log.find("\r\n", log.find("\r\n", line) + 2);
  EXPECT_NE(log.substr(line, end - line).find("libtervalo-absent-synth.so.3 could not be loaded: "), std::string::npos)
      << log.substr(line);
  EXPECT_EQ(GetMusicPlayState(music), 0);
  platform::SetFluidSynthSonameForTests(nullptr);
  EXPECT_EQ(PlayMusicHandle(music, 0), 0);
  EXPECT_EQ(GetMusicPlayState(music), 1);
  EXPECT_EQ(DeleteMusicHandle(music), 0);
}

TEST_F(MusicCaptureTest, GarbageMidiNeverCrashes) {
  std::mt19937 random(99);
  std::vector<uint8_t> good = TwoNoteMidi();
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint8_t> bad = good;
    if (round % 3 == 0) bad.resize(14 + random() % (bad.size() - 14));
    for (int i = 0; i < 6; ++i) bad[4 + random() % (bad.size() - 4)] = static_cast<uint8_t>(random());
    WriteFileBytes("tune.mid", bad);
    int music = LoadMusicHandle("tune.mid");
    if (music < 0) continue;
    if (PlayMusicHandle(music, round % 2) == 0) {
      for (int step = 0; step < 5; ++step) {
        platform::Sleep(100);
        WaitOutputCaughtUp();
        ProcessFrameEvents();
      }
    }
    EXPECT_EQ(DeleteMusicHandle(music), 0);
  }
}

TEST_F(MusicCaptureTest, SamplePlayerPlaysWhatWasPushed) {
  platform::WAVEFORMATEX wave{platform::WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  std::vector<int16_t> pushed(4410 * 2);
  for (size_t i = 0; i < pushed.size(); ++i) pushed[i] = static_cast<int16_t>(i * 37 % 30000 - 15000);
  int player = MakeSamplePlayer(&wave, 4 * 2205, 4 * 441);  // 50 ms buffer, 10 ms lead
  ASSERT_GE(player, 0);
  ASSERT_EQ(PushSamplePlayerData(player, pushed.data(), static_cast<int>(pushed.size() * 2)), 0);
  SampleDataRecord* record = g_MusicState.samples.slots[HandleIndexOf(player)];
  std::vector<uint8_t> file = Capture([&] {
    ASSERT_EQ(StartSamplePlayer(player), 0);
    for (int step = 0; step < 30; ++step) {  // the feeder's work, done here in step with the clock
      platform::Sleep(5);
      WaitOutputCaughtUp();
      RefillSamplePlayer(record);
    }
  });
  ASSERT_EQ(U32(file, 42), 150u * 176400 / 1000);
  EXPECT_TRUE(Samples(file, 0, 4410) == pushed);
  std::vector<int16_t> after = Samples(file, 4410, 1000);
  EXPECT_TRUE(after == std::vector<int16_t>(2000, 0));  // then silence
  EnterSoundLock();  // the feeder still refills the player
  EXPECT_EQ(record->waiting_frames, 0);
  EXPECT_NE(record->end_position, -1);
  LeaveSoundLock();
  // Sample data is its own kind: the player's deletion by the other kind is refused.
  int data = AddSampleData(&wave, pushed.data(), 400);
  ASSERT_GE(data, 0);
  EXPECT_EQ(DeleteSampleDataHandle(data, SAMPLE_KIND_PLAYER), -1);
  EXPECT_EQ(DeleteSampleDataHandle(player, SAMPLE_KIND_DATA), -1);
  EXPECT_EQ(DeleteSampleDataHandle(player, SAMPLE_KIND_PLAYER), 0);
}

TEST_F(MusicCaptureTest, EndFinishesCaptureAndFreesEverything) {
  WriteFileBytes("tune.mid", TwoNoteMidi());
  int music = LoadMusicHandle("tune.mid");
  ASSERT_EQ(PlayMusicHandle(music, 1), 0);
  platform::WAVEFORMATEX wave{platform::WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  ASSERT_GE(MakeSamplePlayer(&wave, 4410, 882), 0);
  ASSERT_GE(AddSampleData(&wave, std::vector<uint8_t>(200).data(), 200), 0);
  WaitOutputCaughtUp();
  ASSERT_EQ(StartSoundCapture("capture.wav"), 0);
  platform::Sleep(100);
  WaitOutputCaughtUp();
  ShutDownEngine();
  std::vector<uint8_t> file = ReadAll("capture.wav");
  ASSERT_GE(file.size(), 46u);
  EXPECT_EQ(U32(file, 42), file.size() - 46);
  EXPECT_EQ(U32(file, 4), file.size() - 8);
  EXPECT_GE(U32(file, 42), 100u * 176400 / 1000);  // and what the end's own waits rendered
  EXPECT_TRUE(LogHas("Alloc num:0"));
  EXPECT_FALSE(g_MusicState.temp_midi_exists);
}

}  // namespace
