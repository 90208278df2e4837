// main.cpp -- Tumblewick's entry point: finds the game's data, then runs the game.
#include <unistd.h>

#include <string>

#include "data_folder.h"
#include "game_session.h"

int main() {
  // The program's own path finds data/ when it is started from elsewhere (a launcher, build/).
  char program[4096];
  ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
  program[length > 0 ? length : 0] = '\0';
  if (tumblewick::EnterDataFolder(program) != 0) return 1;
  return tumblewick::RunTumblewick() == 0 ? 0 : 1;
}
