#!/usr/bin/env bash
# The fixed costs of pchost's commands, for one or two builds side by side in one run of
# hyperfine (Debian's package): 'pchost --help', 'pchost list' of a workspace of three
# molecules, a program started alone (minim with no workspace: it stops at once), and
# 'pchost run minim' of HEXANE (20 atoms) set up by minsetup, whole process, each run on
# a fresh copy of the set-up workspace.
#   bash bench/fixed_costs.sh BIN [BIN2]    (BIN: a folder holding pchost and the programs)
#   RUNS=N (default 100) runs of each command; the report is hyperfine's (with the ratio
#   when two builds are given).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
command -v hyperfine >/dev/null || { echo "fixed_costs: needs hyperfine (apt-get install hyperfine)" >&2; exit 1; }
[ $# -ge 1 ] || { echo "usage: bash bench/fixed_costs.sh BIN [BIN2]" >&2; exit 2; }
runs=${RUNS:-100}
tmp=$(mktemp -d /tmp/pc-fixed-XXXXXX)
trap 'rm -rf "$tmp"' EXIT

# A workspace folder for each build: three molecules for list, HEXANE set up for minim.
bins=()
for i in "$@"; do
  bin=$(cd "$i" && pwd)
  bins+=("$bin")
  d=$tmp/ws${#bins[@]}
  "$bin/pchost" init "$d" >/dev/null
  cp "$root"/examples/HEXANE.MOL "$root"/examples/BENZENE.MOL "$root"/examples/ETHANE.MOL "$d"/
  (cd "$d" && printf 'item BENZENE\nitem ETHANE\nquit\n' > list.events &&
    "$bin/pchost" run getmol --events list.events >/dev/null &&
    cp WORKSPACE.PCW LIST.PCW &&
    (cd "$tmp" && "$bin/pchost" init "$d/minim" >/dev/null) && cp HEXANE.MOL minim/ && cd minim &&
    printf 'item HEXANE\nquit\n' > load.events &&
    "$bin/pchost" run getmol --events load.events >/dev/null &&
    "$bin/pchost" run minsetup --events /dev/null >/dev/null &&
    cp WORKSPACE.PCW SETUP.PCW)
done

echo "builds: ${bins[*]}"
for what in help list alone minim; do
  args=()
  k=1
  for b in "${bins[@]}"; do
    d=$tmp/ws$k
    case $what in
      help)  args+=(-n "pchost --help, build$k" "$b/pchost --help") ;;
      list)  args+=(-n "pchost list, build$k" "$b/pchost list --ws $d/LIST.PCW") ;;
      alone) args+=(-n "minim alone, build$k" "$b/minim") ;;
      minim) args+=(-n "pchost run minim HEXANE, build$k"
                    "$b/pchost run minim --ws $d/minim/RUN.PCW --events /dev/null") ;;
    esac
    k=$((k + 1))
  done
  prep=()
  # minim started alone finds no workspace and ends with 255 at once.
  [ "$what" = alone ] && prep=(-i)
  if [ "$what" = minim ]; then
    # Each run starts from the set-up workspace (minim takes the force field it finds).
    script=$tmp/prepare.sh
    : > "$script"
    for ((j = 1; j <= ${#bins[@]}; j++)); do
      echo "cp $tmp/ws$j/minim/SETUP.PCW $tmp/ws$j/minim/RUN.PCW" >> "$script"
    done
    prep=(--prepare "bash $script")
  fi
  (cd "$tmp/ws1/minim" && hyperfine -N --style basic --warmup 5 --runs "$runs" "${prep[@]}" \
    --export-json "$tmp/$what.json" "${args[@]}")
done

# Medians, and the ratios the figures are quoted as.
/usr/bin/python3 - "$tmp" "${#bins[@]}" <<'PY'
import json, sys
tmp, n = sys.argv[1], int(sys.argv[2])
med = {w: [r["median"] * 1000 for r in json.load(open("%s/%s.json" % (tmp, w)))["results"]]
       for w in ("help", "list", "alone", "minim")}
print("\nmedians (ms)      " + "  ".join("build%d" % (k + 1) for k in range(n)))
for w in ("help", "list", "alone", "minim"):
    print("%-16s " % w + "  ".join("%6.2f" % m for m in med[w]))
for k in range(n):
    print("build%d: help / alone %.2f, list / alone %.2f" %
          (k + 1, med["help"][k] / med["alone"][k], med["list"][k] / med["alone"][k]))
if n == 2:
    print("run minim, build2 / build1: %.2f" % (med["minim"][1] / med["minim"][0]))
PY
