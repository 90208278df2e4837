// log_state.h -- the log's record and its making at start-up, behind the public writing functions of log.h.
#pragma once

#include <cstdint>

#include "engine/core/log.h"

namespace tervalo {

// Room for any Linux path (PATH_MAX): a long start directory must not silently turn the log off.
inline constexpr int LOG_FOLDER_SIZE = 4096;

struct LogState {
  int indent_depth;          // TABs after the time stamp at each line start
  int mid_line;              // 1: the last piece did not end with a line feed
  int no_time_stamp;         // no setter in this system (0)
  int log_off;               // no setter in this system (0)
  int dated_name;            // no setter in this system (0)
  char log_folder[LOG_FOLDER_SIZE];  // the start directory; empty until start-up reads it
  char log_file_name[256];   // "Log.txt"
  uint32_t start_tick;       // timeGetTime when the file was made
};

extern LogState g_LogState;

// Start-up sets the folder (the start directory) before it creates the file. A folder of
// LOG_FOLDER_SIZE bytes or more could not be opened anyway and leaves the folder empty.
void SetLogFolder(const char* folder);

int CreateLogFile();
int WriteLogTextThunk(const char* text);

}  // namespace tervalo
