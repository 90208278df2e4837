// text_entry_test.cpp -- the character queue, what the window queues, the line editor and the IME messages.
#include <string>
#include <vector>

#include "core/engine_fixture.h"
#include "engine/core/handle.h"
#include "engine/core/window_helpers.h"
#include "engine/input/input.h"
#include "engine/input/key_codes.h"
#include "engine/input/text_entry.h"
#include "platform/ime/headless_ime.h"
#include "platform/ime/ime.h"
#include "platform/input/headless_input.h"
#include "platform/kernel/clock.h"

namespace {

using namespace tervalo;
namespace p = tervalo::platform;

// Each test starts the engine on fresh headless input. The IME calls made during start-up are
// taken away, so a test sees only its own.
class TextEntryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    p::ResetHeadlessInput();
    ASSERT_EQ(StartUpEngine(), 0);
    p::TakeHeadlessImeCalls();
  }
  static p::HWND Window() { return g_SystemState.main_window; }
  // Pushes each byte as one queue position and fails the test at the first refusal.
  static void Queue(const std::string& bytes) {
    for (unsigned char c : bytes) ASSERT_EQ(PushInputChar(c), 0);
  }
  // Takes whole characters, one or two bytes each, until PopInputChar returns 0. A lone lead byte
  // at the end stays queued.
  static std::string Drain() {
    std::string out;
    uint8_t ch[2];
    for (int n; (n = PopInputChar(ch, 1)) != 0;) out.append(reinterpret_cast<char*>(ch), static_cast<size_t>(n));
    return out;
  }
  // The editor runs inside the frame, as in a game: its key queries do not run it again from there.
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) ProcessFrameEvents();
  }
};

// The queue holds 1024 bytes: the 1025th push returns -1. Taking one frees a single position, and
// the next push wraps past the ring's end. What remains is 1023 'a' followed by 'c'.
TEST_F(TextEntryTest, QueueHoldsAtMost1024Bytes) {
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(PushInputChar('a'), 0) << i;
  EXPECT_EQ(PushInputChar('b'), -1);
  uint8_t ch[2];
  EXPECT_EQ(PopInputChar(ch, 1), 1);
  EXPECT_EQ(PushInputChar('c'), 0);  // one free position again, across the ring's end
  EXPECT_EQ(PushInputChar('d'), -1);
  std::string rest = Drain();
  EXPECT_EQ(rest.size(), 1024u);
  EXPECT_EQ(rest.back(), 'c');
}

// A lead byte alone yields nothing, whether peeking (0) or taking (1). Once its second byte
// arrives, peeks return 2 without removing it, and a take returns 2 and then 0. Counting "aあbい"
// with あ as two bytes: 3 bytes hold a and あ (2 characters), 4 bytes add b (3).
TEST_F(TextEntryTest, DoubleByteCharacterWaitsForItsSecondByteAndPeeksDoNotTake) {
  uint8_t ch[2] = {9, 9};
  ASSERT_EQ(PushInputChar(0x82), 0);  // lead byte of あ alone
  EXPECT_EQ(PopInputChar(ch, 1), 0);
  EXPECT_EQ(PopInputChar(ch, 0), 0);
  ASSERT_EQ(PushInputChar(0xA0), 0);
  EXPECT_EQ(PopInputChar(ch, 0), 2);
  EXPECT_EQ(PopInputChar(ch, 0), 2);  // the same character again
  EXPECT_EQ(ch[0], 0x82);
  EXPECT_EQ(ch[1], 0xA0);
  EXPECT_EQ(PopInputChar(ch, 1), 2);
  EXPECT_EQ(PopInputChar(ch, 1), 0);
  // Edit codes are never lead bytes, and a counted text stops at its NUL.
  EXPECT_EQ(CountCharsWithinBytes("aあbい", 3), 2);
  EXPECT_EQ(CountCharsWithinBytes("aあbい", 4), 3);
  EXPECT_EQ(CountCharsWithinBytes("ab", 10), 2);
}

