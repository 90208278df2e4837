#!/usr/bin/env bash
# test.sh -- installs what is missing, builds (Release and ASan+UBSan) and runs every test headless.
set -euo pipefail
cd "$(dirname "$0")"

jobs=${TEST_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Each step's wall time, printed at the end (also when a step fails), so a slow machine shows where it went.
step_names=() step_seconds=()
step_started=$SECONDS step_name=""
step() {
  [ -n "$step_name" ] && step_names+=("$step_name") && step_seconds+=($((SECONDS - step_started)))
  step_name=$1 step_started=$SECONDS
  echo "== $1"
}
print_step_times() {
  [ -n "$step_name" ] && step_names+=("$step_name") && step_seconds+=($((SECONDS - step_started)))
  step_name=""
  echo "== step times (TEST_JOBS=$jobs, $(nproc 2>/dev/null || echo '?') cores seen)"
  local i
  for i in "${!step_names[@]}"; do
    printf '%6ds  %s\n' "${step_seconds[$i]}" "${step_names[$i]}"
  done
  printf '%6ds  %s\n' "$SECONDS" "in all"
}
trap print_step_times EXIT
export TERVALO_PLATFORM=headless
export SDL_AUDIODRIVER=dummy
# The game's tests find data/ here: a compiler cache with a base folder makes __FILE__ relative.
export TERVALO_SOURCE_DIR="$PWD"

step "checking the floors: includes go down, never up"
scripts/check_layers.py

step "installing missing packages"
scripts/install-deps.sh

# Tests that open a real window: one X server's focus can't be shared, and the GL driver's
# compiler does not run under the sanitizers, so they run alone and only in the Release build.
window_suites='DisplayTest|ScreenshotTest|OffscreenWindowTest|D3D9WindowTest|LayeredWindowTest|WindowIconTest|FullScreenWindowTest|WindowPaintTest'
window_tests="^($window_suites)\\."

# A compiler cache, where the machine has one, makes rebuilds of several work trees cheap.
launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"

# build_suite DIR CMAKE-OPTIONS... -- also checks that the pixel loops' AVX2 copies hold AVX2 code in that build.
build_suite() {
  local dir=$1; shift
  step "configuring $dir ($*)"
  cmake -S . -B "$dir" $(scripts/cmake-generator.sh "$dir") -DCMAKE_BUILD_TYPE=Release $launcher "$@" >/dev/null
  step "building $dir"
  cmake --build "$dir" -j "$jobs"
  scripts/check_avx2_loops.py "$dir"
}

# Each test in a process of its own (ctest), then the window tests one at a time under the display wrapper.
run_each_test() {
  local dir=$1 wrap=$2
  step "testing $dir"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 300 -E "$window_tests")
  step "testing $dir: window tests, one at a time"
  (cd "$dir" && $wrap ctest --output-on-failure -j 1 --timeout 300 -R "$window_tests")
}

# Each test program whole, several at a time: a test that passes alone but not after the others in one process
# (a setting left behind) fails here. The window suites run in run_each_test, one at a time. The sanitizer
# builds run their tests this way only: every test still runs under the checker, without a process start (the
# checker's and the engine's) for each of them, and the Release build has shown each test holds alone too.
run_whole_programs() {
  local dir=$1 filter program name running=0
  filter="-$(sed 's/|/.*:/g' <<<"$window_suites").*"
  step "testing $dir: each test program whole"
  rm -rf "$dir/whole" && mkdir -p "$dir/whole"
  for program in "$dir"/tests/test_*; do
    [ -f "$program" ] && [ -x "$program" ] || continue
    name=${program##*/}
    if [ "$running" -ge "$jobs" ]; then
      wait -n || true
      running=$((running - 1))
    fi
    (cd "$dir/tests" && timeout 900 "./$name" --gtest_filter="$filter" >"../whole/$name.log" 2>&1 ||
       { echo "$name" >>../whole/failed; cat "../whole/$name.log"; }) &
    running=$((running + 1))
  done
  wait || true
  if [ -f "$dir/whole/failed" ]; then
    echo "test.sh: these programs failed when run whole: $(tr '\n' ' ' <"$dir/whole/failed")(logs in $dir/whole/)" >&2
    exit 1
  fi
}

# Tests that need a real X window run under Xvfb; the rest ignore the display.
with_display() {
  if command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  else
    "$@"
  fi
}

# ThreadSanitizer over the test programs that run threads: the file worker, the sound feeder, the audio
# callback path, the engine's start/end cycles, the network tests' peer threads, the movie decoder and media
# graph threads and fontconfig. Reports inside SDL's and Mesa's own code may be
# suppressed (scripts/tsan.supp, each with its reason); any other report fails the run.
run_thread_suite() {
  # ignore_noninstrumented_modules: allocations and copies inside system libraries that synchronise through
  # their own futexes (GLib, GStreamer) are not this program's accesses.
  build_suite build-tsan -DTERVALO_SANITIZE_KIND=thread -DTERVALO_WERROR=ON -DTERVALO_BENCH=OFF \
    "-DTERVALO_TEST_FOLDERS=core;file;platform;sound;network;movie;font"
  TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1 suppressions=$PWD/scripts/tsan.supp" \
    run_whole_programs build-tsan
}

# AddressSanitizer and UndefinedBehaviorSanitizer over every test program.
run_address_suite() {
  build_suite build-asan -DTERVALO_SANITIZE=ON -DTERVALO_WERROR=ON -DTERVALO_BENCH=OFF
  run_whole_programs build-asan
}

# Every fuzz target for a short fixed time from its seeds (clang, libFuzzer, ASan+UBSan); any crash, leak,
# hang or out-of-memory input fails the run.
fuzz_smoke() {
  step "building build-fuzz"
  FUZZ_ONLY_BUILD=1 TEST_JOBS="$jobs" scripts/fuzz.sh
  scripts/check_avx2_loops.py build-fuzz
  step "fuzz smoke: each target ${FUZZ_SMOKE_SECONDS:-20} s"
  rm -rf build-fuzz/smoke
  FUZZ_DIR=build-fuzz/smoke FUZZ_PARALLEL="$jobs" FUZZ_NICE=0 FUZZ_NO_BUILD=1 scripts/fuzz.sh all "${FUZZ_SMOKE_SECONDS:-20}"
}

case "${SANITIZE:-0}" in
  1) run_address_suite; exit 0 ;;
  thread) run_thread_suite; exit 0 ;;
  fuzz) fuzz_smoke; exit 0 ;;
esac

build_suite build -DTERVALO_WERROR=ON
run_each_test build with_display
run_whole_programs build
run_address_suite
run_thread_suite
fuzz_smoke
trap - EXIT
print_step_times
echo "== all tests passed"
