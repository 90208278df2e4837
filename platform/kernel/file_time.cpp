// file_time.cpp -- file times (100 ns since 1601 UTC) to local time and calendar fields.
#include <time.h>

#include "platform/kernel/files.h"

namespace tervalo::platform {
namespace {

// Ten million 100-ns ticks per second.
constexpr int64_t TICKS_PER_SECOND = 10000000;
// Seconds from 1 January 1601 to 1 January 1970.
constexpr int64_t SECONDS_1601_TO_1970 = 11644473600LL;

}  // namespace

FileTime UnixTimeToFileTime(int64_t seconds, int64_t nanoseconds) {
  // The Unix epoch (0 s, 0 ns) becomes 116444736000000000 ticks; nanoseconds are truncated to
  // whole ticks, and instants before 1601 clamp to 0.
  int64_t ticks = (seconds + SECONDS_1601_TO_1970) * TICKS_PER_SECOND + nanoseconds / 100;
  return ticks < 0 ? 0 : static_cast<FileTime>(ticks);
}

int FileTimeToLocalFileTime(FileTime file_time, FileTime* local_time) {
  if (local_time == nullptr) return 0;
  // Whole Unix seconds, used only to look up the zone offset.
  time_t t = static_cast<time_t>(static_cast<int64_t>(file_time / TICKS_PER_SECOND) - SECONDS_1601_TO_1970);
  tm local{};
  if (localtime_r(&t, &local) == nullptr) return 0;
  // Applies that instant's offset, daylight saving included, to the full tick count so the
  // sub-second part is kept; UTC+9 adds 324000000000 ticks.
  int64_t shifted = static_cast<int64_t>(file_time) + static_cast<int64_t>(local.tm_gmtoff) * TICKS_PER_SECOND;
  *local_time = shifted < 0 ? 0 : static_cast<FileTime>(shifted);
  return 1;
}

int FileTimeToSystemTime(FileTime file_time, SystemTime* system_time) {
  if (system_time == nullptr) return 0;
  // The time is split as UTC, so calling this after FileTimeToLocalFileTime gives local calendar
  // fields.
  time_t t = static_cast<time_t>(static_cast<int64_t>(file_time / TICKS_PER_SECOND) - SECONDS_1601_TO_1970);
  tm utc{};
  if (gmtime_r(&t, &utc) == nullptr) return 0;
  // tm_year counts from 1900 and tm_mon from 0; day_of_week 0 is Sunday.
  system_time->year = utc.tm_year + 1900;
  system_time->month = utc.tm_mon + 1;
  system_time->day_of_week = utc.tm_wday;
  system_time->day = utc.tm_mday;
  system_time->hour = utc.tm_hour;
  system_time->minute = utc.tm_min;
  system_time->second = utc.tm_sec;
  // The ticks left over within the second become milliseconds: 2345678 ticks give 234.
  system_time->milliseconds = static_cast<int>((file_time % TICKS_PER_SECOND) / 10000);
  return 1;
}

}  // namespace tervalo::platform
