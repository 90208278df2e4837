// game_sources.cpp -- compiles the game's code (all but its entry point) into the game test program.
#include "game/enemy_char.cpp"
#include "game/game_session.cpp"
#include "game/game_wait.cpp"
#include "game/gchar.cpp"
#include "game/item_stage.cpp"
#include "game/my_char.cpp"
#include "game/screens.cpp"
#include "game/stage.cpp"
