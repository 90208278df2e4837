// data_folder.h -- finds the game's data/ and makes its folder the start directory, before any window.
#pragma once

#include <string>
#include <vector>

namespace tumblewick {

struct DataSearch {
  std::string found;                // the folder holding data/, empty when none does
  std::vector<std::string> looked;  // every data/ looked for, in order
};

// The first of the start directory, the program's folder and that folder's parent that holds data/.
DataSearch FindDataFolder(const std::string& start, const std::string& program);

// Finds data/ for the program at `program` (its path as /proc/self/exe gives it) and enters its folder;
// 0, or -1 after one line on stderr when there is no data/ or the title's pictures are missing.
int EnterDataFolder(const std::string& program);

}  // namespace tumblewick
