#!/usr/bin/python3
"""Loading time against size: `pchost run getmol` of one large molecule file, whole
process, for one or more builds side by side; and `pchost import` of a large SDF beside
the chemistry toolkit's own read of it.

  /usr/bin/python3 bench/loading.py [--reps N] [--sizes 1000,2000,...] BUILD [BUILD ...]
  /usr/bin/python3 bench/loading.py --import [--reps N] [--atoms 5000] BUILD [BUILD ...]
  /usr/bin/python3 bench/loading.py --write DIR [--sizes ...]    (the files only)

Each BUILD is a build folder holding bin/pchost and bin/getmol. The molecules are rows
of decane (C10H22) molecules packed in a box within the picture's +-81.9 A, written as
one molecule file (CHnnnnn.MOL) of exactly the atoms asked for: every atom has a bond,
so getmol adds no unfilled valences. Runs are interleaved (build A, build B, A, B ...)
and each figure is the median of N repetitions, each on a fresh copy of an empty
workspace; the time includes the process start, the load, the picture and the save.
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

DEFAULT_SIZES = [1000, 2000, 4000, 8000, 16000, 32767]
CARBONS = 10           # carbons of one chain
CC, CH = 1.53, 1.09    # bond lengths (A)


def chain(origin):
    """Atoms (type, xyz) and bonds (from 0) of one decane along x, carbons zig-zag in y.
    Atoms come in the order C1 H H H, C2 H H, ...: each atom after the first is bonded
    to one before it."""
    ox, oy, oz = origin
    atoms, bonds = [], []
    dx, dy = 1.2533, 0.4407         # a 109.5 degree zig-zag of 1.53 A bonds
    prev = None
    for i in range(CARBONS):
        y = dy if i % 2 else 0.0
        c = (ox + i * dx, oy + y, oz)
        atoms.append(("C3", c))
        ci = len(atoms) - 1
        if prev is not None:
            bonds.append((prev, ci))
        sign = 1.0 if i % 2 else -1.0
        hs = [(c[0], c[1] + sign * 0.63, c[2] + 0.89), (c[0], c[1] + sign * 0.63, c[2] - 0.89)]
        if i == 0:
            hs.append((c[0] - CH, c[1], c[2]))
        if i == CARBONS - 1:
            hs.append((c[0] + CH, c[1], c[2]))
        for h in hs:
            atoms.append(("H", h))
            bonds.append((ci, len(atoms) - 1))
        prev = ci
    return atoms, bonds


def molecule(n):
    """n atoms of decane chains on a grid centred on the origin (the last chain cut)."""
    per = 3 * CARBONS + 2
    chains = (n + per - 1) // per
    nx, ny = 6, 16                  # 6 chains along x, 16 across y, as many layers as needed
    nz = (chains + nx * ny - 1) // (nx * ny)
    sx, sy, sz = 13.5, 5.0, 4.0
    atoms, bonds = [], []
    for k in range(chains):
        ix, iy, iz = k % nx, (k // nx) % ny, k // (nx * ny)
        origin = ((ix - nx / 2) * sx, (iy - ny / 2) * sy, (iz - (nz - 1) / 2) * sz)
        a, b = chain(origin)
        base = len(atoms)
        atoms += a
        bonds += [(base + i, base + j) for i, j in b]
    atoms = atoms[:n]
    bonds = [(i, j) for i, j in bonds if i < n and j < n]
    return atoms, bonds


def write_mol(path, atoms, bonds):
    lines = ["%5d%8s%5d  %s" % (len(atoms), "", len(bonds), os.path.basename(path))]
    for k, (t, p) in enumerate(atoms, 1):
        lines.append("%5d %-4s %9.4f%9.4f%9.4f" % (k, t, p[0], p[1], p[2]))
    for k, (a1, a2) in enumerate(bonds, 1):
        lines.append("%5d %5d %5d  SINGLE" % (k, a1 + 1, a2 + 1))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def write_sdf(path, atoms, bonds):
    """One record in the V3000 form (V2000 holds at most 999 atoms)."""
    el = {"C3": "C", "H": "H"}
    out = ["CH%05d" % len(atoms), "  loading.py      3D", "",
           "  0  0  0     0  0            999 V3000",
           "M  V30 BEGIN CTAB",
           "M  V30 COUNTS %d %d 0 0 0" % (len(atoms), len(bonds)),
           "M  V30 BEGIN ATOM"]
    for k, (t, p) in enumerate(atoms, 1):
        out.append("M  V30 %d %s %.4f %.4f %.4f 0" % (k, el[t], p[0], p[1], p[2]))
    out += ["M  V30 END ATOM", "M  V30 BEGIN BOND"]
    for k, (a1, a2) in enumerate(bonds, 1):
        out.append("M  V30 %d 1 %d %d" % (k, a1 + 1, a2 + 1))
    out += ["M  V30 END BOND", "M  V30 END CTAB", "M  END", "$$$$"]
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def run(cmd, cwd):
    t = time.perf_counter()
    p = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    dt = time.perf_counter() - t
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(cmd), p.returncode, p.stderr.decode()))
    return dt


def prepare(build, folder, files):
    """A workspace folder for one build with the files in it; its empty workspace kept."""
    os.makedirs(folder)
    subprocess.run([os.path.join(build, "bin", "pchost"), "init"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.copy(os.path.join(folder, "WORKSPACE.PCW"), os.path.join(folder, "EMPTY.PCW"))
    for f in files:
        shutil.copy(f, folder)
    with open(os.path.join(folder, "load.events"), "w") as f:
        f.write("item 1\nquit\n")


def fresh(folder):
    shutil.copy(os.path.join(folder, "EMPTY.PCW"), os.path.join(folder, "WORKSPACE.PCW"))


def loading(builds, labels, sizes, reps, tmp):
    print("pchost run getmol of one molecule file, whole process, median of %d (s)" % reps)
    head = "| atoms | " + " | ".join(labels)
    print(head + " | " + " | ".join("per doubling" for _ in builds) + " |")
    print("|---" * (1 + 2 * len(builds)) + "|")
    last = None
    for n in sizes:
        atoms, bonds = molecule(n)
        src = os.path.join(tmp, "CH%05d.MOL" % n)
        write_mol(src, atoms, bonds)
        folders = []
        for i, b in enumerate(builds):
            d = os.path.join(tmp, "load-%d-%d" % (n, i))
            prepare(b, d, [src])
            folders.append(d)
        times = [[] for _ in builds]
        for _ in range(reps):
            for i, b in enumerate(builds):
                fresh(folders[i])
                times[i].append(run([os.path.join(b, "bin", "pchost"), "run", "getmol",
                                     "--events", "load.events"], folders[i]))
        med = [statistics.median(t) for t in times]
        if last is None:
            growth = ["" for _ in builds]
        else:
            growth = ["%.2f" % ((m / l) ** (1.0 / math.log2(n / last[0])))
                      for m, l in zip(med, last[1])]
        print("| %d | %s | %s |" % (n, " | ".join("%.4f" % m for m in med), " | ".join(growth)))
        last = (n, med)


def importing(builds, labels, n, reps, tmp):
    from rdkit import Chem
    atoms, bonds = molecule(n)
    src = os.path.join(tmp, "CH%05d.sdf" % n)
    write_sdf(src, atoms, bonds)
    folders = []
    for i, b in enumerate(builds):
        d = os.path.join(tmp, "import-%d" % i)
        prepare(b, d, [src])
        folders.append(d)

    def toolkit_read():
        t = time.perf_counter()
        mols = [m for m in Chem.SDMolSupplier(src, removeHs=False)]
        dt = time.perf_counter() - t
        assert len(mols) == 1 and mols[0] is not None and mols[0].GetNumAtoms() == n
        return dt

    times = [[] for _ in builds]
    toolkit = []
    for _ in range(reps):
        toolkit.append(toolkit_read())
        for i, b in enumerate(builds):
            fresh(folders[i])
            times[i].append(run([os.path.join(b, "bin", "pchost"), "import",
                                 os.path.basename(src)], folders[i]))
    tk = statistics.median(toolkit)
    print("pchost import of a %d-atom SDF (whole process) beside the toolkit's own read of it "
          "(SDMolSupplier, in process), median of %d" % (n, reps))
    print("| | s | / toolkit |")
    print("|---|---|---|")
    print("| toolkit read | %.4f | 1.00 |" % tk)
    for label, t in zip(labels, times):
        m = statistics.median(t)
        print("| pchost import, %s | %.4f | %.2f |" % (label, m, m / tk))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("builds", nargs="*")
    ap.add_argument("--reps", type=int, default=5)
    ap.add_argument("--sizes", default=",".join(str(s) for s in DEFAULT_SIZES))
    ap.add_argument("--import", dest="do_import", action="store_true")
    ap.add_argument("--atoms", type=int, default=5000)
    ap.add_argument("--write", metavar="DIR")
    a = ap.parse_args()
    sizes = [int(s) for s in a.sizes.split(",")]
    if a.write:
        os.makedirs(a.write, exist_ok=True)
        for n in sizes:
            atoms, bonds = molecule(n)
            write_mol(os.path.join(a.write, "CH%05d.MOL" % n), atoms, bonds)
        atoms, bonds = molecule(a.atoms)
        write_sdf(os.path.join(a.write, "CH%05d.sdf" % a.atoms), atoms, bonds)
        return
    if not a.builds:
        ap.error("name at least one build folder")
    builds = [os.path.abspath(b) for b in a.builds]
    with tempfile.TemporaryDirectory(prefix="pc-loading-") as tmp:
        if a.do_import:
            importing(builds, a.builds, a.atoms, a.reps, tmp)
        else:
            loading(builds, a.builds, sizes, a.reps, tmp)


if __name__ == "__main__":
    main()
