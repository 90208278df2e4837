// pictures.h -- every picture of the game, drawn in code; each returns a canvas of the file's exact size.
#pragma once

#include "canvas.h"

namespace assetgen {

// Sprite sheets: twelve 32 x 32 pictures, four per row (128 x 96).
Canvas MakePlayerSheet(int player);  // 1 or 2
Canvas MakeEnemySheet(int kind);     // 0 walker, 1 hopper, 2 flyer

Canvas MakeEggStrip();   // 160 x 32: five eggs, whole to hatching
Canvas MakeItem();       // 16 x 16
Canvas MakeGlue();       // 8 x 8
Canvas MakeLifeIcon();   // 8 x 8
Canvas MakeHurrySign();  // 64 x 32
Canvas MakeBlock(int set);  // 16 x 24 (a top face above the cell): sets 1..3
Canvas MakeWindowIcon();    // 32 x 32: the program's icon (magenta around the badge is clear)

// Text pictures. The screens draw the same item texts dimmed where the strips highlight them.
extern const char* const kTitleItems[4];
extern const char* const kMenuItems[10];
Canvas MakeLabelStrips();  // 96 x 48: six 96 x 8 heads-up labels
Canvas MakeDigits();       // 80 x 8: ten 8 x 8 digits
Canvas MakeTitleStrips();  // 112 x 32: four highlighted title items
Canvas MakeMenuStrips();   // 96 x 80: ten highlighted option items
Canvas MakeMeter();        // 128 x 4

// Full screens, 512 x 384.
Canvas MakeField(int round);  // 1..9
Canvas MakeTitleScreen();
Canvas MakeOptionScreen();
Canvas MakeBonusScreen();
Canvas MakeGameOverScreen();

}  // namespace assetgen
