// main.cpp -- Tumblewick's entry point.
#include "game_session.h"

int main() { return tumblewick::RunTumblewick(); }