// WM_CHAR queues printable bytes and lead bytes as they are. LF becomes CR, codes 2 and 0x1F are
// dropped, and 1, 22 and 27 pass. WM_KEYDOWN queues one edit code for each arrow and edit key, and
// nothing for a letter.
TEST_F(TextEntryTest, WindowQueuesCharactersAndEditKeys) {
  const struct {
    p::UINT message;
    p::WPARAM wParam;
    std::string queued;
  } cases[] = {
      {p::WM_CHAR, 'a', "a"},          {p::WM_CHAR, 10, "\r"},           {p::WM_CHAR, 13, "\r"},
      {p::WM_CHAR, 2, ""},             {p::WM_CHAR, 1, "\x01"},          {p::WM_CHAR, 0x1F, ""},
      {p::WM_CHAR, 27, "\x1B"},        {p::WM_CHAR, 22, "\x16"},         {p::WM_CHAR, 0x82, "\x82"},
      {p::WM_KEYDOWN, p::VK_RIGHT, "\x1C"}, {p::WM_KEYDOWN, p::VK_LEFT, "\x1D"},
      {p::WM_KEYDOWN, p::VK_UP, "\x1E"},    {p::WM_KEYDOWN, p::VK_DOWN, "\x1F"},
      {p::WM_KEYDOWN, p::VK_DELETE, "\x10"}, {p::WM_KEYDOWN, p::VK_HOME, "\x1A"},
      {p::WM_KEYDOWN, p::VK_END, "\x19"},   {p::WM_KEYDOWN, p::VK_PRIOR, "\x17"},
      {p::WM_KEYDOWN, p::VK_NEXT, "\x15"},  {p::WM_KEYDOWN, 'A', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wParam);
    p::SendMessageA(Window(), c.message, c.wParam, 0);
    InputCharQueue& q = g_TextEntryState.queue;
    std::string queued;
    // Reads the ring directly rather than through PopInputChar, so a lone 0x82 is still seen. It
    // also leaves the queue empty for the next case.
    while (q.read != q.write) {
      queued += static_cast<char>(q.bytes[q.read]);
      q.read = (q.read + 1) % INPUT_CHAR_QUEUE_POSITIONS;
    }
    EXPECT_EQ(queued, c.queued);
  }
}

// One editor case: the handle's size and flags, the bytes typed, and the text, cursor and end
// flags expected after one frame.
struct EditCase {
  const char* name;
  int max_length;
  int flags;
  std::string typed;
  std::string text;
  int cursor;
  int finished;
  int cancelled;
};

