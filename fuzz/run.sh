#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a while on a copy of its seed corpus, several at a time; fails on any
# finding. Findings (the failing input and the log) go to the build folder, never into
# the source tree.
#   fuzz/run.sh [SECONDS]   (default 20 a target)
#   FUZZ_JOBS               targets run at once (default: a third of the cores, at most 8)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-20}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
findings=${FUZZ_FINDINGS:-$build/findings}
jobs=${FUZZ_JOBS:-$(( $(nproc) / 3 > 0 ? $(nproc) / 3 : 1 ))}
[ "$jobs" -gt 8 ] && jobs=8
"$root/.ci/deps"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPC_FUZZ=ON -DPC_TESTS=OFF -DPC_BENCH=OFF
cmake --build "$build" --target fuzz_all -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one target; its status and a summary land in $work/<name>.status and .summary.
run_target() {
  local target=$1 name
  name=$(basename "$target")
  mkdir -p "$work/$name" "$work/$name-crash"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/$name/"
  # Leak checks after each input are off: the host's own index of host memory lives as
  # long as the process and would make every input look like a leak. Host memory itself
  # is balanced by the targets; the test suite runs under LeakSanitizer.
  if "$target" -max_total_time="$secs" -print_final_stats=0 -detect_leaks=0 \
       -artifact_prefix="$work/$name-crash/" "$work/$name" >"$work/$name.log" 2>&1; then
    echo 0 >"$work/$name.status"
    { grep -E "^Done|runs in" "$work/$name.log" | tail -n 1 || true; } >"$work/$name.summary"
  else
    echo 1 >"$work/$name.status"
  fi
}

targets=()
for target in "$build"/fuzz/fuzz_*; do
  [ -x "$target" ] && targets+=("$target")
done
echo "== ${#targets[@]} targets, ${secs}s each, $jobs at a time"
running=0
for target in "${targets[@]}"; do
  run_target "$target" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
done
wait

status=0
for target in "${targets[@]}"; do
  name=$(basename "$target")
  if [ "$(cat "$work/$name.status" 2>/dev/null || echo 1)" = 0 ]; then
    echo "== $name: $(cat "$work/$name.summary")"
  else
    echo "FAIL: $name found a fault; its input and log are kept in $findings/$name"
    ls -l "$work/$name-crash"
    tail -n 60 "$work/$name.log"
    mkdir -p "$findings/$name"
    cp "$work/$name-crash/"* "$work/$name.log" "$findings/$name/" 2>/dev/null || true
    status=1
  fi
done
exit $status
