#!/usr/bin/python3
"""A check of the force field's physics on drug-like chemistry (not a test).

  /usr/bin/python3 bench/physics_check.py [BUILD_DIR] [--sdf FILE] [--tables DIR] [--all-classes]

Every molecule of examples/DRUGLIKE.sdf (made by examples/make_druglike.py) is imported
with `pchost import`, set up with minsetup and minimised with minim (iteration limit
20000, so the run ends at the minimum); from the same start, the toolkit's MMFF94 is
minimised to convergence. --tables DIR sets up with the MIN*.TAB of DIR instead of the
default tables (to compare a table before and after a change). The bond lengths and angles of the two minima are compared:

- per molecule: mean and largest absolute error of the bond lengths (A) and angles (deg);
- per bond class (the pair of atom types of the suite) and angle class (outer, centre,
  outer types): the number of terms, the mean signed error (ours minus MMFF94) and the
  mean absolute error, worst first.

The goal: over the whole set a mean bond error of at most 0.02 A and a mean angle error of
at most 2 degrees, and no bond class off by more than 0.04 A on average. Angle classes at the atoms of
three-membered rings (cyclopropane, epoxide) are listed apart: one angle value per type
triple serves either the ring atom or the open chain, not both.
"""
import math
import multiprocessing
import os
import shutil
import subprocess
import sys
import tempfile

from rdkit import Chem
from rdkit import RDLogger
from rdkit.Chem import rdForceFieldHelpers
from rdkit.ForceField import rdForceField  # noqa: F401 (registers the force-field classes)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
GOAL_BOND, GOAL_ANGLE, GOAL_CLASS = 0.02, 2.0, 0.04
ITERATIONS = 20000

RDLogger.DisableLog("rdApp.*")


def arguments():
    build, sdf, tables, all_classes = (os.path.join(ROOT, "build"),
                                       os.path.join(ROOT, "examples", "DRUGLIKE.sdf"), None, False)
    args = sys.argv[1:]
    while args:
        a = args.pop(0)
        if a == "--sdf":
            sdf = args.pop(0)
        elif a == "--tables":
            tables = os.path.abspath(args.pop(0))
        elif a == "--all-classes":
            all_classes = True
        else:
            build = a
    return os.path.abspath(build), os.path.abspath(sdf), tables, all_classes


BUILD, SDF, TABLES, ALL_CLASSES = arguments()
PCHOST = os.path.join(BUILD, "bin", "pchost")