TEST_F(TextEntryTest, EditorAppliesQueuedInput) {
  // The codes the window queues for Home, End, Left, Right and Delete (see
  // WindowQueuesCharactersAndEditKeys), plus backspace and escape.
  const char kHome = 26, kEnd = 25, kLeft = 29, kRight = 28, kBack = 8, kDel = 16, kEsc = 27;
  // Some outcomes: under DIGITS a second dot and a minus anywhere but position 0 are refused, and
  // so is x. A full text drops its last character to take a new one ("abc" then Home, x gives
  // "xab"). A two-byte character never fits a size of 1. Input after Enter is ignored.
  const EditCase cases[] = {
      {"digits", 10, TEXT_ENTRY_FLAG_DIGITS, "12.5.", "12.5", 4, 0, 0},
      {"minus only first", 10, TEXT_ENTRY_FLAG_DIGITS, "-1-2", "-12", 3, 0, 0},
      {"minus at home", 10, TEXT_ENTRY_FLAG_DIGITS, std::string("7") + kHome + "-x", "-7", 1, 0, 0},
      {"full text drops its last", 3, 0, "abcd", "abd", 3, 0, 0},
      {"full text, cursor inside", 3, 0, std::string("abc") + kHome + "x", "xab", 1, 0, 0},
      {"too long for an empty text", 1, 0, "あ", "", 0, 0, 0},
      {"single bytes only", 10, TEXT_ENTRY_FLAG_SINGLE_BYTE, "aあb", "ab", 2, 0, 0},
      {"backspace a double byte", 10, 0, std::string("aあ") + kBack, "a", 1, 0, 0},
      {"left over a double byte", 10, 0, std::string("あ") + kLeft + "x", "xあ", 1, 0, 0},
      {"right over a double byte", 10, 0, std::string("あい") + kHome + kRight + "x", "あxい", 3, 0, 0},
      {"delete at the cursor", 10, 0, std::string("あb") + kHome + kDel, "b", 0, 0, 0},
      {"end", 10, 0, std::string("ab") + kHome + kEnd + "c", "abc", 3, 0, 0},
      {"codes 1, 21, 23 are not text", 10, 0, "a\x01\x15\x17" "b", "ab", 2, 0, 0},
      {"tab up down do nothing", 10, 0, "a\x09\x1E\x1F" "b", "ab", 2, 0, 0},
      {"enter finishes", 10, 0, "ab\rcd", "ab", 2, 1, 0},
      {"escape cancels", 10, TEXT_ENTRY_FLAG_ESCAPE_CANCELS, std::string("ab") + kEsc + "c", "ab", 2, 1, 1},
      {"escape ignored", 10, 0, std::string("ab") + kEsc + "c", "abc", 3, 0, 0},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    int handle = MakeTextEntryHandle(c.max_length, c.flags);
    ASSERT_GE(handle, 0);
    Queue(c.typed);
    // One frame lets the editor take everything queued for the case.
    Frames(1);
    TextEntryRecord* r = GetTextEntryRecord(handle);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->text), c.text);
    EXPECT_EQ(r->length, static_cast<int>(c.text.size()));
    EXPECT_EQ(r->cursor, c.cursor);
    EXPECT_EQ(r->finished, c.finished);
    EXPECT_EQ(r->cancelled, c.cancelled);
    // Empties whatever the editor left queued, such as the text after Enter, so it cannot reach
    // the next case's handle.
    Drain();
    EXPECT_EQ(DeleteTextEntryHandle(handle), 0);
    EXPECT_EQ(GetTextEntryRecord(handle), nullptr);
    EXPECT_EQ(g_TextEntryState.active_handle, -1);
  }
}

// With shift held, Left moves only the selection's end: the anchor stays at 5 and the end reaches
// 3, selecting "lo". Cut removes it to the clipboard. Pasting at Home gives "lohel" with the
// cursor at 2, and x then inserts at 2.
TEST_F(TextEntryTest, ShiftSelectsAndClipboardCopiesCutsAndPastes) {
  int handle = MakeTextEntryHandle(20, 0);
  Queue("hello");
  Frames(1);
  p::SetHeadlessKey(KEY_CODE_LSHIFT, true);
  // Moves the clock past the current millisecond, so the next key query refreshes and sees shift.
  p::Sleep(16);
  EXPECT_EQ(IsKeyDown(KEY_CODE_LSHIFT), 1);
  EXPECT_EQ(IsKeyDown(KEY_CODE_ESCAPE), 0);
  Queue("\x1D\x1D");  // shift+left twice: "lo" selected
  Frames(1);
  TextEntryRecord* r = GetTextEntryRecord(handle);
  EXPECT_EQ(r->selection_anchor, 5);
  EXPECT_EQ(r->selection_end, 3);
  p::SetHeadlessKey(KEY_CODE_LSHIFT, false);
  p::Sleep(16);
  Queue("\x18");  // cut
  Frames(1);
  EXPECT_STREQ(r->text, "hel");
  char clip[16] = {};
  ASSERT_EQ(ReadClipboardText(clip, sizeof clip), 0);
  EXPECT_STREQ(clip, "lo");
  Queue("\x1A\x16");  // home, paste
  Frames(1);
  EXPECT_STREQ(r->text, "lohel");
  EXPECT_EQ(r->cursor, 2);
  Queue("x");  // typing replaces nothing without a selection
  Frames(1);
  EXPECT_STREQ(r->text, "loxhel");
}

