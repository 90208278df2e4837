// log.cpp -- the text log: file creation, CR LF conversion, time stamps, indentation and bounded formatting.
#include "engine/core/log_state.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/text.h"
#include "engine/core/tracked_memory.h"
#include "engine/core/user_message.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/debug_output.h"
#include "platform/kernel/text_encoding.h"

namespace tervalo {

LogState g_LogState = {0, 0, 0, 0, 0, {0}, "Log.txt", 0};

namespace {

constexpr int LOG_SMALL_TEXT = 256;      // shorter texts are converted without allocating
constexpr int LOG_PREFIX_SIZE = 512;     // time stamp and indent TABs

// The log folder and file name joined with '/', as a Linux (UTF-8) path.
std::string LogFilePath() {
  std::string path = g_LogState.log_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += g_LogState.log_file_name;
  return platform::EngineTextToUtf8(path.c_str());
}

// A log that cannot be written is said once per log creation, so the person at the terminal knows where
// it was tried; the program runs on without it.
bool g_unwritable_said = false;

void SayLogUnwritable(const std::string& path, int error) {
  if (g_unwritable_said) return;
  g_unwritable_said = true;
  SayOnStderr("the log cannot be written: %s (%s); running without it", path.c_str(), std::strerror(error));
}

// Copies text into out, turning each bare LF into CR LF. Once an LF already preceded by CR is met,
// the rest of the text is copied as it stands. out holds 2 * strlen(text) + 1 bytes.
void ConvertLineEnds(const char* text, char* out) {
  size_t done = 0;
  size_t length = std::strlen(text);
  const char* line_feed = FindCharInString(text, '\n');
  while (line_feed != nullptr) {
    size_t at = static_cast<size_t>(line_feed - text);
    if (at > 0 && text[at - 1] == '\r') break;
    std::memcpy(out, text + done, at - done);
    out += at - done;
    *out++ = '\r';
    *out++ = '\n';
    done = at + 1;
    if (text[done] == '\0') break;
    line_feed = FindCharInString(text + done, '\n');
  }
  std::memcpy(out, text + done, length - done);
  out[length - done] = '\0';
}

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd, data, size);
    if (written <= 0) return;
    data += written;
    size -= static_cast<size_t>(written);
  }
}

// Writes the converted piece, with stamp and TABs when it begins a line.
void AppendPiece(const char* converted) {
  std::string path = LogFilePath();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    SayLogUnwritable(path, errno);
    return;
  }

  if (g_LogState.mid_line == 0) {
    char prefix[LOG_PREFIX_SIZE];
    int used = 0;
    if (g_LogState.no_time_stamp != 1) {
      uint32_t elapsed = platform::timeGetTime() - g_LogState.start_tick;
      used = std::snprintf(prefix, sizeof prefix, "%d:", static_cast<int>(elapsed));
    }
    // Depths beyond the prefix buffer are capped rather than overrun it.
    int tabs = g_LogState.indent_depth;
    if (tabs > LOG_PREFIX_SIZE - 1 - used) tabs = LOG_PREFIX_SIZE - 1 - used;
    if (tabs > 0) {
      std::memset(prefix + used, '\t', static_cast<size_t>(tabs));
      used += tabs;
    }
    prefix[used] = '\0';
    if (used > 0) {
      WriteAll(fd, prefix, static_cast<size_t>(used));
      platform::OutputDebugStringA(prefix);
    }
  }

  size_t length = std::strlen(converted);
  WriteAll(fd, converted, length);
  platform::OutputDebugStringA(converted);
  // An empty piece has begun a line (its stamp is written) without ending it.
  g_LogState.mid_line = (length == 0 || converted[length - 1] != '\n') ? 1 : 0;
  ::close(fd);
}

int FormatBounded(char* buffer, size_t size, const char* format, va_list args) {
  int written = std::vsnprintf(buffer, size, format, args);
  if (written < 0) {
    buffer[0] = '\0';
    return 0;
  }
  if (static_cast<size_t>(written) >= size) return static_cast<int>(size - 1);
  return written;
}

}  // namespace

void SetLogFolder(const char* folder) {
  if (folder == nullptr || std::strlen(folder) >= sizeof g_LogState.log_folder) {
    g_LogState.log_folder[0] = '\0';
    return;
  }
  CopyString(g_LogState.log_folder, folder);
}

int CreateLogFile() {
  if (g_LogState.log_off == 1) return 0;
  CopyString(g_LogState.log_file_name, "Log.txt");
  std::string path = LogFilePath();
  ::unlink(path.c_str());
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  g_unwritable_said = false;
  if (fd >= 0) ::close(fd);
  else SayLogUnwritable(path, errno);
  g_LogState.indent_depth = 0;
  g_LogState.mid_line = 0;
  g_LogState.start_tick = platform::timeGetTime();
  return 0;
}

int WriteLogText(const char* text) {
  if (text == nullptr) return -1;
  if (g_LogState.log_off == 1 || g_LogState.log_folder[0] == '\0') return -1;

  size_t length = std::strlen(text);
  char local[LOG_SMALL_TEXT * 2];
  char* work = local;
  if (length >= LOG_SMALL_TEXT) {
    work = static_cast<char*>(AllocTrackedMemory(static_cast<int64_t>(length) * 2 + 1, "", -1));
    if (work == nullptr) return -1;  // no room to convert: the piece is dropped
  }
  ConvertLineEnds(text, work);
  AppendPiece(work);
  if (work != local) FreeTrackedMemory(work);
  return -1;
}

int WriteLogTextThunk(const char* text) { return WriteLogText(text); }

int WriteLogFormat(const char* format, ...) {
  char buffer[FORMAT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  // Leaves room for the line feed and the terminator.
  int length = FormatBounded(buffer, sizeof buffer - 1, format, args);
  va_end(args);
  buffer[length] = '\n';
  buffer[length + 1] = '\0';
  return WriteLogText(buffer);
}

int IncreaseLogIndent() {
  ++g_LogState.indent_depth;
  return 0;
}

int DecreaseLogIndent() {
  if (g_LogState.indent_depth > 0) --g_LogState.indent_depth;
  return 0;
}

int FormatString(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatBounded(buffer, FORMAT_BUFFER_SIZE, format, args);
  va_end(args);
  return 0;
}

int FormatStringV(char* buffer, const char* format, va_list args) {
  return FormatBounded(buffer, FORMAT_BUFFER_SIZE, format, args);
}

}  // namespace tervalo
