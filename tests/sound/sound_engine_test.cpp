// sound_engine_test.cpp -- sound comes up with the engine's start-up and goes down with its end.
#include <gtest/gtest.h>

#include "core/engine_fixture.h"
#include "engine/sound/sound_state.h"
#include "engine/tervalo.h"
#include "support/audio_codecs.h"

using namespace audio_fixtures;

// Starts the engine and checks its sound start-up log lines, a refused load of a missing WAVE file
// and the blank line after each formatted line. It then writes a short tone to disk, loads it,
// plays it to the end and shuts down, expecting the sound device gone and the old handle refused.
TEST_F(EngineTest, SoundStartsAndEndsWithTheEngineAndPlaysAFile) {
  ASSERT_EQ(tervalo::StartUpEngine(), 0);
  EXPECT_TRUE(LogHas("DirectSound の初期化は正常に終了しました\r\n"));
  EXPECT_TRUE(LogHas("利用可能チャンネル"));
  int stream = tervalo::AddSoundData(-1);
  EXPECT_EQ(tervalo::AddStreamDataFromFile("missing.wav", 0, stream, 0, -1), -1);
  // These texts end in a line feed of their own, and the formatted writer adds one.
  EXPECT_TRUE(LogHas("右記のＷＡＶファイルのロードに失敗しました：missing.wav \r\n\r\n"));
  // Each text's line must end in two line feeds: its own and the writer's.
  for (const char* text : {"空きサウンドメモリ領域:", " セカンダリ １６bit = ", " セカンダリ MONO = "}) {
    const std::string log = ReadLog();
    const size_t line_end = log.find("\r\n", log.find(text));
    ASSERT_NE(line_end, std::string::npos) << text;
    EXPECT_EQ(log.compare(line_end, 4, "\r\n\r\n"), 0) << text;
  }
  // 2205 frames at 22050 Hz last 100 ms, the length expected below.
  std::vector<int16_t> samples(2205, 1200);
  WriteFileBytes("beep.wav", MakeWave(PcmFormatBody(1, 22050, 16), SamplesToBytes(samples)));
  int sound = tervalo::LoadSoundHandleFromFile("beep.wav", 3, -1);
  // Removed before playing, so the play below must not need the file.
  std::remove("beep.wav");
  ASSERT_NE(sound, -1);
  EXPECT_EQ(tervalo::GetSoundHandleLength(sound), 100);
  EXPECT_EQ(tervalo::PlaySoundHandle(sound, tervalo::PLAY_MODE_WAIT, 1), 0);
  // A waiting play returns only once the sound has ended.
  EXPECT_EQ(tervalo::IsSoundHandlePlaying(sound), 0);
  tervalo::ShutDownEngine();
  EXPECT_TRUE(LogHas("DirectSound の終了処理は正常に終了しました\r\n"));
  EXPECT_EQ(tervalo::g_SoundState.direct_sound, nullptr);
  EXPECT_EQ(tervalo::PlaySoundHandle(sound, tervalo::PLAY_MODE_ASYNC, 1), -1);
}
