#!/usr/bin/env python3
"""Writes the six force-field parameter tables of minsetup from one published generic rule set.

    python3 data/make_params.py [FOLDER]     (default: the folder of this script)

Tables written: MINBND.TAB, MINANG.TAB, MINTOR.TAB, MINOOP.TAB, MINVDWR.TAB, MINVDWE.TAB.
They are streams of white-space separated fields with no room for comments, so every
value is explained here.

Source. The universal force field: A. K. Rappe, C. J. Casewit, K. S. Colwell,
W. A. Goddard III and W. M. Skiff, J. Am. Chem. Soc. 114 (1992) 10024-10035. Its
rules give bond lengths, force constants, angles, torsion barriers, inversion constants
and Lennard-Jones parameters for every element from a few numbers per atom (Table 1 of
that paper: bond radius r, natural angle theta, van der Waals distance x and depth D,
effective charge Z, electronegativity chi, sp3 and sp2 torsion constants V and U). Those
numbers are in ELEMENTS below; the rules are the functions below, each with its formula.

Units, as the minimiser's energy terms use them:
  bond       E = 1/2 K (r - r0)^2          r0 in Angstrom, K in kcal/mol/A^2
  angle      E = 1/2 K (theta - theta0)^2  theta0 in DEGREES, K in kcal/mol/deg^2
  torsion    E = 1/2 V (1 + cos n phi) for n > 0, 1/2 V (1 - cos |n| phi) for n < 0
  out-of-plane  E = 1/2 K h^2             h the height of the centre over its neighbours' plane, A
  van der Waals E = eps ((R/d)^12 - 2 (R/d)^6), R = Ri + Rj, minimum -eps at d = R

Choices where the generic rule had to be fitted to this system's terms:
- Parameters belong to atom types, not to bonds, so a type pair has one bond order: the
  bond types of BONDTYPE.TAB (C2-C2, C2-O2, C2-N2, C2-S2, P-O2 double; C1-C1 and C1-N1
  triple; aromatic 1.5 between CAR, NAR and NPL), the amide C2-NAM bond 1.41 as the
  generic rule takes it, and S3-O2 double (sulfoxides and sulfones, which MM2 types map
  to S3). Everything else is single.
- The rule's angle constant is the curvature at theta0 per rad^2; it is converted to
  per deg^2 (times (pi/180)^2). Ammonium N4 takes the tetrahedral angle, not the amine's.
- The rule's torsion barrier belongs to a whole bond; each torsion term takes it divided
  by the number of torsions a bond of the two centre types usually has,
  (neighbours(j) - 1) (neighbours(k) - 1) with the neighbours of TYPES.
  sp3-sp3: n = 3 (staggered), V = sqrt(Vj Vk); both O3, S3 or SE: n = 2 (gauche, 90 deg),
  V = sqrt(Vj Vk) with 2.0 for O and 6.8 for S and Se. sp2-sp2: n = -2 (planar),
  V = 5 sqrt(Uj Uk) (1 + 4.18 ln BO). sp3-sp2: n = -6, V = 1.0; 2.0 with n = 3 when the sp2
  centre is C2 (always part of a double bond, propene-like). An sp3 O3, S3 or SE next to
  an sp2 centre: the rule's planar-conjugation barrier 5 sqrt(Uj Uk) with n = -2 (esters,
  acids and phenols are planar; the rule's 90 degree minimum for this case is not taken).
  Torsions about a bond to an sp centre (C1, N1) have no barrier: V = 0.
- Out-of-plane: the rule's inversion constant K_w (6 kcal/mol/rad^2 for sp2 C and N, 50
  for a carbon bonded to a carbonyl oxygen) acts on the Wilson angle w, which for a
  trigonal centre with bonds of length d is w = 3 h / d for small heights h (worked out
  numerically below), so K = K_w (3/d)^2 with d the centre's bond to carbon. C2 covers
  alkene and carbonyl carbons alike; the carbonyl value is used, since amide and ester
  planarity matter most.
- van der Waals: Ri = x/2, so R = (xi + xj)/2 (the rule takes the geometric mean of x);
  eps = sqrt(Di Dj).

Order: specific records first; wildcard "*" records after them where a general value
serves (the angle fallback of each centre type, and the torsions, whose values depend
on the two centre types only). No record repeats the set-up's default values, so a term
that shows them has been reached by no record.
"""

