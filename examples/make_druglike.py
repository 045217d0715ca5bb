#!/usr/bin/python3
"""Writes examples/DRUGLIKE.sdf: a public set of drug-like molecules, each given 3D
coordinates with explicit hydrogens by the toolkit's ETKDG embedding from a fixed seed, so
the file is the same every time it is made.

    /usr/bin/python3 examples/make_druglike.py [OUT.sdf]

The molecules are well-known drugs and small molecules, chosen to cover the groups a
chemist meets: ring carbonyls (xanthines, uracils, pyridones, quinolones, coumarins, a
thione), five- and six-membered heteroaromatics, nitriles, nitro groups, sulfonamides,
sulfones, acids, esters, amides, ureas, carbamates, amidines, guanidines, small rings
(epoxides, cyclopropanes), steroids, sugars and macrocycles. bench/physics_check.py runs
every one through import, set-up and minimisation and compares the minimum with the
toolkit's MMFF94 minimum from the same start.
"""
import os
import sys

from rdkit import Chem
from rdkit.Chem import AllChem

SEED = 20240

# (name, SMILES, the groups it stands for)
MOLECULES = [
    ("CAFFEINE", "Cn1cnc2c1c(=O)n(C)c(=O)n2C", "xanthine"),
    ("THEOPHYL", "Cn1c(=O)c2[nH]cnc2n(C)c1=O", "xanthine"),
    ("URACIL", "O=c1cc[nH]c(=O)[nH]1", "uracil"),
    ("FLUOROUR", "O=c1[nH]cc(F)c(=O)[nH]1", "uracil, aryl fluoride"),
    ("CYTOSINE", "Nc1cc[nH]c(=O)n1", "pyrimidinone, amidine-like"),
    ("PTU", "CCCc1cc(=O)[nH]c(=S)[nH]1", "thiouracil: ring C=S"),
    ("ACYCLOV", "Nc1nc2c(ncn2COCCO)c(=O)[nH]1", "guanine, ether, alcohol"),
    ("PYRIDONE", "O=c1cccc[nH]1", "2-pyridone"),
    ("NALIDIX", "CCn1cc(C(=O)O)c(=O)c2ccc(C)nc21", "quinolone, carboxylic acid"),
    ("CIPROFLX", "OC(=O)c1cn(C2CC2)c2cc(N3CCNCC3)c(F)cc2c1=O",
     "quinolone, cyclopropane, piperazine"),
    ("COUMARIN", "O=c1ccc2ccccc2o1", "coumarin"),
    ("WARFARIN", "CC(=O)C[C@@H](c1ccccc1)c1c(O)c2ccccc2oc1=O", "coumarin, ketone"),
    ("INDOLE", "c1ccc2[nH]ccc2c1", "indole"),
    ("TRYPTOPH", "N[C@@H](Cc1c[nH]c2ccccc12)C(=O)O", "indole, amino acid"),
    ("HISTAMIN", "NCCc1c[nH]cn1", "imidazole, amine"),
    ("METRONID", "Cc1ncc([N+](=O)[O-])n1CCO", "imidazole, nitro"),
    ("CELECOX", "Cc1ccc(-c2cc(C(F)(F)F)nn2-c2ccc(S(N)(=O)=O)cc2)cc1",
     "pyrazole, sulfonamide, CF3"),
    ("FLUCONAZ", "OC(Cn1cncn1)(Cn1cncn1)c1ccc(F)cc1F", "1,2,4-triazole"),
    ("PHENTETZ", "c1ccc(-c2nn[nH]n2)cc1", "tetrazole"),
    ("FUROSEM", "NS(=O)(=O)c1cc(C(=O)O)c(NCc2ccco2)cc1Cl", "furan, sulfonamide, acid"),
    ("FURFURAL", "O=Cc1ccco1", "furan, aldehyde"),
    ("ACTHIOPH", "CC(=O)c1cccs1", "thiophene, ketone"),
    ("NICOTINE", "CN1CCC[C@H]1c1cccnc1", "pyridine, pyrrolidine"),
    ("ISONIAZ", "NNC(=O)c1ccncc1", "pyridine, hydrazide"),
    ("TRIMETHO", "COc1cc(Cc2cnc(N)nc2N)cc(OC)c1OC", "pyrimidine, aryl ethers"),
    ("MPYRIMIN", "CN=c1ccn(C)cc1", "ring with an exocyclic C=N"),
    ("AZOBENZ", "c1ccc(/N=N/c2ccccc2)cc1", "azo: aryl-N single bonds"),
    ("SCHIFF", "C(=Nc1ccccc1)c1ccccc1", "imine: aryl-N single bond"),
    ("AMTHIAZ", "Nc1nccs1", "thiazole, aminoazole"),
    ("METHION", "CSCC[C@H](N)C(=O)O", "sulfide, amino acid"),
    ("BENZONIT", "N#Cc1ccccc1", "nitrile"),
    ("NITROBEN", "O=[N+]([O-])c1ccccc1", "nitro"),
    ("NIFEDIP", "COC(=O)C1=C(C)NC(C)=C(C(=O)OC)C1c1ccccc1[N+](=O)[O-]",
     "dihydropyridine, ester, nitro"),
    ("SULFAMET", "Cc1cc(NS(=O)(=O)c2ccc(N)cc2)no1", "sulfonamide, isoxazole"),
    ("DAPSONE", "Nc1ccc(S(=O)(=O)c2ccc(N)cc2)cc1", "sulfone, aniline"),
    ("DMSO2", "CS(C)(=O)=O", "sulfone"),
    ("IBUPROF", "CC(C)Cc1ccc([C@@H](C)C(=O)O)cc1", "carboxylic acid"),
    ("ASPIRIN", "CC(=O)Oc1ccccc1C(=O)O", "ester, acid"),
    ("ETACETAT", "CCOC(C)=O", "ester"),
    ("PARACET", "CC(=O)Nc1ccc(O)cc1", "amide, phenol"),
    ("LIDOCAIN", "CCN(CC)CC(=O)Nc1c(C)cccc1C", "amide, tertiary amine"),
    ("UREA", "NC(N)=O", "urea"),
    ("PHENYTOI", "O=C1NC(=O)C(c2ccccc2)(c2ccccc2)N1", "hydantoin: cyclic urea, imide"),
    ("CARBARYL", "CNC(=O)Oc1cccc2ccccc12", "carbamate, naphthalene"),
    ("BENZAMID", "NC(=N)c1ccccc1", "amidine"),
    ("METFORM", "CN(C)C(=N)NC(=N)N", "guanidine"),
    ("DIAZEPAM", "CN1C(=O)CN=C(c2ccccc2)c2cc(Cl)ccc21", "imine, lactam, aryl chloride"),
    ("PROPRANO", "CC(C)NC[C@H](O)COc1cccc2ccccc12", "amine, alcohol, aryl ether"),
    ("PROPOXID", "C[C@@H]1CO1", "epoxide"),
    ("STYROXID", "c1ccc([C@H]2CO2)cc1", "epoxide"),
    ("CYCPROPA", "NC1CC1", "cyclopropane"),
    ("TESTOST", "C[C@]12CC[C@H]3[C@@H](CCC4=CC(=O)CC[C@@]43C)[C@@H]1CC[C@@H]2O",
     "steroid, enone"),
    ("CHOLEST", "CC(C)CCC[C@@H](C)[C@H]1CC[C@H]2[C@@H]3CC=C4C[C@@H](O)CC[C@]4(C)[C@H]3CC[C@]12C",
     "steroid"),
    ("GLUCOSE", "OC[C@H]1O[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O", "sugar"),
    ("SUCROSE", "OC[C@H]1O[C@@](CO)(O[C@H]2O[C@H](CO)[C@@H](O)[C@H](O)[C@H]2O)[C@@H](O)[C@@H]1O",
     "sugars, furanose"),
    ("CDODECAN", "C1CCCCCCCCCCC1", "macrocycle"),
    ("CROWN6", "C1COCCOCCOCCOCCOCCO1", "macrocyclic ether"),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "DRUGLIKE.sdf")
    w = Chem.SDWriter(out)
    for name, smiles, _groups in MOLECULES:
        m = Chem.AddHs(Chem.MolFromSmiles(smiles))
        params = AllChem.ETKDGv3()
        params.randomSeed = SEED
        params.numThreads = 1
        if AllChem.EmbedMolecule(m, params) < 0:
            raise SystemExit("make_druglike: no 3D coordinates for " + name)
        m.SetProp("_Name", name)
        w.write(m)
    w.close()
    print("wrote %d molecules to %s" % (len(MOLECULES), out))


if __name__ == "__main__":
    main()