// With 1023 bytes queued, one position is left. A two-byte text pushes nothing and returns 0. "bあ"
// pushes only b and returns 1, so the queue ends at 1024 bytes with b last.
TEST_F(TextEntryTest, PasteNeverSplitsADoubleByteCharacterAtAFullQueue) {
  for (int i = 0; i < 1023; ++i) ASSERT_EQ(PushInputChar('a'), 0);
  EXPECT_EQ(PushInputText("あ", 2), 0);  // one position left: the pair does not go in halves
  EXPECT_EQ(PushInputText("bあ", 3), 1);
  std::string queued = Drain();
  EXPECT_EQ(queued.size(), 1024u);
  EXPECT_EQ(queued.back(), 'b');
}

// With the IME on, a composition reaches g_TextEntryState. あいう given with 4 reads back as
// composition_cursor 2.
TEST_F(TextEntryTest, ImeCompositionAndResultReachTheEditor) {
  SetImeEnabled(1);
  int handle = MakeTextEntryHandle(20, 0);
  p::ImeCompositionChanged(Window(), "あいう", 4);
  Frames(2);
  EXPECT_EQ(g_TextEntryState.composition_active, 1);
  EXPECT_STREQ(g_TextEntryState.composition, "あいう");
  EXPECT_EQ(g_TextEntryState.composition_cursor, 2);
  // Two changes in one pump: each message reads the composition it announced; the last one stays.
  p::ImeCompositionChanged(Window(), "か", 2);
  p::ImeCompositionChanged(Window(), "かき", 4);
  Frames(2);
  EXPECT_STREQ(g_TextEntryState.composition, "かき");
  // Clearing the composition and entering 柿 empties the composition, appends 柿 to the handle's
  // text and sets ime_message_flag.
  p::ImeCompositionCleared(Window());
  p::ImeTextEntered(Window(), "柿");
  Frames(2);
  EXPECT_EQ(g_TextEntryState.composition_active, 0);
  EXPECT_STREQ(g_TextEntryState.composition, "");
  EXPECT_STREQ(GetTextEntryRecord(handle)->text, "柿");
  EXPECT_EQ(g_TextEntryState.ime_message_flag, 1);
  // With the IME off for the window the input method composes alone; its text arrives as characters.
  SetImeEnabled(0);
  EXPECT_EQ(p::TakeHeadlessImeCalls(), (std::vector<std::string>{"self 0", "self 1"}));
  p::ImeCompositionChanged(Window(), "く", 2);
  p::ImeTextEntered(Window(), "栗");
  Frames(2);
  EXPECT_EQ(g_TextEntryState.composition_active, 0);
  EXPECT_STREQ(GetTextEntryRecord(handle)->text, "柿栗");
}

// A 3000-byte composition is cut to 1023 bytes before its NUL, and its cursor to 1023.
TEST_F(TextEntryTest, CompositionKeeps1023BytesAndItsNul) {
  SetImeEnabled(1);
  p::ImeCompositionChanged(Window(), std::string(3000, 'k'), 3000);
  Frames(2);
  EXPECT_EQ(std::string(g_TextEntryState.composition).size(), 1023u);
  EXPECT_EQ(g_TextEntryState.composition_cursor, 1023);
}

// Opening copies the 40-byte list. A change whose read fails frees it, sets size 0 and logs the
// size it asked for. Closing afterwards has nothing to free. Setting the candidate position logs
// the window handle in 8 hex digits and IMC 00000001.
TEST_F(TextEntryTest, CandidateListIsKeptAndClearedWhenItsReadFails) {
  std::vector<uint8_t> list(40);
  for (size_t i = 0; i < list.size(); ++i) list[i] = static_cast<uint8_t>(i * 3);
  p::SetHeadlessImeCandidates(list, false);
  EXPECT_EQ(p::SendMessageA(Window(), p::WM_IME_NOTIFY, p::IMN_OPENCANDIDATE, 0), 0);
  ASSERT_EQ(g_TextEntryState.candidate_size, 40);
  EXPECT_EQ(std::memcmp(g_TextEntryState.candidate_list, list.data(), 40), 0);
  p::SetHeadlessImeCandidates(list, true);
  p::SendMessageA(Window(), p::WM_IME_NOTIFY, p::IMN_CHANGECANDIDATE, 0);
  EXPECT_EQ(g_TextEntryState.candidate_list, nullptr);
  EXPECT_EQ(g_TextEntryState.candidate_size, 0);
  EXPECT_TRUE(LogHas("漢字変換候補の取得に失敗しました  BufSize:40\r\n"));
  p::SendMessageA(Window(), p::WM_IME_NOTIFY, p::IMN_CLOSECANDIDATE, 0);  // nothing freed twice
  p::SetHeadlessImeCandidates({}, false);
  p::SendMessageA(Window(), p::WM_IME_NOTIFY, p::IMN_SETCANDIDATEPOS, 0);
  char expected[128];
  std::snprintf(expected, sizeof expected, "DefHWND:%08llx IMC:00000001\r\n",
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(Window())));
  EXPECT_TRUE(LogHas(expected)) << expected;
}

