#!/usr/bin/python3
"""The chemistry toolkit, run as a user's other programs run it, for the import and export
tests. One command a run:

  isomeric FILE            one line a record of FILE (.sdf, .mol2, .pdb by the name): its
                           canonical isomeric SMILES without hydrogens, or UNREADABLE
                           (a PDB's double bonds take their geometry from its coordinates)
  canon SMILES...          the canonical isomeric SMILES of each string, one a line
  layout2d OUT SMILES...   an SDF of 2D drawings made by the toolkit's 2D layout (wedge
                           bonds for the stereo centres), one record per string
  mmff FILE                the MMFF94 minimum from the coordinates of the SDF's first
                           record: one line "ATOM1 ATOM2 LENGTH" a bond, atoms from 1

Run with Debian's /usr/bin/python3 (python3-rdkit).
"""
import sys

from rdkit import Chem
from rdkit import RDLogger
from rdkit.Chem import AllChem, rdForceFieldHelpers
from rdkit.ForceField import rdForceField  # noqa: F401 (registers the force-field classes)

RDLogger.DisableLog("rdApp.*")


def plain(m):
    """Canonical isomeric SMILES without hydrogens. A double bond whose end has nothing but
    hydrogen beyond it (an imine =N-H) keeps no configuration: a chemist names none."""
    m = Chem.Mol(m)
    for b in m.GetBonds():
        if b.GetBondType() == Chem.BondType.DOUBLE and b.GetStereo() != Chem.BondStereo.STEREONONE:
            ends = (b.GetBeginAtom(), b.GetEndAtom())
            for a, other in (ends, ends[::-1]):
                if all(n.GetAtomicNum() == 1 for n in a.GetNeighbors() if n.GetIdx() != other.GetIdx()):
                    b.SetStereo(Chem.BondStereo.STEREONONE)
    return Chem.MolToSmiles(Chem.RemoveHs(m, sanitize=False))


def records(path):
    if path.endswith(".sdf"):
        return list(Chem.SDMolSupplier(path, removeHs=False))
    if path.endswith(".pdb"):
        # The PDB reader takes no double-bond geometry from the coordinates by itself.
        m = Chem.MolFromPDBFile(path, removeHs=False)
        if m is not None:
            Chem.AssignStereochemistryFrom3D(m)
        return [m]
    text = open(path).read()
    return [Chem.MolFromMol2Block("@<TRIPOS>MOLECULE" + t, removeHs=False)
            for t in text.split("@<TRIPOS>MOLECULE")[1:]]


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "isomeric":
        for m in records(args[0]):
            print(plain(m) if m is not None else "UNREADABLE")
    elif cmd == "canon":
        for s in args:
            print(Chem.MolToSmiles(Chem.MolFromSmiles(s)))
    elif cmd == "layout2d":
        w = Chem.SDWriter(args[0])
        for s in args[1:]:
            m = Chem.MolFromSmiles(s)
            AllChem.Compute2DCoords(m)
            w.write(m)
        w.close()
    elif cmd == "mmff":
        m = next(iter(Chem.SDMolSupplier(args[0], removeHs=False)))
        ff = rdForceFieldHelpers.MMFFGetMoleculeForceField(
            m, rdForceFieldHelpers.MMFFGetMoleculeProperties(m))
        ff.Minimize(maxIts=100000)
        p = ff.Positions()
        for b in m.GetBonds():
            i, j = b.GetBeginAtomIdx(), b.GetEndAtomIdx()
            d = sum((p[3 * i + k] - p[3 * j + k]) ** 2 for k in range(3)) ** 0.5
            print("%d %d %.4f" % (i + 1, j + 1, d))


if __name__ == "__main__":
    main()
