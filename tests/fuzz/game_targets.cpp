// game_targets.cpp -- the game's round map reader, its file served from memory.
#include <cstring>

#include "game/game_objects.h"
#include "tests/fuzz/fuzz_target.h"
#include "tests/fuzz/memory_file_table.h"

namespace tervalo::fuzz {

void RunRoundMap(const uint8_t* data, size_t size) {
  // Made once: a stage's pictures fail to load without graphics, which is all the map reader needs.
  static tumblewick::Stage* stage = new tumblewick::Stage();
  MemoryInputFiles files(data, size);
  stage->mapPaths[1] = kMemoryInputPath;
  stage->round = 0;
  stage->LoadRoundMap();
  bool sane = stage->enemyCount >= 0 && stage->enemyCount <= tumblewick::MAX_ENEMIES && stage->itemCount >= 0 &&
              stage->itemCount <= tumblewick::MAX_ITEMS;
  for (int cell : stage->grid) sane = sane && (cell == 0 || cell == 1);
  if (!sane) __builtin_trap();
}

std::vector<Bytes> MapSeeds() {
  std::vector<Bytes> out = AssetFiles("maps", ".txt", 8192);
  const char* const small[] = {"1 1 1 2 3 4 5 0", "0x1 -1 +2 3\n4\r\n5", "9999999999 1"};
  for (const char* text : small) out.emplace_back(text, text + std::strlen(text));
  return out;
}

}  // namespace tervalo::fuzz
