#!/usr/bin/python3
"""Time and peak memory of `pchost import` on hostile files and on long chains.

  /usr/bin/python3 bench/hostile_import.py [BUILD_DIR] [--limit SECONDS] [--only NAME]

Each file is made here (nothing is read from outside), imported into a fresh workspace
folder with a time limit (default 120 s a file), and reported as one line: the case, the
exit status, the wall time, the peak resident memory (from /usr/bin/time) and the first
line pchost printed on standard error. The chains of 1,000, 2,000 and 4,000 carbons (with
their hydrogens, as V3000 SDF) end with the ratio of each doubling.
"""
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
args = sys.argv[1:]
LIMIT = 120
ONLY = None
if "--limit" in args:
    i = args.index("--limit")
    LIMIT = float(args[i + 1])
    del args[i:i + 2]
if "--only" in args:
    i = args.index("--only")
    ONLY = args[i + 1]
    del args[i:i + 2]
BUILD = os.path.abspath(args[0] if args else os.path.join(ROOT, "build"))
PCHOST = os.path.join(BUILD, "bin", "pchost")

METHANE_ATOMS = [("C", 0.0, 0.0, 0.0), ("H", 0.63, 0.63, 0.63), ("H", -0.63, -0.63, 0.63),
                 ("H", -0.63, 0.63, -0.63), ("H", 0.63, -0.63, -0.63)]


def mol2(counts):
    lines = ["@<TRIPOS>MOLECULE", "methane", counts, "SMALL", "NO_CHARGES", "", "@<TRIPOS>ATOM"]
    for k, (e, x, y, z) in enumerate(METHANE_ATOMS, 1):
        lines.append("%7d %-4s %9.4f %9.4f %9.4f %s %d MOL 0.0000" %
                     (k, e + str(k), x, y, z, "C.3" if e == "C" else "H", 1))
    lines.append("@<TRIPOS>BOND")
    for k in range(2, 6):
        lines.append("%6d %4d %4d 1" % (k - 1, 1, k))
    return "\n".join(lines) + "\n"


def v2000(counts_line):
    lines = ["methane", "  hostile", "", counts_line]
    for e, x, y, z in METHANE_ATOMS:
        lines.append("%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0" % (x, y, z, e))
    for k in range(2, 6):
        lines.append("%3d%3d%3d  0" % (1, k, 1))
    lines.append("M  END")
    return "\n".join(lines) + "\n$$$$\n"


def v3000(na, nb, atoms, bonds, name="methane"):
    lines = [name, "  hostile", "", "  0  0  0     0  0            999 V3000",
             "M  V30 BEGIN CTAB", "M  V30 COUNTS %s %s 0 0 0" % (na, nb), "M  V30 BEGIN ATOM"]
    for k, (e, x, y, z) in enumerate(atoms, 1):
        lines.append("M  V30 %d %s %.4f %.4f %.4f 0" % (k, e, x, y, z))
    lines.append("M  V30 END ATOM")
    lines.append("M  V30 BEGIN BOND")
    for k, (a, b) in enumerate(bonds, 1):
        lines.append("M  V30 %d 1 %d %d" % (k, a, b))
    lines += ["M  V30 END BOND", "M  V30 END CTAB", "M  END"]
    return "\n".join(lines) + "\n$$$$\n"


def chain(n):
    """A zig-zag chain of n carbons with every hydrogen, as V3000 SDF."""
    atoms, bonds = [], []
    for i in range(n):
        atoms.append(("C", 1.26 * i, 0.42 * (i % 2), 0.0))
    for i in range(1, n):
        bonds.append((i, i + 1))
    for i in range(n):
        up = 1 if i % 2 else -1
        hs = [(1.26 * i, 0.42 * (i % 2) + up * 1.09 * 0.5, 0.89)]
        hs.append((1.26 * i, 0.42 * (i % 2) + up * 1.09 * 0.5, -0.89))
        if i in (0, n - 1):
            hs.append((1.26 * i + (-1.0 if i == 0 else 1.0), 0.42 * (i % 2), 0.0))
        for (x, y, z) in hs:
            atoms.append(("H", x, y, z))
            bonds.append((i + 1, len(atoms)))
    return v3000(len(atoms), len(bonds), atoms, bonds, "chain%d" % n)


def bare_chain(n):
    """n carbons and no hydrogen: the reader would add 2n + 2 of them."""
    atoms = [("C", 1.26 * i, 0.42 * (i % 2), 0.0) for i in range(n)]
    return v3000(n, n - 1, atoms, [(i, i + 1) for i in range(1, n)], "bare%d" % n)


