#!/usr/bin/python3
"""A check of the force field's physics (not a test): each sample molecule is minimised by
the suite (getmol, minsetup, minim under pchost, default settings) and, from the same
start, by RDKit's MMFF94; the bond lengths and bond angles of the two minima are compared.

  /usr/bin/python3 bench/physics_check.py [BUILD_DIR]

Prints, per molecule, the mean and the largest deviation of the bond lengths (Angstrom)
and of the angles (degrees). The goal: within 0.03 A and 3 degrees on average.
"""
import math
import os
import shutil
import subprocess
import sys
import tempfile

from rdkit import Chem
from rdkit.Chem import rdForceFieldHelpers
from rdkit.ForceField import rdForceField  # noqa: F401 (registers the force-field classes)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compare_rdkit import ROOT, read_mol  # noqa: E402

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build"))
SAMPLES = ["ETHANE", "METHANOL", "ACETIC", "NMA", "ACETONIT", "BENZENE", "CYCLOPRO", "HEXANE",
           "TRIHEXAN", "TRICOSAN"]
GOAL_BOND, GOAL_ANGLE = 0.03, 3.0


def ours(name):
    """Coordinates of the suite's minimum, from pchost show."""
    pchost = os.path.join(BUILD, "bin", "pchost")
    with tempfile.TemporaryDirectory() as tmp:
        ws = os.path.join(tmp, "ws")
        subprocess.run([pchost, "init", ws], check=True, capture_output=True)
        shutil.copy(os.path.join(ROOT, "examples", name + ".MOL"), ws)
        ev = os.path.join(tmp, "load.events")
        with open(ev, "w") as f:
            f.write("item %s\nquit\n" % name)
        for program, events in (("getmol", ev), ("minsetup", os.devnull), ("minim", os.devnull)):
            subprocess.run([pchost, "run", program, "--events", events], cwd=ws, check=True,
                           capture_output=True)
        shown = subprocess.run([pchost, "show", "1"], cwd=ws, check=True, capture_output=True,
                               text=True).stdout.splitlines()
    xyz = []
    for line in shown[shown.index("Atoms:") + 2:shown.index("Bonds:")]:
        f = line.split()
        xyz.append([float(v) for v in f[2:5]])
    return xyz


def reference(mol):
    m = Chem.Mol(mol)
    props = rdForceFieldHelpers.MMFFGetMoleculeProperties(m)
    ff = rdForceFieldHelpers.MMFFGetMoleculeForceField(m, props)
    ff.Initialize()
    ff.Minimize(maxIts=1000000)
    p = ff.Positions()
    return [list(p[3 * i:3 * i + 3]) for i in range(m.GetNumAtoms())]


def dist(a, b):
    return math.sqrt(sum((a[k] - b[k]) ** 2 for k in range(3)))


def angle(a, b, c):
    u = [a[k] - b[k] for k in range(3)]
    v = [c[k] - b[k] for k in range(3)]
    cos = sum(u[k] * v[k] for k in range(3)) / (math.sqrt(sum(x * x for x in u)) * math.sqrt(sum(x * x for x in v)))
    return math.degrees(math.acos(max(-1.0, min(1.0, cos))))


def main():
    print("%-10s %5s  %-22s  %-22s" % ("molecule", "atoms", "bonds: mean / max (A)", "angles: mean / max (deg)"))
    met = True
    for name in SAMPLES:
        mol = read_mol(os.path.join(ROOT, "examples", name + ".MOL"))
        a, b = ours(name), reference(mol)
        bonds = [(x.GetBeginAtomIdx(), x.GetEndAtomIdx()) for x in mol.GetBonds()]
        db = [abs(dist(a[i], a[j]) - dist(b[i], b[j])) for i, j in bonds]
        triples = [(n1.GetIdx(), at.GetIdx(), n2.GetIdx()) for at in mol.GetAtoms()
                   for k, n1 in enumerate(at.GetNeighbors()) for n2 in list(at.GetNeighbors())[k + 1:]]
        da = [abs(angle(a[i], a[j], a[k]) - angle(b[i], b[j], b[k])) for i, j, k in triples]
        mb, xb = sum(db) / len(db), max(db)
        ma, xa = (sum(da) / len(da), max(da)) if da else (0.0, 0.0)
        ok = mb <= GOAL_BOND and ma <= GOAL_ANGLE
        met &= ok
        print("%-10s %5d  %8.4f / %-8.4f    %8.2f / %-8.2f   %s"
              % (name, mol.GetNumAtoms(), mb, xb, ma, xa, "" if ok else "(goal missed)"))
    print("goal (mean bond %.2f A, mean angle %.0f deg): %s" % (GOAL_BOND, GOAL_ANGLE, "met" if met else "missed"))


if __name__ == "__main__":
    main()
