// Writing plain records as SDF, MOL2, PDB or XYZ.
//
// The molecule is rebuilt exactly as given: every atom with its element and no implicit
// hydrogens, every bond with its order (aromatic bonds as aromatic, written as order 4),
// coordinates to the four decimals of the molfile. The workspace keeps no charges, so a
// formal charge is given where the valence of a non-aromatic atom implies one (an
// ammonium nitrogen +1, a carboxylate oxygen -1), which keeps the file readable. The
// workspace keeps no stereo marks either: tetrahedral centres and double bonds take
// theirs from the 3D coordinates (the toolkit's assignment from 3D), so a reader sees the
// configuration the coordinates have rather than "either".
//
// SDF and PDB are written by the toolkit; MOL2, which it does not write, here, with Tripos
// atom types worked out from the element and the bonds. Atom names of PDB and MOL2 are the
// element and its count in the molecule ("C12", "H3"), unique within a molecule.
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/MonomerInfo.h>
#include <GraphMol/RWMol.h>
#include <RDGeneral/RDLog.h>

#include "pchost/chem/chem.h"
#include "pchost/chem/toolkit.h"

namespace chem {
namespace {

// The formal charge that the bonds of a non-aromatic atom imply: the valence it has
// against the one its element takes neutral. 0 where that is not plain.
int implied_charge(int element, int valence, bool aromatic)
{
    if (aromatic)
        return 0;
    switch (element) {
    case 7: return valence == 4 ? 1 : valence == 2 ? -1 : 0;           // N
    case 15: return valence == 4 ? 1 : 0;                              // P
    case 8: return valence == 1 ? -1 : valence == 3 ? 1 : 0;           // O
    case 16: return valence == 1 ? -1 : 0;                             // S
    case 9: case 17: case 35: case 53: return valence == 0 ? -1 : 0;   // halides
    default: return 0;
    }
}

// True when atom a has a neighbour other than `other` that is not a hydrogen.
bool heavy_beyond(const RDKit::ROMol& m, const RDKit::Atom* a, const RDKit::Atom* other)
{
    for (const RDKit::Atom* n : m.atomNeighbors(a))
        if (n != other && n->getAtomicNum() != 1)
            return true;
    return false;
}

}  // namespace

std::unique_ptr<RDKit::RWMol> build(const Molecule& in)
{
    auto m = std::make_unique<RDKit::RWMol>();
    std::vector<int> valence(in.atoms.size(), 0);
    std::vector<bool> aromatic(in.atoms.size(), false);
    for (const Bond& b : in.bonds) {
        int v = b.order == kAromatic ? 0 : b.order;
        for (int a : {b.atom1, b.atom2}) {
            valence[size_t(a)] += v;
            if (b.order == kAromatic)
                aromatic[size_t(a)] = true;
        }
    }
    for (size_t k = 0; k < in.atoms.size(); ++k) {
        RDKit::Atom a(in.atoms[k].element);
        a.setNoImplicit(true);
        a.setIsAromatic(aromatic[k]);
        a.setFormalCharge(implied_charge(in.atoms[k].element, valence[k], aromatic[k]));
        m->addAtom(&a, true, false);
    }
    for (const Bond& b : in.bonds) {
        RDKit::Bond::BondType t = b.order == 2   ? RDKit::Bond::DOUBLE
                                  : b.order == 3 ? RDKit::Bond::TRIPLE
                                  : b.order == kAromatic ? RDKit::Bond::AROMATIC
                                                         : RDKit::Bond::SINGLE;
        unsigned n = m->addBond(unsigned(b.atom1), unsigned(b.atom2), t);
        if (t == RDKit::Bond::AROMATIC)
            m->getBondWithIdx(n - 1)->setIsAromatic(true);
    }
    auto* conf = new RDKit::Conformer(unsigned(in.atoms.size()));
    for (size_t k = 0; k < in.atoms.size(); ++k)
        conf->setAtomPos(unsigned(k),
                         RDGeom::Point3D(in.atoms[k].x, in.atoms[k].y, in.atoms[k].z));
    conf->set3D(true);
    m->addConformer(conf, true);
    m->updatePropertyCache(false);
    m->setProp("_Name", in.name);
    // Stereo from the coordinates. A molecule the toolkit cannot perceive (odd valences
    // the workspace allows) is written without stereo marks rather than refused.
    try {
        RDKit::MolOps::findSSSR(*m);
        RDKit::MolOps::assignStereochemistryFrom3D(*m);
        // A double bond whose end carries nothing but hydrogen besides the other end (an
        // imine =N-H) has a geometry but no configuration a chemist names: marked "either".
        for (RDKit::Bond* b : m->bonds())
            if (b->getBondType() == RDKit::Bond::DOUBLE &&
                b->getStereo() > RDKit::Bond::STEREOANY &&
                (!heavy_beyond(*m, b->getBeginAtom(), b->getEndAtom()) ||
                 !heavy_beyond(*m, b->getEndAtom(), b->getBeginAtom()))) {
                b->getStereoAtoms().clear();
                b->setStereo(RDKit::Bond::STEREOANY);
            }
    } catch (const std::exception&) {
        for (RDKit::Atom* a : m->atoms())
            a->setChiralTag(RDKit::Atom::CHI_UNSPECIFIED);
        for (RDKit::Bond* b : m->bonds())
            b->setStereo(RDKit::Bond::STEREONONE);
    }
    return m;
}

namespace {

// Atom names unique within a molecule: the element symbol and its count ("C12"), kept
// to the four characters of a PDB name by writing a count that does not fit in base 36.
std::vector<std::string> atom_names(const Molecule& in)
{
    std::vector<std::string> names;
    std::vector<int> count(119, 0);
    for (const Atom& a : in.atoms) {
        std::string sym = element_symbol(a.element);
        int k = ++count[size_t(a.element)];
        std::string num = std::to_string(k);
        if (sym.size() + num.size() > 4) {
            const char* digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
            num.clear();
            for (int v = k; v > 0; v /= 36)
                num.insert(num.begin(), digits[v % 36]);
        }
        names.push_back(sym + num);
    }
    return names;
}

// Tripos atom types from the element, the bonds and the implied charge.
struct Neighbourhood {
    int neighbours = 0, doubles = 0, triples = 0, aromatic = 0, amide = 0, oxygens = 0;
    bool next_to_pi = false;  // bonded to an atom with a double or aromatic bond
};

std::vector<Neighbourhood> neighbourhoods(const Molecule& in)
{
    std::vector<Neighbourhood> nb(in.atoms.size());
    std::vector<bool> pi(in.atoms.size(), false);
    for (const Bond& b : in.bonds)
        for (int a : {b.atom1, b.atom2}) {
            Neighbourhood& n = nb[size_t(a)];
            ++n.neighbours;
            n.doubles += b.order == 2;
            n.triples += b.order == 3;
            n.aromatic += b.order == kAromatic;
            n.amide += b.amide;
            int other = a == b.atom1 ? b.atom2 : b.atom1;
            n.oxygens += in.atoms[size_t(other)].element == 8;
            if (b.order == 2 || b.order == kAromatic)
                pi[size_t(a)] = true;
        }
    for (const Bond& b : in.bonds) {
        nb[size_t(b.atom1)].next_to_pi = nb[size_t(b.atom1)].next_to_pi || pi[size_t(b.atom2)];
        nb[size_t(b.atom2)].next_to_pi = nb[size_t(b.atom2)].next_to_pi || pi[size_t(b.atom1)];
    }
    return nb;
}

std::string tripos_type(const Atom& a, const Neighbourhood& n)
{
    switch (a.element) {
    case 6:
        if (n.aromatic)
            return "C.ar";
        if (n.triples || n.doubles >= 2)
            return "C.1";
        return n.doubles ? "C.2" : "C.3";
    case 7:
        if (n.aromatic)
            return "N.ar";
        if (n.amide)
            return "N.am";
        if (n.triples)
            return "N.1";
        if (n.doubles)
            return n.neighbours >= 3 ? "N.pl3" : "N.2";
        if (n.neighbours == 4)
            return "N.4";
        return n.next_to_pi && n.neighbours == 3 ? "N.pl3" : "N.3";
    case 8:
        return n.doubles || (n.neighbours == 1 && n.aromatic) ? "O.2" : "O.3";
    case 16:
        if (n.neighbours == 4 && n.oxygens >= 2)
            return "S.O2";
        if (n.neighbours == 3 && n.oxygens >= 1)
            return "S.O";
        return n.doubles && n.neighbours == 1 ? "S.2" : "S.3";
    case 15:
        return "P.3";
    default:
        return element_symbol(a.element);
    }
}

// The records with aromatic bonds in one of their Kekule forms (single and double), so
// a reader that works out aromaticity itself needs no guess; a ring system that has no
// Kekule form keeps its aromatic bonds.
Molecule kekule(const Molecule& in)
{
    Molecule out = in;
    try {
        std::unique_ptr<RDKit::RWMol> m = build(in);
        RDKit::MolOps::Kekulize(*m, true);
        for (size_t k = 0; k < out.bonds.size(); ++k) {
            RDKit::Bond::BondType t = m->getBondWithIdx(unsigned(k))->getBondType();
            out.bonds[k].order = t == RDKit::Bond::DOUBLE   ? 2
                                 : t == RDKit::Bond::TRIPLE ? 3
                                 : t == RDKit::Bond::SINGLE ? 1
                                                            : kAromatic;
        }
    } catch (const std::exception&) {
        return in;
    }
    return out;
}

// One molecule as a MOL2 record.
std::string mol2_record(const Molecule& original)
{
    Molecule in = kekule(original);
    std::vector<std::string> names = atom_names(in);
    std::vector<Neighbourhood> nb = neighbourhoods(in);
    std::vector<int> valence(in.atoms.size(), 0);
    for (const Bond& b : in.bonds)
        for (int a : {b.atom1, b.atom2})
            valence[size_t(a)] += b.order == kAromatic ? 0 : b.order;
    std::string title = in.name.empty() ? "UNNAMED" : in.name;
    for (char& c : title)
        if (c == '\n' || c == '\r')
            c = ' ';
    char line[160];
    std::string out = "@<TRIPOS>MOLECULE\n" + title + "\n";
    std::snprintf(line, sizeof line, "%5zu %5zu     1     0     0\n", in.atoms.size(),
                  in.bonds.size());
    out += line;
    out += "SMALL\nFORMAL_CHARGES\n\n@<TRIPOS>ATOM\n";
    for (size_t k = 0; k < in.atoms.size(); ++k) {
        const Atom& a = in.atoms[k];
        int charge = implied_charge(a.element, valence[k], nb[k].aromatic > 0);
        std::snprintf(line, sizeof line, "%7zu %-6s %10.4f %10.4f %10.4f %-6s %4d  UNL1 %7.4f\n",
                      k + 1, names[k].c_str(), a.x, a.y, a.z, tripos_type(a, nb[k]).c_str(), 1,
                      double(charge));
        out += line;
    }
    out += "@<TRIPOS>BOND\n";
    for (size_t k = 0; k < in.bonds.size(); ++k) {
        const Bond& b = in.bonds[k];
        const char* t = b.amide ? "am"
                        : b.order == kAromatic ? "ar"
                        : b.order == 2 ? "2"
                        : b.order == 3 ? "3"
                                       : "1";
        std::snprintf(line, sizeof line, "%6zu %5d %5d %-2s\n", k + 1, b.atom1 + 1, b.atom2 + 1,
                      t);
        out += line;
    }
    return out;
}

}  // namespace

bool check(const Molecule& in, std::string* error)
{
    for (const Bond& b : in.bonds)
        if (b.atom1 < 0 || b.atom2 < 0 || size_t(b.atom1) >= in.atoms.size() ||
            size_t(b.atom2) >= in.atoms.size() || b.atom1 == b.atom2) {
            *error = "a bond names an atom the molecule does not have";
            return false;
        }
    for (const Atom& a : in.atoms)
        if (a.element < 1 || a.element > 118) {
            *error = "an atom has no element";
            return false;
        }
    return true;
}

std::string write_sdf(const std::vector<Molecule>& molecules, std::string* error)
{
    boost::logging::disable_logs("rdApp.*");
    std::string out;
    for (const Molecule& in : molecules) {
        if (!check(in, error))
            return "";
        try {
            std::unique_ptr<RDKit::RWMol> m = build(in);
            out += RDKit::MolToMolBlock(*m, true, -1, false);
            out += "$$$$\n";
        } catch (const std::exception& e) {
            *error = e.what();
            return "";
        }
    }
    return out;
}

std::string write_mol2(const std::vector<Molecule>& molecules, std::string* error)
{
    std::string out;
    for (const Molecule& in : molecules) {
        if (!check(in, error))
            return "";
        out += mol2_record(in);
    }
    return out;
}

std::string write_pdb(const Molecule& in, std::string* error)
{
    boost::logging::disable_logs("rdApp.*");
    if (!check(in, error))
        return "";
    try {
        std::unique_ptr<RDKit::RWMol> m = build(in);
        std::vector<std::string> names = atom_names(in);
        for (RDKit::Atom* a : m->atoms()) {
            // A PDB name: four columns, a one-letter element's name starting in the second.
            std::string n = names[a->getIdx()];
            if (n.size() < 4 && element_symbol(in.atoms[a->getIdx()].element).size() == 1)
                n = " " + n;
            n.resize(4, ' ');
            auto* info = new RDKit::AtomPDBResidueInfo(n, int(a->getIdx() + 1), "", "UNL", 1);
            info->setIsHeteroAtom(true);
            a->setMonomerInfo(info);
        }
        // Bond orders go into repeated CONECT records, so aromatic rings are written in
        // one of their Kekule forms; a ring that has none is written with single bonds.
        try {
            RDKit::MolOps::Kekulize(*m, true);
        } catch (const std::exception&) {
            for (RDKit::Bond* b : m->bonds())
                if (b->getBondType() == RDKit::Bond::AROMATIC) {
                    b->setBondType(RDKit::Bond::SINGLE);
                    b->setIsAromatic(false);
                }
        }
        return RDKit::MolToPDBBlock(*m, -1, 0);
    } catch (const std::exception& e) {
        *error = e.what();
        return "";
    }
}

std::string write_xyz(const Molecule& in, std::string* error)
{
    if (!check(in, error))
        return "";
    // XYZ: the count, a title line, then one atom a line: symbol and x, y, z.
    std::string out = std::to_string(in.atoms.size()) + "\n";
    std::string title = in.name;
    for (char& c : title)
        if (c == '\n' || c == '\r')
            c = ' ';
    out += title + "\n";
    for (const Atom& a : in.atoms) {
        char line[128];
        std::snprintf(line, sizeof line, "%-2s %14.6f %14.6f %14.6f\n",
                      element_symbol(a.element).c_str(), a.x, a.y, a.z);
        out += line;
    }
    return out;
}

}  // namespace chem
