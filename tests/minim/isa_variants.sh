#!/usr/bin/env bash
# The energy kernel's vector variants side by side. Each variant this processor can run
# (baseline, AVX2, AVX-512) is built alone (PC_KERNEL_ISA), its kernel tests run, and then
# compared with the others: the digest of energies and gradients of the kernel tests'
# structures, and whole minim runs of sample molecules (MINIM.STA with its dates and run
# length masked, the request log and the workspace afterwards) must be identical to the
# byte. A variant the processor lacks cannot run here and is named as skipped.
#   ISA_BUILD_ROOT  folder for the variants' builds (default: build-isa)
#   PC_JOBS         build and test jobs at once (default: every core)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${ISA_BUILD_ROOT:-$root/build-isa}
jobs=${PC_JOBS:-$(nproc)}
samples=(HEXANE NMA TRICOSAN)
echo "=== the energy kernel's variants (baseline, AVX2, AVX-512), bit-identical"

variants=(baseline)
if grep -qw avx2 /proc/cpuinfo; then variants+=(avx2); else echo "isa: avx2 skipped: this processor lacks it"; fi
if grep -qw avx512f /proc/cpuinfo; then variants+=(avx512); else echo "isa: avx512 skipped: this processor lacks it"; fi

mkdir -p "$out"
for v in "${variants[@]}"; do
  echo "== isa $v: build and kernel tests"
  cmake -S "$root" -B "$out/$v" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPC_TESTS=ON -DPC_BENCH=OFF \
    -DPC_WERROR=ON -DPC_KERNEL_ISA="$v" > "$out/$v.configure.log"
  # The first build also makes the workspaces the runs start from.
  targets=(minim_tests minim)
  [ "$v" = "${variants[0]}" ] && targets+=(pchost getmol minsetup)
  cmake --build "$out/$v" -j"$jobs" --target "${targets[@]}"
  PC_KERNEL_DIGEST="$out/$v.digest" ctest --test-dir "$out/$v" -j"$jobs" --output-on-failure \
    -R '^(EnergyTerms|FfEnergy|Kernel|KernelVariant)\.'
  grep -qx "variant $v" "$out/$v.digest" || { echo "isa: the $v build ran $(head -1 "$out/$v.digest")"; exit 1; }
done

# The workspaces: each sample loaded and set up, once.
first=$out/${variants[0]}
pchost=$first/bin/pchost
for name in "${samples[@]}"; do
  ws=$out/ready-$name
  rm -rf "$ws"
  "$pchost" init "$ws" > /dev/null
  cp "$root/examples/$name.MOL" "$ws/"
  printf 'item %s\nquit\n' "$name" > "$out/load-$name.events"
  (cd "$ws" && "$pchost" run getmol --events "$out/load-$name.events" > /dev/null &&
     "$pchost" run minsetup --events /dev/null > /dev/null)
done

# The same minim runs under every variant's program, started as pchost starts it.
mask() { sed -E 's/[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}/<date>/; s/Length of Run: [0-9]+ seconds/Length of Run: <n> seconds/' "$1"; }
failed=0
for name in "${samples[@]}"; do
  for v in "${variants[@]}"; do
    # Every variant runs in the same folder, so that paths in the log are the same.
    run=$out/run-$name
    rm -rf "$run" "$run-$v"
    cp -r "$out/ready-$name" "$run"
    (cd "$run" && PCHOST_WS="$run/WORKSPACE.PCW" PCHOST_EVENTS=/dev/null PCHOST_LOG="$run/minim.log" \
       "$out/$v/bin/minim" > "$run/minim.out")
    mask "$run/MINIM.STA" > "$run/MINIM.masked"
    mv "$run" "$run-$v"
  done
  base=$out/run-$name-${variants[0]}
  for v in "${variants[@]:1}"; do
    for f in MINIM.masked minim.log minim.out WORKSPACE.PCW; do
      if ! cmp -s "$base/$f" "$out/run-$name-$v/$f"; then
        echo "isa: $name: $f of $v differs from ${variants[0]}"; failed=1
      fi
    done
  done
  echo "isa: $name: $(grep -c '^Iteration' "$base/MINIM.STA") reports, the last: $(grep '^Iteration' "$base/MINIM.STA" | tail -1)"
done
digest() { tail -n +2 "$out/$1.digest"; }  # all but the line naming the variant
for v in "${variants[@]:1}"; do
  if ! diff <(digest "${variants[0]}") <(digest "$v") > /dev/null; then
    echo "isa: the digest of $v differs from ${variants[0]}:"
    diff <(digest "${variants[0]}") <(digest "$v") | head -n 8
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "isa: ${variants[*]}: energies, gradients and minim runs bit-identical"
exit "$failed"
