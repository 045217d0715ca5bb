#!/usr/bin/env python3
"""Writes two conformers of n-butane for the fit: BUTANEA.MOL (anti, C-C-C-C torsion 180
degrees) and BUTANEG.MOL (gauche, 60 degrees), built from the same internal coordinates
as the other samples. The gauche conformer is also turned and shifted as a whole, so a
fit has to move it back onto the anti one. Run it from anywhere; it writes next to itself.
"""
import math

from make_examples import TET, check, tidy, write_mol, zmatrix

BONDS = [(1, 2, "SINGLE"), (2, 3, "SINGLE"), (3, 4, "SINGLE"),
         (1, 5, "SINGLE"), (1, 6, "SINGLE"), (1, 7, "SINGLE"),
         (2, 8, "SINGLE"), (2, 9, "SINGLE"), (3, 10, "SINGLE"), (3, 11, "SINGLE"),
         (4, 12, "SINGLE"), (4, 13, "SINGLE"), (4, 14, "SINGLE")]


def butane(torsion):
    return zmatrix([
        ("C3",),
        ("C3", (1, 1.54)),
        ("C3", (2, 1.54), (1, TET)),
        ("C3", (3, 1.54), (2, TET), (1, torsion)),
        ("H", (1, 1.09), (2, TET), (3, 180.0)),
        ("H", (1, 1.09), (2, TET), (3, 60.0)),
        ("H", (1, 1.09), (2, TET), (3, -60.0)),
        ("H", (2, 1.09), (1, TET), (3, 120.0)),
        ("H", (2, 1.09), (1, TET), (3, -120.0)),
        ("H", (3, 1.09), (4, TET), (2, 120.0)),
        ("H", (3, 1.09), (4, TET), (2, -120.0)),
        ("H", (4, 1.09), (3, TET), (2, 180.0)),
        ("H", (4, 1.09), (3, TET), (2, 60.0)),
        ("H", (4, 1.09), (3, TET), (2, -60.0)),
    ])


def moved(atoms, axis, degrees, shift):
    """The atoms turned by `degrees` about `axis` through the origin, then shifted."""
    n = math.sqrt(sum(c * c for c in axis))
    x, y, z = (c / n for c in axis)
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    t = 1.0 - c
    r = [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
         [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
         [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]
    out = []
    for typ, p in atoms:
        q = [sum(r[i][j] * p[j] for j in range(3)) + shift[i] for i in range(3)]
        out.append((typ, q))
    return out


if __name__ == "__main__":
    anti = butane(180.0)
    gauche = moved(butane(60.0), (1.0, 2.0, 2.0), 40.0, (3.0, -1.5, 2.0))
    for name, atoms in (("BUTANEA", anti), ("BUTANEG", gauche)):
        check(name, atoms, BONDS)
        tidy(atoms)
        write_mol(name, atoms, BONDS)
