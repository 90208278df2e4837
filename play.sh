#!/usr/bin/env bash
# play.sh -- installs what is missing, builds the game (Release) and starts it from the repository root.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc 2>/dev/null || echo 2)"
exec ./build/tumblewick "$@"