// Setting the open status reads the IME as open and waits on the virtual clock, 2 to 5 ms in all.
TEST_F(TextEntryTest, OpenStatusWaitEndsOnTheVirtualClock) {
  p::SetHeadlessImeOpenStatus(1);
  uint32_t start = p::timeGetTime();
  EXPECT_EQ(p::SendMessageA(Window(), p::WM_IME_NOTIFY, p::IMN_SETOPENSTATUS, 0), 0);
  EXPECT_EQ(g_TextEntryState.ime_open, 1);
  uint32_t waited = p::timeGetTime() - start;
  EXPECT_GE(waited, 2u);
  EXPECT_LE(waited, 5u);
}

// Activating the window while the IME is open sets resync_step to 1. The next frame makes the
// listed IME calls in this order, ending by setting the kept composition again, and returns
// resync_step to 0.
TEST_F(TextEntryTest, ActivationWithTheImeOpenResynchronisesIt) {
  SetImeEnabled(1);
  p::SetHeadlessImeOpenStatus(1);
  p::SendMessageA(Window(), p::WM_IME_NOTIFY, p::IMN_SETOPENSTATUS, 0);
  p::ImeCompositionChanged(Window(), "あ", 2);
  Frames(2);
  p::TakeHeadlessImeCalls();
  p::SendMessageA(Window(), p::WM_ACTIVATE, p::WA_ACTIVE, 0);
  EXPECT_EQ(g_TextEntryState.resync_step, 1);
  Frames(1);
  EXPECT_EQ(g_TextEntryState.resync_step, 0);
  EXPECT_EQ(p::TakeHeadlessImeCalls(),
            (std::vector<std::string>{"cancel", "open 0", "open 1", "open 1", "set あ"}));
}

// Two handles and a candidate list are still held at shutdown. The Alloc num:0 line shows nothing
// is left allocated.
TEST_F(TextEntryTest, HandlesLeftAtTheEndAreFreed) {
  MakeTextEntryHandle(100, 0);
  MakeTextEntryHandle(5, TEXT_ENTRY_FLAG_DIGITS);
  p::SetHeadlessImeCandidates(std::vector<uint8_t>(16, 1), false);
  p::SendMessageA(Window(), p::WM_IME_NOTIFY, p::IMN_OPENCANDIDATE, 0);
  ShutDownEngine();
  EXPECT_TRUE(LogHas("Alloc num:0"));
}

// After start-up both handles are -1 and value_500 holds 500. A frame with no handle returns 0,
// and deleting a text-entry handle that was never made returns -1.
TEST_F(EngineTest, TextEntryStartsEmpty) {
  ASSERT_EQ(StartUpEngine(), 0);
  EXPECT_EQ(g_TextEntryState.active_handle, -1);
  EXPECT_EQ(g_TextEntryState.second_handle, -1);
  EXPECT_EQ(g_TextEntryState.value_500, 500);
  EXPECT_EQ(ProcessTextEntryFrame(), 0);
  EXPECT_EQ(DeleteTextEntryHandle(MakeHandleValue(HANDLE_KIND_TEXT_ENTRY, 0, 0)), -1);
  EXPECT_TRUE(LogHas("文字コードバッファの初期化を行います... 完了しました\r\n"));
}

}  // namespace
