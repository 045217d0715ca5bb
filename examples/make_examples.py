#!/usr/bin/env python3
"""Writes the sample molecule files (.MOL and .KOR) of this folder.

Coordinates are built from internal coordinates (bond lengths in Angstrom, angles and
torsions in degrees) with textbook values for small organic molecules, hydrogens
included. Run it from anywhere; it writes next to itself.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))

# KORIX numbers of the atom types used here (data/ATOMTYPE.TAB) and of the bond types.
KORIX = {"C3": 1, "C2": 2, "C1": 3, "CAR": 4, "H": 5, "NAM": 9, "N1": 8, "O3": 11, "O2": 12}
BONDS = {"SINGLE": 1, "DOUBLE": 2, "TRIPLE": 3, "AMIDE": 4, "AROMATIC": 5}


def sub(a, b): return [a[i] - b[i] for i in range(3)]
def add(a, b): return [a[i] + b[i] for i in range(3)]
def scale(a, s): return [x * s for x in a]
def dot(a, b): return sum(a[i] * b[i] for i in range(3))
def cross(a, b): return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
def unit(a): return scale(a, 1.0 / math.sqrt(dot(a, a)))


def zmatrix(rows):
    """rows: (type, (ref, length), (ref, angle), (ref, torsion)); refs count from 1."""
    xyz = []
    for row in rows:
        n = len(xyz)
        if n == 0:
            xyz.append([0.0, 0.0, 0.0])
            continue
        (a, r) = row[1]
        if n == 1:
            xyz.append(add(xyz[a - 1], [0.0, 0.0, r]))
            continue
        (b, theta) = row[2]
        (c, phi) = row[3] if n > 2 else (None, 0.0)
        pa, pb = xyz[a - 1], xyz[b - 1]
        pc = xyz[c - 1] if c else add(pb, [1.0, 0.0, 0.0] if abs(sub(pb, pa)[0]) < 0.9 * math.sqrt(dot(sub(pb, pa), sub(pb, pa))) else [0.0, 1.0, 0.0])
        bc = unit(sub(pa, pb))
        nrm = unit(cross(sub(pb, pc), bc))
        m = cross(nrm, bc)
        t, p = math.radians(theta), math.radians(phi)
        d = [-r * math.cos(t), r * math.sin(t) * math.cos(p), r * math.sin(t) * math.sin(p)]
        xyz.append(add(pa, add(scale(bc, d[0]), add(scale(m, d[1]), scale(nrm, d[2])))))
    return [(row[0], p) for row, p in zip(rows, xyz)]


def benzene():
    atoms, bonds = [], []
    for k in range(6):
        a = math.radians(60 * k)
        atoms.append(("CAR", [1.39 * math.cos(a), 1.39 * math.sin(a), 0.0]))
    for k in range(6):
        a = math.radians(60 * k)
        atoms.append(("H", [2.48 * math.cos(a), 2.48 * math.sin(a), 0.0]))
    for k in range(6):
        bonds.append((k + 1, (k + 1) % 6 + 1, "AROMATIC"))
    for k in range(6):
        bonds.append((k + 1, k + 7, "SINGLE"))
    return atoms, bonds


def cyclopropane():
    atoms, bonds = [], []
    r = 1.51 / math.sqrt(3.0)
    half = math.radians(115.0 / 2)
    ring = []
    for k in range(3):
        a = math.radians(90 + 120 * k)
        ring.append([r * math.cos(a), r * math.sin(a), 0.0])
        atoms.append(("C3", ring[-1]))
    for k in range(3):
        u = unit(ring[k])
        for s in (1, -1):
            atoms.append(("H", add(ring[k], add(scale(u, 1.08 * math.cos(half)), [0.0, 0.0, s * 1.08 * math.sin(half)]))))
    for k in range(3):
        bonds.append((k + 1, (k + 1) % 3 + 1, "SINGLE"))
    for k in range(3):
        bonds.append((k + 1, 4 + 2 * k, "SINGLE"))
        bonds.append((k + 1, 5 + 2 * k, "SINGLE"))
    return atoms, bonds


TET = 109.47


class Chain:
    """Rows of a Z-matrix built one atom at a time; add() returns the new atom's number."""

    def __init__(self):
        self.rows, self.bonds = [], []

    def add(self, t, a=None, r=None, b=None, theta=None, c=None, phi=None, bond="SINGLE"):
        row = (t,)
        if a is not None:
            row += ((a, r),)
            self.bonds.append((a, len(self.rows) + 1, bond))
        if b is not None:
            row += ((b, theta),)
        if c is not None:
            row += ((c, phi),)
        self.rows.append(row)
        return len(self.rows)

    def methylenes(self, atoms):
        """Two hydrogens on each sp3 carbon of (carbon, previous, next) triples."""
        for ck, p, q in atoms:
            self.add("H", ck, 1.09, p, TET, q, 120.0)
            self.add("H", ck, 1.09, p, TET, q, -120.0)

    def methyl(self, ck, p, pp):
        for phi in (180.0, 60.0, -60.0):
            self.add("H", ck, 1.09, p, TET, pp, phi)

    def alkyl(self, first, p, pp, length):
        """An all-trans chain of `length` sp3 carbons from atom `first`'s neighbour on,
        hydrogens included; `first` is the chain's first carbon, bonded to p."""
        carbons = [pp, p, first]
        for _ in range(length - 1):
            carbons.append(self.add("C3", carbons[-1], 1.53, carbons[-2], 112.0, carbons[-3], 180.0))
        inner = [(carbons[k], carbons[k - 1], carbons[k + 1]) for k in range(2, len(carbons) - 1)]
        self.methylenes(inner)
        if length == 1:
            self.methyl(first, p, pp)
        else:
            self.methyl(carbons[-1], carbons[-2], carbons[-3])

    def acyl(self, o, p, pp, carbons, phi=180.0):
        """An ester acyl group R-C(=O)- of `carbons` carbons on oxygen o (bonded to p)."""
        c1 = self.add("C2", o, 1.34, p, 117.0, pp, phi)
        self.add("O2", c1, 1.21, o, 123.0, p, 0.0, bond="DOUBLE")
        ca = self.add("C3", c1, 1.51, o, 111.0, p, 180.0)
        self.alkyl(ca, c1, o, carbons - 1)

    def molecule(self):
        return zmatrix(self.rows), self.bonds


