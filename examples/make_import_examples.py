#!/usr/bin/python3
"""Writes the sample files of standard formats for `pchost import` (this folder).

  IMATINIB.sdf, IMATINIB.mol2  a drug-like molecule: benzene, pyridine and pyrimidine
                               rings, an amide, a piperazine; hydrogens included
  PEPTIDE.pdb                  the tripeptide Ala-Gly-Ser with hydrogens
  PARACET.smi                  paracetamol as a SMILES line

Coordinates come from the chemistry toolkit's embedding with a fixed seed, relaxed by
its force field, so the files are the same every time. Needs Debian's python3-rdkit
(run it with /usr/bin/python3); writes next to itself.
"""
import os

from rdkit import Chem
from rdkit.Chem import AllChem

HERE = os.path.dirname(os.path.abspath(__file__))
SEED = 20240


def embedded(mol, name):
    mol = Chem.AddHs(mol, addCoords=True, addResidueInfo=True)
    params = AllChem.ETKDGv3()
    params.randomSeed = SEED
    if AllChem.EmbedMolecule(mol, params) != 0:
        raise SystemExit("no coordinates for " + name)
    AllChem.MMFFOptimizeMolecule(mol, maxIters=2000)
    mol.SetProp("_Name", name)
    return mol


def mol2_block(mol):
    """A Tripos MOL2 block: SYBYL atom types from the toolkit's perception."""
    ring = mol.GetRingInfo()

    def sybyl(a):
        sym = a.GetSymbol()
        hyb = a.GetHybridization()
        if sym == "H":
            return "H"
        if sym == "C":
            if a.GetIsAromatic():
                return "C.ar"
            return {Chem.HybridizationType.SP: "C.1", Chem.HybridizationType.SP2: "C.2"}.get(hyb, "C.3")
        if sym == "N":
            if a.GetIsAromatic():
                return "N.ar"
            amide = any(n.GetSymbol() == "C" and any(
                b.GetBondType() == Chem.BondType.DOUBLE and b.GetOtherAtom(n).GetSymbol() == "O"
                for b in n.GetBonds()) for n in a.GetNeighbors())
            if amide:
                return "N.am"
            if hyb == Chem.HybridizationType.SP:
                return "N.1"
            if hyb == Chem.HybridizationType.SP2:
                return "N.pl3" if a.GetDegree() == 3 else "N.2"
            return "N.4" if a.GetFormalCharge() == 1 else "N.3"
        if sym == "O":
            return "O.2" if a.GetDegree() == 1 else "O.3"
        return sym

    def bond_type(b):
        a1, a2 = b.GetBeginAtom(), b.GetEndAtom()
        if b.GetIsAromatic():
            return "ar"
        if b.GetBondType() == Chem.BondType.DOUBLE:
            return "2"
        if b.GetBondType() == Chem.BondType.TRIPLE:
            return "3"
        if sybyl(a1) == "N.am" and a2.GetSymbol() == "C" or sybyl(a2) == "N.am" and a1.GetSymbol() == "C":
            for n, c in ((a1, a2), (a2, a1)):
                if n.GetSymbol() == "N" and any(
                        x.GetBondType() == Chem.BondType.DOUBLE and x.GetOtherAtom(c).GetSymbol() == "O"
                        for x in c.GetBonds()):
                    return "am"
        return "1"

    conf = mol.GetConformer()
    lines = ["@<TRIPOS>MOLECULE", mol.GetProp("_Name"),
             "%5d %5d %5d %5d %5d" % (mol.GetNumAtoms(), mol.GetNumBonds(), 1, 0, 0),
             "SMALL", "NO_CHARGES", "", "@<TRIPOS>ATOM"]
    counts = {}
    for a in mol.GetAtoms():
        sym = a.GetSymbol()
        counts[sym] = counts.get(sym, 0) + 1
        p = conf.GetAtomPosition(a.GetIdx())
        lines.append("%7d %-6s %10.4f %10.4f %10.4f %-6s %3d %-6s %8.4f" % (
            a.GetIdx() + 1, sym + str(counts[sym]), p.x, p.y, p.z, sybyl(a), 1, "UNL1", 0.0))
    lines.append("@<TRIPOS>BOND")
    for b in mol.GetBonds():
        lines.append("%6d %5d %5d %s" % (b.GetIdx() + 1, b.GetBeginAtomIdx() + 1,
                                         b.GetEndAtomIdx() + 1, bond_type(b)))
    del ring
    return "\n".join(lines) + "\n"


def write(name, text):
    with open(os.path.join(HERE, name), "w", newline="\n") as f:
        f.write(text)


def main():
    imatinib = embedded(Chem.MolFromSmiles(
        "Cc1ccc(NC(=O)c2ccc(CN3CCN(C)CC3)cc2)cc1Nc1nccc(-c2cccnc2)n1"), "IMATINIB")
    block = Chem.MolToMolBlock(imatinib, kekulize=False)
    write("IMATINIB.sdf", block + "$$$$\n")
    write("IMATINIB.mol2", mol2_block(imatinib))

    peptide = embedded(Chem.MolFromSequence("AGS"), "PEPTIDE")
    write("PEPTIDE.pdb", Chem.MolToPDBBlock(peptide))

    write("PARACET.smi", "CC(=O)Nc1ccc(O)cc1 PARACETAMOL\n")


if __name__ == "__main__":
    main()