import math
import os
import sys

# Table 1 of the source: r (A), theta (deg), x (A), D (kcal/mol), Z, chi, V, U.
ELEMENTS = {
    "H_": (0.354, 180.0, 2.886, 0.044, 0.712, 4.528, 0.0, 0.0),
    "C_3": (0.757, 109.47, 3.851, 0.105, 1.912, 5.343, 2.119, 2.0),
    "C_R": (0.729, 120.0, 3.851, 0.105, 1.912, 5.343, 2.119, 2.0),
    "C_2": (0.732, 120.0, 3.851, 0.105, 1.912, 5.343, 2.119, 2.0),
    "C_1": (0.706, 180.0, 3.851, 0.105, 1.912, 5.343, 2.119, 2.0),
    "N_3": (0.700, 106.7, 3.660, 0.069, 2.544, 6.899, 0.450, 2.0),
    "N_R": (0.699, 120.0, 3.660, 0.069, 2.544, 6.899, 0.450, 2.0),
    "N_2": (0.685, 111.2, 3.660, 0.069, 2.544, 6.899, 0.450, 2.0),
    "N_1": (0.656, 180.0, 3.660, 0.069, 2.544, 6.899, 0.450, 2.0),
    "O_3": (0.658, 104.51, 3.500, 0.060, 2.300, 8.741, 0.018, 2.0),
    "O_2": (0.634, 120.0, 3.500, 0.060, 2.300, 8.741, 0.018, 2.0),
    "F_": (0.668, 180.0, 3.364, 0.050, 1.735, 10.874, 0.0, 0.0),
    "Si3": (1.117, 109.47, 4.295, 0.402, 2.323, 4.168, 1.225, 1.25),
    "P_3+5": (1.056, 109.47, 4.147, 0.305, 2.863, 5.463, 2.400, 1.25),
    "S_3+2": (1.064, 92.1, 4.035, 0.274, 2.703, 6.928, 0.484, 1.25),
    "S_2": (0.854, 120.0, 4.035, 0.274, 2.703, 6.928, 0.484, 1.25),
    "Cl": (1.044, 180.0, 3.947, 0.227, 2.348, 8.564, 0.0, 0.0),
    "Br": (1.192, 180.0, 4.189, 0.251, 2.519, 7.790, 0.0, 0.0),
    "I_": (1.382, 180.0, 4.500, 0.339, 2.650, 6.822, 0.0, 0.0),
    "B_2": (0.828, 120.0, 4.083, 0.180, 1.755, 5.110, 0.0, 1.25),
    "Se3+2": (1.190, 90.6, 4.205, 0.291, 2.764, 6.428, 0.335, 0.7),
}

# The active atom types of ATOMTYPE.TAB, in its order: the generic atom standing for it,
# its hybridisation class, its usual number of neighbours, whether it is a group-6 atom.
TYPES = [
    ("C3", "C_3", "sp3", 4), ("C2", "C_2", "sp2", 3), ("C1", "C_1", "sp", 2),
    ("CAR", "C_R", "sp2", 3), ("H", "H_", "end", 1), ("N3", "N_3", "sp3", 3),
    ("N2", "N_2", "sp2", 2), ("N1", "N_1", "sp", 1), ("NAM", "N_R", "sp2", 3),
    ("N4", "N_3", "sp3", 4), ("O3", "O_3", "sp3", 2), ("O2", "O_2", "sp2", 1),
    ("S3", "S_3+2", "sp3", 2), ("S2", "S_2", "sp2", 1), ("P", "P_3+5", "sp3", 4),
    ("F", "F_", "end", 1), ("CL", "Cl", "end", 1), ("BR", "Br", "end", 1),
    ("I", "I_", "end", 1), ("SI", "Si3", "sp3", 4), ("B", "B_2", "sp2", 3),
    ("SE", "Se3+2", "sp3", 2), ("NAR", "N_R", "sp2", 2), ("NPL", "N_R", "sp2", 3),
]
NAMES = [t[0] for t in TYPES]
INFO = {t[0]: t[1:] for t in TYPES}
GROUP6 = {"O3", "S3", "SE"}
THETA_OVERRIDE = {"N4": 109.47}  # ammonium is tetrahedral
TRIGONAL = ["C2", "CAR", "NAM", "B", "NPL"]  # geometry TG or TG2: out-of-plane centres

