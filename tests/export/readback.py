#!/usr/bin/python3
"""Reads an SDF with the chemistry toolkit, as a user's other programs would, and prints
what it finds, one item a line:

  MOLECULE <name>|<atoms>|<bonds>
  ATOM <n> <symbol> <x> <y> <z> <formal charge>
  BOND <atom1> <atom2> <order: 1, 2, 3, or 4 for aromatic>
  UNREADABLE <record>

Run with Debian's /usr/bin/python3 (python3-rdkit).
"""
import sys

from rdkit import Chem
from rdkit import RDLogger

RDLogger.DisableLog("rdApp.*")
ORDERS = {Chem.BondType.SINGLE: 1, Chem.BondType.DOUBLE: 2, Chem.BondType.TRIPLE: 3,
          Chem.BondType.AROMATIC: 4}

for k, m in enumerate(Chem.SDMolSupplier(sys.argv[1], sanitize=True, removeHs=False), 1):
    if m is None:
        print("UNREADABLE %d" % k)
        continue
    print("MOLECULE %s|%d|%d" % (m.GetProp("_Name"), m.GetNumAtoms(), m.GetNumBonds()))
    c = m.GetConformer()
    for a in m.GetAtoms():
        p = c.GetAtomPosition(a.GetIdx())
        print("ATOM %d %s %.6f %.6f %.6f %d" % (a.GetIdx() + 1, a.GetSymbol(), p.x, p.y, p.z,
                                                a.GetFormalCharge()))
    for b in m.GetBonds():
        print("BOND %d %d %d" % (b.GetBeginAtomIdx() + 1, b.GetEndAtomIdx() + 1,
                                 ORDERS.get(b.GetBondType(), 0)))
