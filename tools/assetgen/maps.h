// maps.h -- the nine round maps, laid out as text pictures and written as the game's map files.
#pragma once

#include <string>

namespace assetgen {

// Writes maps/01.txt .. maps/09.txt under root; false (after printing why) when a layout breaks a rule.
bool WriteRoundMaps(const std::string& root);

}  // namespace assetgen
