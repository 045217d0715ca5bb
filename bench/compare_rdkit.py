#!/usr/bin/python3
"""The minimiser beside RDKit's MMFF94, measured side by side in one run.

  /usr/bin/python3 bench/compare_rdkit.py [BUILD_DIR] [MOLECULE]
  /usr/bin/python3 bench/compare_rdkit.py --series [BUILD_DIR] [ROUNDS]

--series: ff_energy with its gradient against RDKit's MMFF94 energy plus gradient over a
size series of alkane chains (20 to 254 atoms) and a few drug-like molecules, each built
by RDKit (3D coordinates from a fixed seed), imported with `pchost import` and set up by
minsetup in a workspace of its own; ROUNDS (default 7) interleaved rounds of both, and the
medians of each. Ours at the set-up's coordinates, RDKit's at the imported ones.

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


# The size series: CnH2n+2 with 3n + 2 atoms, and drug-like molecules by SMILES.
CHAINS = [6, 12, 21, 32, 42, 55, 70, 72, 84]
DRUGS = [("PARACET", "CC(=O)Nc1ccc(O)cc1"),
         ("CAFFEINE", "Cn1cnc2c1c(=O)n(C)c(=O)n2C"),
         ("IBUPROF", "CC(C)Cc1ccc(cc1)C(C)C(=O)O"),
         ("DIAZEPAM", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21"),
         ("IMATINIB", "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1")]


def built(smiles):
    from rdkit.Chem import AllChem
    mol = Chem.AddHs(Chem.MolFromSmiles(smiles))
    # Random starting coordinates embed the long chains too; a short MMFF94 relaxation
    # then gives an ordinary geometry, without close contacts.
    if AllChem.EmbedMolecule(mol, randomSeed=20261225, useRandomCoords=True) != 0:
        raise RuntimeError("no 3D coordinates for " + smiles)
    rdForceFieldHelpers.MMFFOptimizeMolecule(mol, maxIters=2000)
    return mol


def workspace_of(mol, name, tmp):
    """A workspace folder holding the molecule, set up by minsetup: its workspace file.
    PCHOST names another build's pchost for this (to measure a build without one)."""
    pchost = os.environ.get("PCHOST") or os.path.join(BUILD, "bin", "pchost")
    ws = os.path.join(tmp, name)
    subprocess.run([pchost, "init", ws], check=True, capture_output=True)
    sdf = os.path.join(ws, name + ".sdf")
    writer = Chem.SDWriter(sdf)
    mol.SetProp("_Name", name)
    writer.write(mol)
    writer.close()
    subprocess.run([pchost, "import", sdf], cwd=ws, check=True, capture_output=True)
    subprocess.run([pchost, "run", "minsetup", "--events", os.devnull], cwd=ws, check=True,
                   capture_output=True)
    return os.path.join(ws, "WORKSPACE.PCW")


def ours_once(name, ws, min_time="0.2"):
    bench = os.path.join(BUILD, "bench", "bench_minim")
    if not os.path.exists(bench):  # a build of before the benchmarks had a folder of their own
        bench = os.path.join(BUILD, "bin", "bench_minim")
    out = subprocess.run([bench, "--workspace=%s=%s" % (name, ws),
                          "--benchmark_filter=^ff_energy/" + name + "$",
                          "--benchmark_min_time=" + min_time, "--benchmark_format=json"],
                         check=True, capture_output=True, text=True).stdout
    runs = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    return runs[0]["real_time"] * 1e-6  # microseconds to seconds


def rdkit_once(ff, seconds=0.2):
    """Seconds per energy plus gradient at the force field's own positions."""
    repeats, dt = 8, 0.0
    while True:
        t = time.perf_counter()
        for _ in range(repeats):
            ff.CalcEnergy()
            ff.CalcGrad()
        dt = time.perf_counter() - t
        if dt >= seconds:
            return dt / repeats
        repeats *= 2


def median(values):
    v = sorted(values)
    return v[len(v) // 2] if len(v) % 2 else 0.5 * (v[len(v) // 2 - 1] + v[len(v) // 2])


def series(rounds):
    cases = [("C%d" % n, "C" * n) for n in CHAINS] + DRUGS
    with tempfile.TemporaryDirectory() as tmp:
        prepared = []
        for name, smiles in cases:
            mol = built(smiles)
            try:
                ws = workspace_of(mol, name, tmp)
            except subprocess.CalledProcessError as e:
                print("%s: not set up (%s)" % (name, e.stderr.decode().strip()[:200]))
                continue
            props = rdForceFieldHelpers.MMFFGetMoleculeProperties(mol)
            ff = rdForceFieldHelpers.MMFFGetMoleculeForceField(mol, props)
            prepared.append((name, mol.GetNumAtoms(), ws, ff, mol))  # ff needs its mol alive
        times = {p[0]: ([], []) for p in prepared}
        for _ in range(rounds):  # interleaved: every molecule, ours then RDKit's, each round
            for name, _, ws, ff, _ in prepared:
                times[name][0].append(ours_once(name, ws))
                times[name][1].append(rdkit_once(ff))
        print("| molecule | atoms | ff_energy+gradient us | RDKit MMFF94 E+grad us | RDKit / ours |")
        print("|---|---|---|---|---|")
        for name, atoms, _, _, _ in prepared:
            ours, theirs = median(times[name][0]), median(times[name][1])
            print("| %s | %d | %.2f | %.2f | %.1f |" % (name, atoms, ours * 1e6, theirs * 1e6,
                                                        theirs / ours))


if __name__ == "__main__":
    if len(sys.argv) > 1 and sys.argv[1] == "--series":
        BUILD = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build"))
        series(int(sys.argv[3]) if len(sys.argv) > 3 else 7)
    else:
        main()