def pdb_chain(n):
    lines = []
    for i in range(n):
        lines.append("HETATM%5d  C   UNL     1    %8.3f%8.3f%8.3f  1.00  0.00           C" %
                     (i % 100000, (1.26 * i) % 1000, 0.42 * (i % 2), (1.26 * i) // 1000 * 2.0))
    lines.append("END")
    return "\n".join(lines) + "\n"


def pdb_conect(serial):
    lines = []
    for k, (e, x, y, z) in enumerate(METHANE_ATOMS, 1):
        lines.append("HETATM%5d  %-3s UNL     1    %8.3f%8.3f%8.3f  1.00  0.00          %2s" %
                     (k, e + ("" if e == "C" else str(k)), x, y, z, e))
    lines.append("CONECT%5d%5d%5d%5d%5d" % (1, 2, 3, 4, 5))
    lines.append("CONECT%5d%5d" % (1, serial))
    lines.append("END")
    return "\n".join(lines) + "\n"


CASES = [
    ("mol2 counts -5 -4", "m.mol2", lambda: mol2("-5 -4 0 0 0")),
    ("mol2 counts 2e9 2e9", "m.mol2", lambda: mol2("2000000000 2000000000 0 0 0")),
    ("sdf v2000 counts 999 999", "m.sdf", lambda: v2000("999999  0  0  0  0  0  0  0  0999 V2000")),
    ("sdf v3000 counts 2e9 2e9", "m.sdf", lambda: v3000(2000000000, 2000000000, METHANE_ATOMS,
                                                        [(1, k) for k in range(2, 6)])),
    ("sdf v3000 counts -5 -4", "m.sdf", lambda: v3000(-5, -4, METHANE_ATOMS,
                                                     [(1, k) for k in range(2, 6)])),
    ("pdb conect 99999", "m.pdb", lambda: pdb_conect(99999)),
    ("smiles C x 200", "--smiles", lambda: "C" * 200),
    ("smiles C x 400", "--smiles", lambda: "C" * 400),
    ("smiles C x 600", "--smiles", lambda: "C" * 600),
    ("smiles branch 333 deep", "--smiles", lambda: "C(" * 333 + "C" + ")" * 333),
    ("sdf chain 30000 bare", "m.sdf", lambda: bare_chain(30000)),
    ("sdf chain 100000 bare", "m.sdf", lambda: bare_chain(100000)),
    ("pdb chain 100000", "m.pdb", lambda: pdb_chain(100000)),
    ("sdf 100000 methanes", "m.sdf", lambda: v2000("  5  4  0  0  0  0  0  0  0  0999 V2000") * 100000),
    ("chain 1000", "m.sdf", lambda: chain(1000)),
    ("chain 2000", "m.sdf", lambda: chain(2000)),
    ("chain 4000", "m.sdf", lambda: chain(4000)),
]


def run_case(name, kind, make):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([PCHOST, "init", d], check=True, stdout=subprocess.DEVNULL)
        if kind == "--smiles":
            argv = [PCHOST, "import", "--smiles", make()]
        else:
            with open(os.path.join(d, kind), "w") as f:
                f.write(make())
            argv = [PCHOST, "import", kind]
        t = time.time()
        # A session of its own, so that a run past the limit is ended with what it started.
        p = subprocess.Popen(["/usr/bin/time", "-f", "PEAK %M"] + argv, cwd=d,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                             start_new_session=True)
        try:
            _, err = p.communicate(timeout=LIMIT)
            status = p.returncode
        except subprocess.TimeoutExpired:
            os.killpg(p.pid, signal.SIGKILL)
            p.communicate()
            status, err = "timeout", ""
        wall = time.time() - t
        peak = re.search(r"PEAK (\d+)", err)
        first = next((l for l in err.splitlines() if l.startswith("pchost")), "")
        mb = int(peak.group(1)) / 1024 if peak else float("nan")
        print("%-28s status %-7s %8.2f s %8.1f MB  %s" % (name, status, wall, mb, first[:110]),
              flush=True)
        return wall


def main():
    times = {}
    for name, kind, make in CASES:
        if ONLY and ONLY not in name:
            continue
        times[name] = run_case(name, kind, make)
    if all(("chain %d" % n) in times for n in (1000, 2000, 4000)):
        print("chain doubling ratios: 2000/1000 %.2f, 4000/2000 %.2f" %
              (times["chain 2000"] / times["chain 1000"], times["chain 4000"] / times["chain 2000"]))


main()
