// char_queue.cpp -- the byte ring of typed characters and edit codes, double-byte aware when read.
#include "engine/core/text.h"
#include "engine/input/text_entry.h"
#include "platform/window/window.h"

namespace tervalo {

using namespace platform;

// Each edit key maps to a one-byte code; the {0, 0} row ends the table for both lookups below.
const EditKeyPair EditKeyTable[] = {
    {VK_DELETE, EDIT_CODE_DELETE}, {VK_LEFT, EDIT_CODE_LEFT}, {VK_RIGHT, EDIT_CODE_RIGHT},
    {VK_UP, EDIT_CODE_UP},         {VK_DOWN, EDIT_CODE_DOWN}, {VK_HOME, EDIT_CODE_HOME},
    {VK_END, EDIT_CODE_END},       {VK_PRIOR, EDIT_CODE_PAGE_UP}, {VK_NEXT, EDIT_CODE_PAGE_DOWN},
    {0, 0},
};

namespace {

int Next(int position) { return position + 1 == INPUT_CHAR_QUEUE_POSITIONS ? 0 : position + 1; }
int Previous(int position) { return position == 0 ? INPUT_CHAR_QUEUE_POSITIONS - 1 : position - 1; }

// One position always stays empty so that read == write means empty, giving a capacity of
// positions - 1. Example with N positions, write 2 and read 5: waiting is N - 3, so 2 bytes are
// free.
int FreeBytes() {
  const InputCharQueue& q = g_TextEntryState.queue;
  int waiting = (q.write - q.read + INPUT_CHAR_QUEUE_POSITIONS) % INPUT_CHAR_QUEUE_POSITIONS;
  return INPUT_CHAR_QUEUE_POSITIONS - 1 - waiting;
}

}  // namespace

int PushInputChar(uint8_t byte) {
  InputCharQueue& q = g_TextEntryState.queue;
  if (Next(q.write) == q.read) return -1;
  q.bytes[q.write] = byte;
  q.write = Next(q.write);
  return 0;
}

// Returns the byte count of the next character (0, 1 or 2); with consume 0 the read position ends
// where it started.
int PopInputChar(uint8_t out[2], int consume) {
  InputCharQueue& q = g_TextEntryState.queue;
  out[0] = out[1] = 0;
  if (q.read == q.write) return 0;
  out[0] = q.bytes[q.read];
  q.read = Next(q.read);
  int result = 1;
  // Edit codes are taken as single bytes even if they fall in the lead-byte range.
  if (IsEditCode(out[0]) == 0 && IsLeadByte(out, g_CharSetIndex) != 0) {
    if (q.read == q.write) {
      // A lead byte whose second byte is not queued yet is put back and 0 returned, so the caller
      // tries again later.
      q.read = Previous(q.read);  // the second byte has not come yet
      out[0] = 0;
      return 0;
    }
    out[1] = q.bytes[q.read];
    if (consume != 0) q.read = Next(q.read);
    result = 2;
  }
  // A peek advanced read once (the second byte is read without advancing), so one step back
  // restores it.
  if (consume == 0) q.read = Previous(q.read);
  return result;
}

int IsEditCode(uint8_t byte) {
  for (const EditKeyPair* pair = EditKeyTable; pair->virtual_key != 0; ++pair)
    if (pair->code == byte) return 1;
  return 0;
}

int EditCodeOfVirtualKey(int virtual_key) {
  for (const EditKeyPair* pair = EditKeyTable; pair->virtual_key != 0; ++pair)
    if (pair->virtual_key == virtual_key) return pair->code;
  return -1;
}

int PushInputText(const char* text, int size) {
  int pushed = 0;
  while (pushed < size) {
    // A lead byte as the last byte of text is pushed alone; a pair that no longer fits stops the
    // loop, so no character is split, and the return can be less than size.
    int length = IsLeadByte(text + pushed, g_CharSetIndex) != 0 && pushed + 1 < size ? 2 : 1;
    if (FreeBytes() < length) break;
    for (int i = 0; i < length; ++i) PushInputChar(static_cast<uint8_t>(text[pushed + i]));
    pushed += length;
  }
  return pushed;
}

int CountCharsWithinBytes(const char* text, int byte_count) {
  int chars = 0;
  // Lead bytes step two, so byte_count 3 over one double-byte character then 'a' counts 2
  // characters.
  for (int i = 0; i < byte_count && text[i] != '\0'; ++chars)
    i += IsLeadByte(text + i, g_CharSetIndex) != 0 && text[i + 1] != '\0' ? 2 : 1;
  return chars;
}

}  // namespace tervalo
