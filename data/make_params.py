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

Mended values. The generic rule misses on some groups that drug-like molecules carry, as
bench/physics_check.py shows on examples/DRUGLIKE.sdf against MMFF94 (T. A. Halgren,
J. Comput. Chem. 17 (1996) 490-519 and 553-586, the second paper on its geometries, as the
chemistry toolkit implements it). Where a bond class (type pair) or angle class (type
triple) misses and the class stands for one chemistry, its r0 or theta0 is MMFF94's mean
value of the class at the minima of that set, with the force constant the rule gives for
it; BOND_MENDS and ANGLE_MENDS below list each with its reason. Classes that stand for
several chemistries keep the rule's value (or a middle one) and are named there.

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

# Bond classes whose rule length misses MMFF94 (see the docstring): r0 in Angstrom, reason.
BOND_MENDS = {
    ("CAR", "O2"): (1.227, "the exocyclic C=O of ring carbonyls (xanthines, uracils, "
                   "pyridones, quinolones, coumarins), which the toolkit perceives as aromatic "
                   "ring atoms; an O2 has one neighbour, so the pair is never an aryl C-O "
                   "single bond (aryl ethers and phenols are O3), and the rule's aromatic "
                   "single-bond length 1.34 gave C=O bonds of 1.35"),
    ("CAR", "S2"): (1.662, "the exocyclic C=S of ring thiones (thiouracils), as for CAR O2; "
                   "the rule's sp2 sulfur radius gives C=S far too short"),
    ("NPL", "O2"): (1.237, "the N-O bonds of nitro groups (an O2 on a planar N)"),
    ("O2", "S3"): (1.448, "the S=O bonds of sulfones and sulfonamides"),
    ("NPL", "S3"): (1.667, "the S-N bond of sulfonamides with an N-aryl or N-acyl nitrogen"),
    ("N3", "S3"): (1.684, "the S-N bond of primary sulfonamides, S(=O)2-NH2"),
    ("C2", "NPL"): (1.371, "the conjugated C-N bond of amidines, guanidines and enamines, "
                   "shorter than the rule's single bond"),
    ("CAR", "NPL"): (1.384, "C-N bonds of pyrrole-type ring nitrogens and of anilines"),
    ("NAR", "NPL"): (1.347, "N-N bonds of pyrazoles, triazoles and tetrazoles"),
    ("CAR", "NAM"): (1.419, "the N-aryl bond of anilides"),
    ("C2", "O3"): (1.357, "the C-O single bond of acids, esters and carbamates, shortened by "
                  "conjugation with the C=O"),
    ("CAR", "CL"): (1.723, "aryl chlorides"),
    ("C3", "F"): (1.360, "C-F bonds of CF3 groups"),
    ("H", "N3"): (1.021, "N-H bonds of amines; the rule's hydrogen radius makes every N-H "
                 "0.02 to 0.03 A too long"),
    ("H", "NAM"): (1.011, "N-H bonds of amides, as for H N3"),
    ("H", "NPL"): (1.013, "N-H bonds of planar and pyrrole-type nitrogens, as for H N3"),
    ("N2", "N2"): (1.251, "the N=N double bond of azo compounds: two N2 atoms are joined by "
                   "a double bond (azines, the other case, are rare), not the single bond "
                   "the rule took"),
    ("CAR", "S3"): (1.750, "between thiophene's ring C-S (1.72) and the aryl C-S of sulfones "
                    "and sulfonamides (1.77), which have the same types; the rule's 1.80 is "
                    "longer than both"),
    ("C3", "S3"): (1.790, "between dialkyl sulfides (1.81) and sulfones (1.78), which have the "
                   "same types"),
}
# Left at the rule's value, each standing for a double and a single bond:
#   C2 C2   the C=C double bond and the conjugated single bond between a carbonyl carbon
#           and an alkene carbon (enones, acrylates): 1.34 against 1.47; the double bond's
#           length is kept.
#   CAR N2  the exocyclic C=N of a ring imine (1.29) and the aryl-N single bond of azo
#           compounds and anils (1.42), the commoner; the single bond's length is kept.

