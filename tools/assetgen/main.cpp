// main.cpp -- assetgen: writes every picture, sound and tune of Tumblewick under the folder given
// (default "data"), as original work drawn and composed in code. Run from the repository root.
#include <sys/stat.h>

#include <cerrno>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "image_files.h"
#include "maps.h"
#include "pictures.h"
#include "sound_files.h"
#include "sounds.h"

using namespace assetgen;

namespace {

// Creates one directory with mode 0755. An existing directory counts as success, so reruns over
// the same root work. Any other failure prints the path with the system's reason and returns
// false.
bool MakeFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0755) == 0 || errno == EEXIST) return true;
  std::perror(path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // The first argument, when given, replaces the default output root; any further arguments are
  // ignored.
  const std::string root = argc > 1 ? argv[1] : "data";
  // The root is made before its three subfolders. The || chain stops at the first failure, so
  // nothing is written unless every folder exists.
  if (!MakeFolder(root) || !MakeFolder(root + "/images") || !MakeFolder(root + "/sounds") ||
      !MakeFolder(root + "/maps"))
    return 1;
  const std::string img = root + "/images/", snd = root + "/sounds/";

  struct Picture {
    std::string name;
    std::function<Canvas()> make;
  };
  // Each entry pairs a file name with a factory. The name's extension decides which writer
  // WritePicture uses, so changing ".bmp" to ".png" here also changes the file format.
  std::vector<Picture> pictures = {
      {"player1.png", [] { return MakePlayerSheet(1); }},
      {"player2.png", [] { return MakePlayerSheet(2); }},
      {"kame.bmp", [] { return MakeEnemySheet(0); }},
      {"usagi.png", [] { return MakeEnemySheet(1); }},
      {"buta.png", [] { return MakeEnemySheet(2); }},
      {"egg.bmp", MakeEggStrip},
      {"item.bmp", MakeItem},
      {"glue.bmp", MakeGlue},
      {"picon.bmp", MakeLifeIcon},
      {"hurry.bmp", MakeHurrySign},
      {"block01.png", [] { return MakeBlock(1); }},
      {"block02.png", [] { return MakeBlock(2); }},
      {"block03.png", [] { return MakeBlock(3); }},
      {"font_a.png", MakeLabelStrips},
      {"font_n.bmp", MakeDigits},
      {"titlefont.png", MakeTitleStrips},
      {"menufont.png", MakeMenuStrips},
      {"meter.png", MakeMeter},
      {"title.png", MakeTitleScreen},
      {"option.png", MakeOptionScreen},
      {"bonus.png", MakeBonusScreen},
      {"gameover.png", MakeGameOverScreen},
      {"icon.png", MakeWindowIcon},
  };
  // Appends field01.jpg through field09.jpg. The lambda captures round by value, so each one keeps
  // its own number after the loop moves on.
  for (int round = 1; round <= 9; ++round) {
    char name[32];
    std::snprintf(name, sizeof name, "field%02d.jpg", round);
    pictures.push_back({name, [round] { return MakeField(round); }});
  }
  // Failures are counted across pictures, sounds and maps rather than stopping at the first one,
  // so one bad file does not block the rest.
  int failures = 0;
  for (const Picture& p : pictures) {
    // A picture is built only when its turn comes and is then written; on success the full path is
    // printed.
    if (!WritePicture(img + p.name, p.make())) ++failures;
    else std::printf("wrote %s%s\n", img.c_str(), p.name.c_str());
  }

  struct Sound {
    std::string name;
    std::function<std::vector<float>()> make;
  };
  const std::vector<Sound> sounds = {
      {"tm2_put003.wav", MakeJumpSound},
      {"tm2_hit004.wav", MakePlayerHitSound},
      {"tm2_slash003.wav", MakeKickSound},
      {"tm2_hit005.wav", MakeKnockoutSound},
      {"buble01.wav", MakeItemSound},
      {"scoreup.ogg", MakeCountSound},
      {"jingle-start01-wav.ogg", MakeStartJingle},
      {"jingle-clear04-wav.ogg", MakeClearJingle},
      {"jingle-gameover03-wav.ogg", MakeGameOverJingle},
      {"tanoshii15-aozorashakarikisawagi-wav.ogg", MakeHappyLoop},
      {"ayashii19-mirebafushiginoishizaiku-wav.ogg", MakeMysteriousLoop},
      {"hageshii13-yamiwotobe-wav.ogg", MakeFierceLoop},
  };
  for (const Sound& s : sounds) {
    // As with pictures, WriteSound chooses WAV or Ogg from the name's extension.
    if (!WriteSound(snd + s.name, s.make())) ++failures;
    else std::printf("wrote %s%s\n", snd.c_str(), s.name.c_str());
  }
  // Maps are written last, and a broken layout adds a single failure.
  if (!WriteRoundMaps(root)) ++failures;
  // The exit status is 1 if anything at all failed.
  return failures == 0 ? 0 : 1;
}
