// sounds.h -- every sound of the game: effects, jingles and the three music loops.
#pragma once

#include <vector>

namespace assetgen {

std::vector<float> MakeJumpSound();
std::vector<float> MakePlayerHitSound();
std::vector<float> MakeKickSound();
std::vector<float> MakeKnockoutSound();
std::vector<float> MakeItemSound();
std::vector<float> MakeCountSound();

std::vector<float> MakeStartJingle();
std::vector<float> MakeClearJingle();
std::vector<float> MakeGameOverJingle();

// Seamless loops: the tails of the last notes are wrapped onto the start.
std::vector<float> MakeHappyLoop();       // rounds 1-3
std::vector<float> MakeMysteriousLoop();  // rounds 4-6
std::vector<float> MakeFierceLoop();      // rounds 7-9

}  // namespace assetgen
