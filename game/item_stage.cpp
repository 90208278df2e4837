// item_stage.cpp -- the round's items: collecting them, their points and the all-collected flag.
#include <cstring>

#include "game_objects.h"

using namespace tervalo;

namespace tumblewick {

ItemStage::ItemStage() : Stage() {
  std::memset(collected, 0, sizeof collected);
  itemGraph = ReadGraphFile("data/images/item.bmp", 0);
  itemSound = LoadSoundHandleFromFile("data/sounds/buble01.wav", 3, -1);
  framePoints = 0;
  allCollected = 0;
}

void ItemStage::CollectItems(int px, int py) {
  framePoints = 0;
  int count = 0;
  for (int i = 0; i < itemCount; ++i) {
    if (!collected[i]) {
      int dx = itemX[i] - px, dy = itemY[i] - py;
      if (dx >= -15 && dx <= 31 && dy >= -15 && dy <= 31) {
        collected[i] = 1;
        framePoints = 100;  // several items in one step still give 100
        PlaySoundHandle(itemSound, PLAY_MODE_ASYNC, 1);
      }
    }
    if (collected[i]) ++count;
  }
  if (count == itemCount) allCollected = 1;
  for (int i = 0; i < itemCount; ++i)
    if (!collected[i]) BlitGraph(itemX[i], itemY[i], itemGraph, 1);
}

}  // namespace tumblewick