# Angle classes (outer, centre, outer) whose rule angle misses MMFF94: theta0, reason.
ANGLE_MENDS = {
    ("O2", "S3", "O2"): (121.3, "sulfonyl O=S=O: a sulfone sulfur is tetrahedral-like, not "
                         "the rule's 92 degree sulfide"),
    ("CAR", "S3", "O2"): (107.9, "sulfonyl C-S=O"),
    ("C3", "S3", "O2"): (107.8, "sulfonyl C-S=O; the four angles of a sulfonyl sulfur are "
                         "mended together, or the rule's 92 degrees on one squeezes the others"),
    ("N3", "S3", "O2"): (106.7, "N-S=O of primary sulfonamides"),
    ("NPL", "S3", "O2"): (107.6, "N-S=O of N-substituted sulfonamides"),
    ("CAR", "S3", "N3"): (102.7, "C-S-N of primary sulfonamides"),
    ("CAR", "S3", "NPL"): (103.7, "C-S-N of N-substituted sulfonamides"),
    ("C3", "S3", "C3"): (101.0, "between dialkyl sulfides (99) and sulfones (103): one "
                         "value serves both"),
    ("O2", "NPL", "O2"): (125.5, "O-N-O of nitro groups"),
    ("CAR", "NPL", "O2"): (117.3, "C-N-O of aryl nitro groups"),
    ("C3", "C2", "O2"): (123.2, "C-C=O of acids, esters, ketones: the three angles of a "
                         "carbonyl carbon are not the rule's 120 each"),
    ("CAR", "C2", "O2"): (124.7, "C-C=O of aryl ketones, acids and esters"),
    ("NAM", "C2", "O2"): (124.4, "N-C=O of amides and ureas"),
    ("C3", "C2", "O3"): (111.2, "C-C-O of acids and esters"),
    ("CAR", "C2", "O3"): (114.0, "C-C-O of aryl acids and esters"),
    ("C2", "C2", "O3"): (110.0, "C-C-O of acrylate esters"),
    ("NAM", "C2", "O3"): (109.0, "N-C-O of carbamates"),
    ("C3", "C2", "NAM"): (112.7, "C-C-N of amides"),
    ("CAR", "C2", "NAM"): (116.6, "C-C-N of aryl amides"),
    ("NAM", "C2", "NAM"): (111.0, "N-C-N of ureas"),
    ("NPL", "C2", "NPL"): (113.7, "N-C-N of amidines and guanidines"),
    ("C3", "C2", "CAR"): (116.6, "C-C-C of aryl ketones"),
    ("CAR", "C2", "H"): (114.4, "C-C-H of aryl aldehydes"),
    ("C3", "O3", "CAR"): (115.7, "C-O-C of aryl alkyl ethers, wider than the rule's 104.5"),
    ("C2", "O3", "H"): (103.9, "C-O-H of carboxylic acids"),
    ("H", "NAM", "H"): (114.2, "H-N-H of primary amides and ureas"),
    ("C2", "NAM", "H"): (117.6, "C-N-H of amides"),
}
# Left at the rule's value: angles fixed by their ring (the ring O of furans and coumarins,
# CAR O3 CAR; the ring S of thiophenes against the diaryl sulfones, CAR S3 CAR), and the
# atoms of three-membered rings, whose H-C-H (114 in cyclopropane) and exocyclic angles
# differ from the open chain's with the same types.

# The set-up's defaults: no record may repeat them (see the docstring).
DEFAULTS = {"bond": (1.09, 300.0), "angle": (120.0, 0.03), "torsion": (3, 0.2),
            "oop": 600.0, "radius": 1.1, "eps": 0.2}


def elem(t):
    return ELEMENTS[INFO[t][0]]


def order(a, b):
    return ORDERS.get((a, b), 1)


def bond_length(a, b):
    """The mended length of BOND_MENDS, else the rule's."""
    key = (a, b) if (a, b) in BOND_MENDS else (b, a)
    return BOND_MENDS[key][0] if key in BOND_MENDS else rule_length(a, b)


def rule_length(a, b):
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


def angle_mend(i, j, k):
    """theta0 of ANGLE_MENDS for the triple, in either order of the outer atoms, or None."""
    for key in ((i, j, k), (k, j, i)):
        if key in ANGLE_MENDS:
            return ANGLE_MENDS[key][0]
    return None


def angle_value(i, j, k):
    m = angle_mend(i, j, k)
    return theta0(j) if m is None else m


def angle_constant(i, j, k):
    """K = 664.12 Zi Zk / rik^5 [3 rij rjk (1 - cos^2 theta0) - rik^2 cos theta0] per rad^2,
    then per deg^2."""
    rij, rjk = bond_length(i, j), bond_length(j, k)
    c = math.cos(math.radians(angle_value(i, j, k)))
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
    for (a, b) in BOND_MENDS:
        if a not in INFO or b not in INFO:
            raise SystemExit(f"make_params: BOND_MENDS names an unknown type: {a} {b}")
    for (i, j, k) in ANGLE_MENDS:
        if not {i, j, k} <= set(INFO):
            raise SystemExit(f"make_params: ANGLE_MENDS names an unknown type: {i} {j} {k}")

    bonds = []
    for a, b in pairs():
        r0, k = round(bond_length(a, b), 4), round(bond_constant(a, b), 1)
        check("bond", (r0, k))
        bonds.append(f"{a:<4} {b:<4} {r0:8.4f} {k:8.1f}")
    write(folder, "MINBND.TAB", bonds)

    angles = []
    for j in centres():
        for i, k in pairs():
            th, kk = round(angle_value(i, j, k), 2), round(angle_constant(i, j, k), 5)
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
