#!/usr/bin/env bash
# cmake-generator.sh DIR -- prints the cmake options that choose the generator for build folder DIR: Ninja where
# it is installed (it starts a program's objects before the engine library is archived, and leaves no core idle
# between targets), unless DIR was already made with another generator, which cmake would refuse to switch.
dir=$1
if command -v ninja >/dev/null 2>&1 &&
   { [ ! -f "$dir/CMakeCache.txt" ] || grep -q '^CMAKE_GENERATOR:INTERNAL=Ninja$' "$dir/CMakeCache.txt"; }; then
  echo "-G Ninja"
fi