ORDERS = {}
for a, b, order in [("C2", "C2", 2), ("C2", "O2", 2), ("C2", "N2", 2), ("C2", "S2", 2),
                    ("P", "O2", 2), ("S3", "O2", 2), ("C1", "C1", 3), ("C1", "N1", 3),
                    ("CAR", "CAR", 1.5), ("CAR", "NAR", 1.5), ("CAR", "NPL", 1.5),
                    ("NAR", "NAR", 1.5), ("NAR", "NPL", 1.5), ("NPL", "NPL", 1.5),
                    ("C2", "NAM", 1.41)]:
    ORDERS[(a, b)] = ORDERS[(b, a)] = order

# The set-up's defaults: no record may repeat them (see the docstring).
DEFAULTS = {"bond": (1.09, 300.0), "angle": (120.0, 0.03), "torsion": (3, 0.2),
            "oop": 600.0, "radius": 1.1, "eps": 0.2}


def elem(t):
    return ELEMENTS[INFO[t][0]]


def order(a, b):
    return ORDERS.get((a, b), 1)


def bond_length(a, b):
    """r0 = ri + rj + rBO - rEN, rBO = -0.1332 (ri + rj) ln(BO),
    rEN = ri rj (sqrt(chi_i) - sqrt(chi_j))^2 / (chi_i ri + chi_j rj)."""
    ri, rj = elem(a)[0], elem(b)[0]
    ci, cj = elem(a)[5], elem(b)[5]
    r_bo = -0.1332 * (ri + rj) * math.log(order(a, b))
    r_en = ri * rj * (math.sqrt(ci) - math.sqrt(cj)) ** 2 / (ci * ri + cj * rj)
    return ri + rj + r_bo - r_en


def bond_constant(a, b):
    """K = 664.12 Zi Zj / r0^3 (kcal/mol/A^2)."""
    return 664.12 * elem(a)[4] * elem(b)[4] / bond_length(a, b) ** 3


def theta0(centre):
    return THETA_OVERRIDE.get(centre, elem(centre)[1])


def angle_constant(i, j, k):
    """K = 664.12 Zi Zk / rik^5 [3 rij rjk (1 - cos^2 theta0) - rik^2 cos theta0] per rad^2,
    then per deg^2."""
    rij, rjk = bond_length(i, j), bond_length(j, k)
    c = math.cos(math.radians(theta0(j)))
    rik = math.sqrt(rij * rij + rjk * rjk - 2.0 * rij * rjk * c)
    k_rad = 664.12 * elem(i)[4] * elem(k)[4] / rik ** 5 * (3.0 * rij * rjk * (1.0 - c * c) - rik * rik * c)
    return k_rad * (math.pi / 180.0) ** 2


def torsion(j, k):
    """(n, V) of a torsion about a j-k bond (see the docstring)."""
    hj, hk = INFO[j][1], INFO[k][1]
    count = (INFO[j][2] - 1) * (INFO[k][2] - 1)
    if "sp" in (hj, hk):
        return 3, 0.0
    if hj == "sp3" and hk == "sp3":
        if j in GROUP6 and k in GROUP6:
            vj = 2.0 if j == "O3" else 6.8
            vk = 2.0 if k == "O3" else 6.8
            return 2, math.sqrt(vj * vk) / count
        return 3, math.sqrt(elem(j)[6] * elem(k)[6]) / count
    uj, uk = elem(j)[7], elem(k)[7]
    if hj == "sp2" and hk == "sp2":
        return -2, 5.0 * math.sqrt(uj * uk) * (1.0 + 4.18 * math.log(order(j, k))) / count
    sp3, sp2 = (j, k) if hj == "sp3" else (k, j)
    if sp3 in GROUP6:
        return -2, 5.0 * math.sqrt(uj * uk) / count
    if sp2 == "C2":
        return 3, 2.0 / count
    return -6, 1.0 / count