def run(args, cwd):
    r = subprocess.run([PCHOST] + args, cwd=cwd, capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("pchost %s: %s%s" % (" ".join(args), r.stdout, r.stderr))
    return r.stdout


def ours(molblock):
    """Atom types and minimised coordinates of the suite, read from pchost show."""
    with tempfile.TemporaryDirectory() as tmp:
        ws = os.path.join(tmp, "ws")
        run(["init", ws], tmp)
        if TABLES:
            for name in os.listdir(TABLES):
                if name.startswith("MIN") and name.endswith(".TAB"):
                    shutil.copy(os.path.join(TABLES, name), ws)
        with open(os.path.join(ws, "IN.sdf"), "w") as f:
            f.write(molblock + "$$$$\n")
        run(["import", "IN.sdf"], ws)
        run(["set", "iterations=%d" % ITERATIONS], ws)
        run(["run", "minsetup", "--events", os.devnull], ws)
        run(["run", "minim", "--events", os.devnull], ws)
        shown = run(["show", "1"], ws).splitlines()
    types, xyz = [], []
    for line in shown[shown.index("Atoms:") + 2:shown.index("Bonds:")]:
        f = line.split()
        if f:
            types.append(f[1])
            xyz.append([float(v) for v in f[2:5]])
    return types, xyz


def reference(mol):
    m = Chem.Mol(mol)
    props = rdForceFieldHelpers.MMFFGetMoleculeProperties(m)
    ff = rdForceFieldHelpers.MMFFGetMoleculeForceField(m, props)
    ff.Initialize()
    ff.Minimize(maxIts=100000)
    p = ff.Positions()
    return [list(p[3 * i:3 * i + 3]) for i in range(m.GetNumAtoms())]


def dist(a, b):
    return math.sqrt(sum((a[k] - b[k]) ** 2 for k in range(3)))


def angle(a, b, c):
    u = [a[k] - b[k] for k in range(3)]
    v = [c[k] - b[k] for k in range(3)]
    cos = sum(u[k] * v[k] for k in range(3)) / (math.sqrt(sum(x * x for x in u)) *
                                               math.sqrt(sum(x * x for x in v)))
    return math.degrees(math.acos(max(-1.0, min(1.0, cos))))


def compare(item):
    """(name, atoms, bond rows, angle rows) of one molecule; a row is (class, ours - MMFF94,
    in a three-membered ring, the MMFF94 value)."""
    name, molblock = item
    mol = Chem.MolFromMolBlock(molblock, removeHs=False)
    types, a = ours(molblock)
    if len(types) != mol.GetNumAtoms():
        raise RuntimeError("%s: %d atoms imported, %d in the file" % (name, len(types),
                                                                       mol.GetNumAtoms()))
    b = reference(mol)
    ring3 = mol.GetRingInfo()
    bonds = []
    for x in mol.GetBonds():
        i, j = x.GetBeginAtomIdx(), x.GetEndAtomIdx()
        cls = "-".join(sorted((types[i], types[j])))
        bonds.append((cls, dist(a[i], a[j]) - dist(b[i], b[j]), False, dist(b[i], b[j])))
    angles = []
    for at in mol.GetAtoms():
        nb = [n.GetIdx() for n in at.GetNeighbors()]
        j = at.GetIdx()
        for p in range(len(nb)):
            for q in range(p + 1, len(nb)):
                i, k = nb[p], nb[q]
                o1, o2 = sorted((types[i], types[k]))
                small = ring3.IsAtomInRingOfSize(j, 3)
                angles.append(("%s-%s-%s" % (o1, types[j], o2),
                               angle(a[i], a[j], a[k]) - angle(b[i], b[j], b[k]), small,
                               angle(b[i], b[j], b[k])))
    return name, mol.GetNumAtoms(), bonds, angles


def mean(xs):
    return sum(xs) / len(xs) if xs else 0.0


def class_table(title, rows, unit, digits, limit):
    classes = {}
    for cls, d, _, ref in rows:
        classes.setdefault(cls, []).append((d, ref))
    stats = sorted(((mean([abs(d) for d, _ in ds]), mean([d for d, _ in ds]), len(ds), cls,
                     mean([r for _, r in ds])) for cls, ds in classes.items()), reverse=True)
    print("\n%s (worst first): class, terms, mean signed and mean absolute error, MMFF94's "
          "mean value (%s)" % (title, unit))
    shown = stats if ALL_CLASSES or limit is None else stats[:limit]
    for mae, bias, n, cls, ref in shown:
        print("  %-16s %5d  %+9.*f  %8.*f  %9.*f" % (cls, n, digits, bias, digits, mae, digits,
                                                   ref))
    if len(shown) < len(stats):
        print("  ... %d more classes, each below %.*f (--all-classes lists them)"
              % (len(stats) - len(shown), digits, shown[-1][0]))
    return stats


def main():
    with open(SDF) as f:
        blocks = [b.strip("\n") for b in f.read().split("$$$$\n") if b.strip()]
    items = [(b.splitlines()[0].strip(), b + "\n") for b in blocks]
    with multiprocessing.Pool(min(4, os.cpu_count() or 1)) as pool:
        results = pool.map(compare, items)

    print("%-9s %5s  %-22s  %-22s" % ("molecule", "atoms", "bonds: mean / max (A)",
                                       "angles: mean / max (deg)"))
    all_bonds, all_angles = [], []
    for name, n, bonds, angles in results:
        db = [abs(d) for _, d, *_ in bonds]
        da = [abs(d) for _, d, *_ in angles]
        print("%-9s %5d  %8.4f / %-8.4f    %8.2f / %-8.2f"
              % (name, n, mean(db), max(db), mean(da), max(da) if da else 0.0))
        all_bonds += bonds
        all_angles += angles

    bond_stats = class_table("Bond classes", all_bonds, "A", 4, None)
    class_table("Angle classes", [r for r in all_angles if not r[2]], "deg", 2, 25)
    small = [r for r in all_angles if r[2]]
    if small:
        class_table("Angles at atoms of three-membered rings (inside the ring and out of it)",
                    small, "deg", 2, None)

    mb = mean([abs(d) for _, d, *_ in all_bonds])
    ma = mean([abs(d) for _, d, *_ in all_angles])
    worst = bond_stats[0]
    print("\nover %d molecules: mean bond error %.4f A (goal %.2f), mean angle error %.2f deg "
          "(goal %.0f), worst bond class %s %.4f A (goal %.2f)"
          % (len(results), mb, GOAL_BOND, ma, GOAL_ANGLE, worst[3], worst[0], GOAL_CLASS))
    met = mb <= GOAL_BOND and ma <= GOAL_ANGLE and worst[0] <= GOAL_CLASS
    print("goal: %s" % ("met" if met else "missed"))


if __name__ == "__main__":
    main()
