#!/usr/bin/python3
"""Makes the public library for pchost batch: amide couplings of a few dozen carboxylic
acids with a few dozen amines (each pair once, by the toolkit's reaction), then the
drug-like set of examples/DRUGLIKE.sdf, written as one SMILES file with names.

    /usr/bin/python3 bench/make_library.py [OUT.smi]   (default: bench/library/amides.smi)
    /usr/bin/python3 bench/make_library.py --repeat 10 OUT.smi   (the library ten times,
                                                                  for the memory figure)

The file is committed; running the script again gives it byte for byte.
"""
import os
import sys

from rdkit import Chem, RDLogger
from rdkit.Chem import AllChem

RDLogger.DisableLog("rdApp.*")

ACIDS = [
    ("acetic", "CC(=O)O"), ("propionic", "CCC(=O)O"), ("butyric", "CCCC(=O)O"),
    ("isobutyric", "CC(C)C(=O)O"), ("pivalic", "CC(C)(C)C(=O)O"), ("valeric", "CCCCC(=O)O"),
    ("cyclopropanecarboxylic", "OC(=O)C1CC1"), ("cyclohexanecarboxylic", "OC(=O)C1CCCCC1"),
    ("benzoic", "OC(=O)c1ccccc1"), ("toluic", "Cc1ccc(C(=O)O)cc1"),
    ("anisic", "COc1ccc(C(=O)O)cc1"), ("chlorobenzoic", "OC(=O)c1ccc(Cl)cc1"),
    ("fluorobenzoic", "OC(=O)c1ccc(F)cc1"), ("nicotinic", "OC(=O)c1cccnc1"),
    ("isonicotinic", "OC(=O)c1ccncc1"), ("phenylacetic", "OC(=O)Cc1ccccc1"),
    ("hydrocinnamic", "OC(=O)CCc1ccccc1"), ("furoic", "OC(=O)c1ccco1"),
    ("thiophenecarboxylic", "OC(=O)c1cccs1"), ("methoxyacetic", "COCC(=O)O"),
    ("lactic", "CC(O)C(=O)O"), ("glycolic", "OCC(=O)O"), ("levulinic", "CC(=O)CCC(=O)O"),
    ("trifluoroacetic", "OC(=O)C(F)(F)F"), ("bromobenzoic", "OC(=O)c1ccc(Br)cc1"),
    ("naphthoic", "OC(=O)c1ccc2ccccc2c1"), ("picolinic", "OC(=O)c1ccccn1"),
    ("cyanoacetic", "N#CCC(=O)O"), ("mesitoic", "Cc1cc(C)c(C(=O)O)c(C)c1"),
    ("methylthioacetic", "CSCC(=O)O"), ("acetylglycine", "CC(=O)NCC(=O)O"),
    ("hydroxybenzoic", "OC(=O)c1ccc(O)cc1"), ("pyrazinecarboxylic", "OC(=O)c1cnccn1"),
    ("cyclopentanecarboxylic", "OC(=O)C1CCCC1"),
]

AMINES = [
    ("methylamine", "CN"), ("ethylamine", "CCN"), ("propylamine", "CCCN"),
    ("isopropylamine", "CC(C)N"), ("butylamine", "CCCCN"), ("tertbutylamine", "CC(C)(C)N"),
    ("cyclopropylamine", "NC1CC1"), ("cyclohexylamine", "NC1CCCCC1"),
    ("benzylamine", "NCc1ccccc1"), ("aniline", "Nc1ccccc1"), ("toluidine", "Cc1ccc(N)cc1"),
    ("anisidine", "COc1ccc(N)cc1"), ("chloroaniline", "Nc1ccc(Cl)cc1"),
    ("dimethylamine", "CNC"), ("diethylamine", "CCNCC"), ("pyrrolidine", "C1CCNC1"),
    ("piperidine", "C1CCNCC1"), ("morpholine", "C1COCCN1"),
    ("methylpiperazine", "CN1CCNCC1"), ("phenethylamine", "NCCc1ccccc1"),
    ("ethanolamine", "NCCO"), ("methoxyethylamine", "COCCN"),
    ("aminopyridine", "Nc1ccccn1"), ("furfurylamine", "NCc1ccco1"),
    ("thiomorpholine", "C1CSCCN1"), ("glycinamide", "NCC(N)=O"),
    ("fluoroaniline", "Nc1ccc(F)cc1"), ("aminothiazole", "Nc1nccs1"),
    ("azetidine", "C1CNC1"), ("cyclopentylamine", "NC1CCCC1"),
]

COUPLE = AllChem.ReactionFromSmarts("[C:1](=[O:2])[OX2H1].[N;!H0;!$(NC=O);!$(N#*):3]>>[C:1](=[O:2])[N:3]")


def amides():
    out = []
    for an, a in ACIDS:
        acid = Chem.MolFromSmiles(a)
        for mn, m in AMINES:
            amine = Chem.MolFromSmiles(m)
            products = COUPLE.RunReactants((acid, amine))
            seen = set()
            for p in products:
                mol = p[0]
                try:
                    Chem.SanitizeMol(mol)
                except Exception:
                    continue
                seen.add(Chem.MolToSmiles(mol))
            # One product per pair: the first in canonical order (an amine with two N-H
            # sites, such as glycinamide, couples at its amine by the pattern).
            for s in sorted(seen)[:1]:
                out.append((s, "%s_%s" % (an, mn)))
    return out


def druglike(root):
    path = os.path.join(root, "examples", "DRUGLIKE.sdf")
    out = []
    for k, mol in enumerate(Chem.SDMolSupplier(path, removeHs=True)):
        if mol is None:
            continue
        name = mol.GetProp("_Name") if mol.HasProp("_Name") else "drug%d" % (k + 1)
        out.append((Chem.MolToSmiles(mol), name.replace(" ", "_")))
    return out


def main():
    args = sys.argv[1:]
    repeat = 1
    if args[:1] == ["--repeat"]:
        repeat = int(args[1])
        args = args[2:]
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = args[0] if args else os.path.join(root, "bench", "library", "amides.smi")
    lib = amides() + druglike(root)
    with open(out, "w") as f:
        if repeat == 1:
            f.write("# %d molecules: amide couplings of %d acids with %d amines, then the\n"
                    "# drug-like set of examples/DRUGLIKE.sdf (bench/make_library.py)\n"
                    % (len(lib), len(ACIDS), len(AMINES)))
        for r in range(repeat):
            for s, n in lib:
                f.write("%s %s\n" % (s, n if repeat == 1 else "%s_%d" % (n, r + 1)))
    print("%d molecules written to %s" % (len(lib) * repeat, out))


if __name__ == "__main__":
    main()