def alkane(carbons):
    """n-alkane, all trans."""
    m = Chain()
    c1 = m.add("C3")
    c2 = m.add("C3", c1, 1.53)
    c3 = m.add("C3", c2, 1.53, c1, 112.0)
    m.methyl(c1, c2, c3)
    m.methylenes([(c2, c1, c3)])
    m.alkyl(c3, c2, c1, carbons - 2)
    return m.molecule()


def triglyceride(carbons):
    """Glycerol triester of three saturated acids of `carbons` carbons each."""
    m = Chain()
    g2 = m.add("C3")
    g1 = m.add("C3", g2, 1.53)
    g3 = m.add("C3", g2, 1.53, g1, 112.0)
    o2 = m.add("O3", g2, 1.43, g1, TET, g3, 120.0)
    m.add("H", g2, 1.09, g1, TET, g3, -120.0)
    o1 = m.add("O3", g1, 1.43, g2, TET, g3, 180.0)
    m.add("H", g1, 1.09, g2, TET, o1, 120.0)
    m.add("H", g1, 1.09, g2, TET, o1, -120.0)
    o3 = m.add("O3", g3, 1.43, g2, TET, g1, 180.0)
    m.add("H", g3, 1.09, g2, TET, o3, 120.0)
    m.add("H", g3, 1.09, g2, TET, o3, -120.0)
    m.acyl(o1, g1, g2, carbons)
    m.acyl(o3, g3, g2, carbons)
    m.acyl(o2, g2, g1, carbons, phi=150.0)
    return m.molecule()