def wilson_factor():
    """w / h for a small height h of a trigonal centre over neighbours at unit distance."""
    h = 1e-4
    c = (0.0, 0.0, h)
    n = [(math.cos(math.radians(a)), math.sin(math.radians(a)), 0.0) for a in (0, 120, 240)]
    u = [tuple(p[q] - c[q] for q in range(3)) for p in n]
    cross = (u[0][1] * u[1][2] - u[0][2] * u[1][1], u[0][2] * u[1][0] - u[0][0] * u[1][2],
             u[0][0] * u[1][1] - u[0][1] * u[1][0])
    dot = sum(cross[q] * u[2][q] for q in range(3))
    norm = math.sqrt(sum(v * v for v in cross)) * math.sqrt(sum(v * v for v in u[2]))
    return math.asin(abs(dot) / norm) / h


def oop_constant(centre):
    k_w = 50.0 if centre == "C2" else 6.0
    d = bond_length(centre, "C3")
    return k_w * (wilson_factor() / d) ** 2


def centres():
    return [t for t in NAMES if INFO[t][2] >= 2]


def check(kind, values):
    """Stops when a record would repeat the set-up's defaults."""
    if values == DEFAULTS[kind]:
        raise SystemExit(f"make_params: a {kind} record equals the defaults {values}")


def pairs():
    for a in range(len(NAMES)):
        for b in range(a, len(NAMES)):
            yield NAMES[a], NAMES[b]


def write(folder, name, lines):
    with open(os.path.join(folder, name), "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))

    bonds = []
    for a, b in pairs():
        r0, k = round(bond_length(a, b), 4), round(bond_constant(a, b), 1)
        check("bond", (r0, k))
        bonds.append(f"{a:<4} {b:<4} {r0:8.4f} {k:8.1f}")
    write(folder, "MINBND.TAB", bonds)

    angles = []
    for j in centres():
        for i, k in pairs():
            th, kk = round(theta0(j), 2), round(angle_constant(i, j, k), 5)
            check("angle", (th, kk))
            angles.append(f"{i:<4} {j:<4} {k:<4} {th:8.2f} {kk:9.5f}")
    for j in centres():  # fallback of each centre: carbon outer atoms
        th, kk = round(theta0(j), 2), round(angle_constant("C3", j, "C3"), 5)
        angles.append(f"{'*':<4} {j:<4} {'*':<4} {th:8.2f} {kk:9.5f}")
    write(folder, "MINANG.TAB", angles)

    torsions = []
    cs = centres()
    for a in range(len(cs)):
        for b in range(a, len(cs)):
            n, v = torsion(cs[a], cs[b])
            v = round(v, 4)
            check("torsion", (n, v))
            torsions.append(f"{'*':<4} {cs[a]:<4} {cs[b]:<4} {'*':<4} {v:8.4f} {n:3d}")
    write(folder, "MINTOR.TAB", torsions)

    oops = []
    for c in TRIGONAL:
        k = round(oop_constant(c), 2)
        check("oop", k)
        oops.append(f"{c:<4} {k:8.2f}")
    write(folder, "MINOOP.TAB", oops)

    radii = []
    for t in NAMES:
        r = round(elem(t)[2] / 2.0, 4)
        check("radius", r)
        radii.append(f"{t:<4} {r:8.4f}")
    write(folder, "MINVDWR.TAB", radii)

    depths = []
    for a, b in pairs():
        e = round(math.sqrt(elem(a)[3] * elem(b)[3]), 4)
        check("eps", e)
        depths.append(f"{a:<4} {b:<4} {e:8.4f}")
    write(folder, "MINVDWE.TAB", depths)


if __name__ == "__main__":
    main()
