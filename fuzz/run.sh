#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs each for a while on a copy of its seed corpus; fails on any finding.
#   fuzz/run.sh [SECONDS]   (default 20 a target)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-20}
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
"$root/.ci/deps"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPC_FUZZ=ON -DPC_TESTS=OFF -DPC_BENCH=OFF
cmake --build "$build" --target fuzz_all -j"$(nproc)"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for target in "$build"/bin/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  mkdir -p "$work/$name" "$work/$name-crash"
  [ -d "$root/fuzz/corpus/$name" ] && cp -r "$root/fuzz/corpus/$name/." "$work/$name/"
  echo "== $name: ${secs}s"
  # Leak checks after each input are off: the host's own index of host memory lives as
  # long as the process and would make every input look like a leak (and the search
  # forty times slower). The test suite runs under LeakSanitizer instead.
  if ! "$target" -max_total_time="$secs" -print_final_stats=0 -detect_leaks=0 \
       -artifact_prefix="$work/$name-crash/" "$work/$name" >"$work/$name.log" 2>&1; then
    echo "FAIL: $name found a fault; its input and log:"
    ls -l "$work/$name-crash"
    tail -n 60 "$work/$name.log"
    mkdir -p "$root/fuzz/findings"
    cp "$work/$name-crash/"* "$root/fuzz/findings/" 2>/dev/null || true
    status=1
  else
    grep -E "^Done|runs in" "$work/$name.log" | tail -n 1 || true
  fi
done
exit $status