MOLECULES = {
    "ETHANE": (zmatrix([
        ("C3",),
        ("C3", (1, 1.54)),
        ("H", (1, 1.09), (2, TET)),
        ("H", (1, 1.09), (2, TET), (3, 120.0)),
        ("H", (1, 1.09), (2, TET), (3, -120.0)),
        ("H", (2, 1.09), (1, TET), (3, 180.0)),
        ("H", (2, 1.09), (1, TET), (3, 60.0)),
        ("H", (2, 1.09), (1, TET), (3, -60.0)),
    ]), [(1, 2, "SINGLE"), (1, 3, "SINGLE"), (1, 4, "SINGLE"), (1, 5, "SINGLE"),
         (2, 6, "SINGLE"), (2, 7, "SINGLE"), (2, 8, "SINGLE")]),
    "METHANOL": (zmatrix([
        ("C3",),
        ("O3", (1, 1.43)),
        ("H", (2, 0.96), (1, 108.5)),
        ("H", (1, 1.09), (2, TET), (3, 180.0)),
        ("H", (1, 1.09), (2, TET), (3, 60.0)),
        ("H", (1, 1.09), (2, TET), (3, -60.0)),
    ]), [(1, 2, "SINGLE"), (2, 3, "SINGLE"), (1, 4, "SINGLE"), (1, 5, "SINGLE"), (1, 6, "SINGLE")]),
    "ACETIC": (zmatrix([
        ("C2",),
        ("O2", (1, 1.21)),
        ("O3", (1, 1.36), (2, 123.0)),
        ("C3", (1, 1.52), (2, 125.0), (3, 180.0)),
        ("H", (3, 0.97), (1, 107.0), (2, 0.0)),
        ("H", (4, 1.09), (1, TET), (2, 0.0)),
        ("H", (4, 1.09), (1, TET), (2, 120.0)),
        ("H", (4, 1.09), (1, TET), (2, -120.0)),
    ]), [(1, 2, "DOUBLE"), (1, 3, "SINGLE"), (1, 4, "SINGLE"), (3, 5, "SINGLE"),
         (4, 6, "SINGLE"), (4, 7, "SINGLE"), (4, 8, "SINGLE")]),
    # N-methylacetamide, trans amide.
    "NMA": (zmatrix([
        ("C3",),
        ("C2", (1, 1.52)),
        ("O2", (2, 1.23), (1, 121.0)),
        ("NAM", (2, 1.33), (1, 116.0), (3, 180.0)),
        ("H", (4, 1.01), (2, 119.0), (3, 180.0)),
        ("C3", (4, 1.45), (2, 122.0), (3, 0.0)),
        ("H", (1, 1.09), (2, TET), (3, 0.0)),
        ("H", (1, 1.09), (2, TET), (3, 120.0)),
        ("H", (1, 1.09), (2, TET), (3, -120.0)),
        ("H", (6, 1.09), (4, TET), (2, 180.0)),
        ("H", (6, 1.09), (4, TET), (2, 60.0)),
        ("H", (6, 1.09), (4, TET), (2, -60.0)),
    ]), [(1, 2, "SINGLE"), (2, 3, "DOUBLE"), (2, 4, "AMIDE"), (4, 5, "SINGLE"), (4, 6, "SINGLE"),
         (1, 7, "SINGLE"), (1, 8, "SINGLE"), (1, 9, "SINGLE"),
         (6, 10, "SINGLE"), (6, 11, "SINGLE"), (6, 12, "SINGLE")]),
    "ACETONIT": (zmatrix([
        ("C3",),
        ("C1", (1, 1.46)),
        ("N1", (2, 1.16), (1, 180.0)),
        ("H", (1, 1.09), (2, TET), (3, 0.0)),
        ("H", (1, 1.09), (2, TET), (4, 120.0)),
        ("H", (1, 1.09), (2, TET), (4, -120.0)),
    ]), [(1, 2, "SINGLE"), (2, 3, "TRIPLE"), (1, 4, "SINGLE"), (1, 5, "SINGLE"), (1, 6, "SINGLE")]),
    "BENZENE": benzene(),
    "CYCLOPRO": cyclopropane(),
    # One sp3 carbon without bonds: the loaders complete it with unfilled valences.
    "CARBON": ([("C3", [0.0, 0.0, 0.0])], []),
    # Molecules of about 20, 70 and 220 atoms for the minimiser's benchmarks.
    "HEXANE": alkane(6),
    "TRIHEXAN": triglyceride(6),
    "TRICOSAN": triglyceride(23),
}

KOR_FILES = ["BENZENE", "METHANOL", "NMA", "ACETONIT"]


def write_mol(name, atoms, bonds):
    lines = ["%5d%8s%5d  %s" % (len(atoms), "", len(bonds), name)]
    for k, (t, p) in enumerate(atoms, 1):
        lines.append("%5d %-4s %9.4f%9.4f%9.4f" % (k, t, p[0], p[1], p[2]))
    for k, (a1, a2, t) in enumerate(bonds, 1):
        lines.append("%5d %5d %5d  %s" % (k, a1, a2, t))
    with open(os.path.join(HERE, name + ".MOL"), "w") as f:
        f.write("\n".join(lines) + "\n")


def write_kor(name, atoms, bonds):
    lines = ["%4d  %s" % (len(atoms), name)]
    for k, (t, p) in enumerate(atoms, 1):
        lines.append("%4d%4d%9.4f%9.4f%9.4f" % (k, KORIX[t], p[0], p[1], p[2]))
    lines.append("%4d" % len(bonds))
    for k, (a1, a2, t) in enumerate(bonds, 1):
        lines.append("%4d%4d%4d%9s%4d" % (k, a1, a2, "", BONDS[t]))
    with open(os.path.join(HERE, name + ".KOR"), "w") as f:
        f.write("\n".join(lines) + "\n")


def check(name, atoms, bonds):
    """Every bond length must be chemically sensible for its pair."""
    for a1, a2, t in bonds:
        p, q = atoms[a1 - 1][1], atoms[a2 - 1][1]
        d = math.sqrt(dot(sub(p, q), sub(p, q)))
        assert 0.9 < d < 1.6, (name, a1, a2, d)
    bonded = {(min(a1, a2), max(a1, a2)) for a1, a2, _ in bonds}
    for i in range(len(atoms)):
        for j in range(i + 1, len(atoms)):
            if (i + 1, j + 1) not in bonded:
                p, q = atoms[i][1], atoms[j][1]
                d = math.sqrt(dot(sub(p, q), sub(p, q)))
                assert d > 1.4, (name, i + 1, j + 1, d)


def tidy(atoms):
    """Writes coordinates closer to 0 than the files show as 0."""
    for p in (q for _, q in atoms):
        for i in range(3):
            p[i] = 0.0 if abs(p[i]) < 5e-5 else p[i]


if __name__ == "__main__":
    for name, (atoms, bonds) in MOLECULES.items():
        check(name, atoms, bonds)
        tidy(atoms)
        write_mol(name, atoms, bonds)
        if name in KOR_FILES:
            write_kor(name, atoms, bonds)
