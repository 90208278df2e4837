#!/usr/bin/env bash
# fuzz.sh -- builds the fuzz targets (clang 14, libFuzzer, ASan+UBSan) and runs them: one target or all at once.
# usage: scripts/fuzz.sh [TARGETS|all] [SECONDS]       (defaults: all, 600; TARGETS: names, space-separated)
# environment: FUZZ_DIR        corpora, findings and logs (default fuzz-work/; corpora grow across runs)
#              FUZZ_PARALLEL   targets run at once (default: all of them)
#              FUZZ_WORKERS    processes per target sharing its corpus (default 1)
#              FUZZ_RUNS       each worker stops after this many executions (default: only the time limit)
#              TERVALO_FUZZ_ALLOC_MB  the engine's allocations above this fail (default 32; long campaigns: 1)
#              FUZZ_NICE       niceness of the fuzzing processes (default 19: the machine is shared)
#              FUZZ_NO_BUILD=1 use build-fuzz/ as it is; FUZZ_ONLY_BUILD=1 build it and stop
# Exits non-zero when any target found a crash, leak, timeout or out-of-memory input (kept in findings/).
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-all}
seconds=${2:-600}
dir=${FUZZ_DIR:-fuzz-work}
workers=${FUZZ_WORKERS:-1}
niceness=${FUZZ_NICE:-19}
build=build-fuzz
bin=$build/tests/fuzz/tervalo_fuzz

if [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
  for tool in clang-14 clang++-14; do
    command -v $tool >/dev/null 2>&1 || { echo "fuzz.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
  done
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTERVALO_FUZZ=ON)
  command -v ccache >/dev/null 2>&1 && options+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  echo "== configuring and building $build (clang, libFuzzer, ASan+UBSan)"
  CC=clang-14 CXX=clang++-14 cmake -S . -B $build $(scripts/cmake-generator.sh $build) "${options[@]}" >/dev/null
  cmake --build $build -j "${TEST_JOBS:-3}" --target tervalo_fuzz
fi
[ "${FUZZ_ONLY_BUILD:-0}" = 1 ] && exit 0

if [ "$target" = all ]; then
  mapfile -t targets < <(TERVALO_FUZZ_LIST=1 $bin)
else
  read -r -a targets <<<"$target"
fi
parallel=${FUZZ_PARALLEL:-${#targets[@]}}
mkdir -p "$dir"

# run_target NAME: seeds made fresh by the target itself, then its workers on the shared corpus.
run_target() {
  local t=$1 dict=tests/fuzz/dict/$1.dict
  local seeds=$dir/seeds/$t corpus=$dir/corpus/$t findings=$dir/findings/$t
  rm -rf "$seeds"
  rm -f "$dir"/logs/"$t"-*.log
  mkdir -p "$corpus" "$findings" "$dir/logs"
  TERVALO_FUZZ_TARGET=$t TERVALO_FUZZ_SEEDS=$seeds $bin >/dev/null
  # Hangs are reported after 30 s: the campaigns run at the lowest priority on a busy machine.
  local options=(-max_total_time="$seconds" -timeout=30 -report_slow_units=30 -rss_limit_mb=2560 -malloc_limit_mb=32
                 -artifact_prefix="$findings/" -print_final_stats=1)
  [ -f "$dict" ] && options+=(-dict="$dict")
  [ -n "${FUZZ_RUNS:-}" ] && options+=(-runs="$FUZZ_RUNS")
  local w
  for ((w = 0; w < workers; w++)); do
    TERVALO_FUZZ_TARGET=$t nice -n "$niceness" $bin "${options[@]}" "$corpus" "$seeds" >"$dir/logs/$t-$w.log" 2>&1 &
  done
  wait
}

echo "== fuzzing ${targets[*]} for $seconds s each ($parallel at a time, $workers worker(s) each) in $dir"
running=0
for t in "${targets[@]}"; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$t" &
  running=$((running + 1))
done
wait || true

# Executions summed over the workers; coverage (edges, features) and corpus from the last worker's last line.
failed=0
printf '%-8s %12s %7s %7s %7s  %s\n' target executions exec/s edges features findings
for t in "${targets[@]}"; do
  execs=0 rate=0 cov=- ft=-
  for log in "$dir"/logs/"$t"-*.log; do
    n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    r=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    execs=$((execs + ${n:-0}))
    rate=$((rate + ${r:-0}))
    line=$(grep -E '^#[0-9]+' "$log" | tail -1 || true)
    [ -n "$line" ] && cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$line") && ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$line")
  done
  found=$(find "$dir/findings/$t" -type f | wc -l)
  printf '%-8s %12s %7s %7s %7s  %s\n' "$t" "$execs" "$rate" "$cov" "$ft" "$found"
  if [ "$found" -gt 0 ]; then
    failed=1
    find "$dir/findings/$t" -type f | sed 's/^/    /'
    grep -h -m3 -E 'ERROR|fuzz:|runtime error' "$dir"/logs/"$t"-*.log | sed 's/^/    /' || true
  fi
done
[ "$failed" = 0 ] || { echo "fuzz.sh: findings above (logs in $dir/logs)" >&2; exit 1; }
