#!/usr/bin/python3
"""The minimiser beside RDKit's MMFF94, measured side by side in one run.

  /usr/bin/python3 bench/compare_rdkit.py [BUILD_DIR] [MOLECULE]

BUILD_DIR defaults to ./build, MOLECULE to TRICOSAN (examples/TRICOSAN.MOL, 218 atoms).
Two figures, each as a ratio:
  1. ff_energy with its gradient (bench_minim) against RDKit's MMFF94 energy plus gradient
     of the same molecule at the same coordinates (at the force field's own positions, and
     with the coordinates handed over on each call);
  2. a whole `pchost run minim` at the default settings (process start, the run, the
     workspace save) against RDKit's own MMFF94 optimisation of the same molecule to
     convergence.
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

from rdkit import Chem
from rdkit.Chem import rdForceFieldHelpers
from rdkit.ForceField import rdForceField  # noqa: F401 (registers the force-field classes)
from rdkit.Geometry import Point3D

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
NAME = sys.argv[2] if len(sys.argv) > 2 else "TRICOSAN"
MOLFILE = os.path.join(ROOT, "examples", NAME + ".MOL")

# Elements and bond orders of the atom and bond types the sample files use.
ELEMENT = {"C3": 6, "C2": 6, "C1": 6, "CAR": 6, "H": 1, "N3": 7, "N2": 7, "N1": 7, "NAM": 7,
           "O3": 8, "O2": 8}
ORDER = {"SINGLE": Chem.BondType.SINGLE, "DOUBLE": Chem.BondType.DOUBLE,
         "TRIPLE": Chem.BondType.TRIPLE, "AMIDE": Chem.BondType.SINGLE,
         "AROMATIC": Chem.BondType.AROMATIC}


def read_mol(path):
    """An RDKit molecule with the atoms, bonds and coordinates of a .MOL file."""
    lines = open(path).read().splitlines()
    n, nb = int(lines[0][0:5]), int(lines[0][13:18])
    rw = Chem.RWMol()
    xyz = []
    for line in lines[1:1 + n]:
        f = line.split()
        rw.AddAtom(Chem.Atom(ELEMENT[f[1]]))
        xyz.append([float(v) for v in f[2:5]])
    for line in lines[1 + n:1 + n + nb]:
        f = line.split()
        rw.AddBond(int(f[1]) - 1, int(f[2]) - 1, ORDER[f[3]])
    for b in rw.GetBonds():
        if b.GetBondType() == Chem.BondType.AROMATIC:
            b.SetIsAromatic(True)
            b.GetBeginAtom().SetIsAromatic(True)
            b.GetEndAtom().SetIsAromatic(True)
    mol = rw.GetMol()
    Chem.SanitizeMol(mol)
    conf = Chem.Conformer(n)
    for i, p in enumerate(xyz):
        conf.SetAtomPosition(i, Point3D(*p))
    mol.AddConformer(conf, assignId=True)
    return mol


def rdkit_energy_gradient(mol, with_positions, repeats=400):
    """Seconds per energy plus gradient: at the force field's own positions, or with the
    coordinates handed over each time (as a minimiser driving it from Python would)."""
    props = rdForceFieldHelpers.MMFFGetMoleculeProperties(mol)
    ff = rdForceFieldHelpers.MMFFGetMoleculeForceField(mol, props)
    pos = ff.Positions()
    best = None
    for _ in range(5):
        t = time.perf_counter()
        if with_positions:
            for _ in range(repeats):
                ff.CalcEnergy(pos)
                ff.CalcGrad(pos)
        else:
            for _ in range(repeats):
                ff.CalcEnergy()
                ff.CalcGrad()
        dt = (time.perf_counter() - t) / repeats
        best = dt if best is None else min(best, dt)
    return best


def rdkit_optimise(mol):
    m = Chem.Mol(mol)
    props = rdForceFieldHelpers.MMFFGetMoleculeProperties(m)
    ff = rdForceFieldHelpers.MMFFGetMoleculeForceField(m, props)
    t = time.perf_counter()
    ff.Initialize()
    status = ff.Minimize(maxIts=1000000)
    return time.perf_counter() - t, status


def ours_energy_gradient():
    out = subprocess.run([os.path.join(BUILD, "bench", "bench_minim"),
                          "--benchmark_filter=^ff_energy/" + NAME + "$",
                          "--benchmark_repetitions=5", "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return min(b["real_time"] for b in runs) * 1e-6  # microseconds


def ours_minim_run(repeats=5):
    pchost = os.path.join(BUILD, "bin", "pchost")
    with tempfile.TemporaryDirectory() as tmp:
        ws = os.path.join(tmp, "ws")
        subprocess.run([pchost, "init", ws], check=True, capture_output=True)
        shutil.copy(MOLFILE, ws)
        ev = os.path.join(tmp, "load.events")
        with open(ev, "w") as f:
            f.write("item %s\nquit\n" % NAME)
        run = lambda *a: subprocess.run([pchost, "run", *a], cwd=ws, check=True,
                                        capture_output=True)
        run("getmol", "--events", ev)
        run("minsetup", "--events", os.devnull)
        shutil.copy(os.path.join(ws, "WORKSPACE.PCW"), os.path.join(tmp, "ready.PCW"))
        best = None
        for _ in range(repeats):
            shutil.copy(os.path.join(tmp, "ready.PCW"), os.path.join(ws, "WORKSPACE.PCW"))
            t = time.perf_counter()
            run("minim", "--events", os.devnull)
            dt = time.perf_counter() - t
            best = dt if best is None else min(best, dt)
        with open(os.path.join(ws, "MINIM.STA")) as f:
            last = [l for l in f.read().splitlines() if l.startswith("Iteration")][-1]
    return best, last


def main():
    mol = read_mol(MOLFILE)
    print("molecule %s: %d atoms" % (NAME, mol.GetNumAtoms()))
    ours = ours_energy_gradient()
    theirs = rdkit_energy_gradient(mol, False)
    handed = rdkit_energy_gradient(mol, True)
    print("energy+gradient: ff_energy %.1f us, RDKit MMFF94 %.1f us, ratio %.1fx "
          "(with the coordinates handed over each call: %.1f us, ratio %.1fx)"
          % (ours * 1e6, theirs * 1e6, theirs / ours, handed * 1e6, handed / ours))
    run, last = ours_minim_run()
    opt, status = rdkit_optimise(mol)
    print("whole minimisation: pchost run minim %.0f ms (%s), RDKit MMFF94 optimisation "
          "%.0f ms (status %d), ratio %.1fx" % (run * 1e3, last.strip(), opt * 1e3, status,
                                                 opt / run))


if __name__ == "__main__":
    main()
