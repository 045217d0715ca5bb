#!/usr/bin/env bash
# Builds the suite and runs it on the bundled sample data: makes a workspace folder,
# loads sample molecules with getmol and getkor, imports an MM2 result with mm2read,
# shows what the workspace then holds and sets up one molecule for minimisation; then
# minimises a sample molecule in a workspace of its own (FOLDER/minim), showing the end
# of MINIM.STA and the result, and fits two conformers of butane onto each other in
# another (FOLDER/fit) and shows the moved one; last imports molecules from an SDF and a
# SMILES string (FOLDER/standard), sets one up, minimises it and exports them again. The
# views are drawn after each step (loaded.svg, minim/minimized.svg, fit/fitted.svg, each
# with a page .html to turn in a browser) and the minimisation plotted (minim/minim.svg).
#   examples/demo.sh [FOLDER]   (default: demo; made anew each time)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
ws=${1:-demo}
build=$(realpath -m "${DEMO_BUILD_DIR:-$root/build-demo}")
"$root/.ci/deps"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPC_TESTS=OFF -DPC_BENCH=OFF >/dev/null
cmake --build "$build" -j"${PC_JOBS:-$(nproc)}" >/dev/null
pchost="$build/bin/pchost"

# A folder made by an earlier run is made anew; any other existing folder is left alone.
if [ -e "$ws" ]; then
  if [ -f "$ws/WORKSPACE.PCW" ]; then rm -rf "$ws"; else
    echo "demo: $ws exists and is no workspace folder; name another" >&2; exit 1
  fi
fi
"$pchost" init "$ws"
cp "$root"/examples/*.MOL "$root"/examples/*.KOR "$root"/examples/*.O85 "$ws"/
start=$PWD
cd "$ws"
# The later workspace folders lie inside this one on purpose; each is made from the folder
# the demo started in, so init does not note that it is made inside a workspace folder.
init_inside() { (cd "$start" && "$pchost" init "$ws/$1"); }
run() {
  local events="$root/examples/$2"
  [ "$2" = /dev/null ] && events=/dev/null
  echo "== pchost run $1 --events $2"
  "$pchost" run "$1" --events "$events" --log "$1.log"
}
# The views as SVG and as a page to turn, named after the step.
pictures() {
  echo "== pchost view -o $1.svg, and --html -o $1.html"
  "$pchost" view -o "$1.svg"
  "$pchost" view --html -o "$1.html" >/dev/null
}
run getmol demo-getmol.events
run getkor demo-getkor.events
run mm2read mm2read.events
echo "== pchost list"
"$pchost" list
echo "== pchost show 1"
"$pchost" show 1
mm2=$("$pchost" list | awk '/ACETONE/ {print $1; exit}')
if [ -n "$mm2" ]; then
  echo "== pchost show $mm2"
  "$pchost" show "$mm2"
fi
pictures loaded

# minsetup on N-methylacetamide (picked by its first atom), then the force field it built.
nma=$("$pchost" list | awk '/"NMA"/ {print $1; exit}')
if [ -n "$nma" ]; then
  echo "pick $nma 1" > minsetup.events
  echo "== pchost run minsetup (picking molecule $nma)"
  "$pchost" run minsetup --events minsetup.events --log minsetup.log
  echo "== pchost ff"
  "$pchost" ff
fi

# Energy minimisation has a workspace of its own: load a sample molecule, set it up and
# minimise it, then show the end of the protocol and the minimised molecule.
echo "== pchost init minim"
init_inside minim
cp "$root"/examples/TRIHEXAN.MOL minim/
cd minim
run getmol demo-minim.events
run minsetup /dev/null
echo "== pchost run minim"
"$pchost" run minim --events /dev/null --log minim.log | tail -n 3
echo "== tail MINIM.STA"
tail -n 12 MINIM.STA; echo
echo "== pchost show 1"
"$pchost" show 1
pictures minimized
echo "== pchost plot"
"$pchost" plot -o minim.svg
cd ..

# The fit has a workspace of its own, so the molecule numbers its script picks from hold:
# the anti butane is read as molecule 1, the gauche one as molecule 3.
echo "== pchost init fit"
init_inside fit
cp "$root"/examples/BUTANEA.MOL "$root"/examples/BUTANEG.MOL fit/
cd fit
run fit fit-butane.events
echo "== pchost show 3"
"$pchost" show 3
pictures fitted

# Standard formats, in a workspace of their own: a drug-like molecule from an SDF and
# paracetamol from a SMILES string (3D coordinates from a fixed seed), exported again.
cd ..
echo "== pchost init standard"
init_inside standard
cd standard
echo "== pchost import examples/IMATINIB.sdf"
"$pchost" import "$root/examples/IMATINIB.sdf"
echo "== pchost import --smiles 'CC(=O)Nc1ccc(O)cc1' --name PARACET"
"$pchost" import --smiles 'CC(=O)Nc1ccc(O)cc1' --name PARACET
para=$("$pchost" list | awk '/"PARACET"/ {print $1; exit}')
echo "pick $para 1" > minsetup.events
echo "== pchost run minsetup (picking molecule $para)"
"$pchost" run minsetup --events minsetup.events --log minsetup.log
echo "== pchost run minim"
"$pchost" run minim --events /dev/null --log minim.log | tail -n 3
tail -n 4 MINIM.STA; echo
echo "== pchost export $para PARACET.sdf"
"$pchost" export "$para" PARACET.sdf
head -n 6 PARACET.sdf
echo "== pchost export --all ALL.sdf"
"$pchost" export --all ALL.sdf
cd ..
echo "== pictures: $ws/loaded.svg, $ws/minim/minimized.svg, $ws/minim/minim.svg (energy),"
echo "   $ws/fit/fitted.svg, and a page to turn beside each view (.html)"
echo "== pchost is $pchost"
echo "   to use it: export PATH=\"$(dirname "$pchost"):\$PATH\"  (or cmake --install, see README.md)"
