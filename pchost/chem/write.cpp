// Writing plain records as SDF or XYZ with the toolkit.
//
// The molecule is rebuilt exactly as given: every atom with its element and no implicit
// hydrogens, every bond with its order (aromatic bonds as aromatic, written as order 4),
// coordinates to the four decimals of the molfile. The workspace keeps no charges, so a
// formal charge is given where the valence of a non-aromatic atom implies one (an
// ammonium nitrogen +1, a carboxylate oxygen -1), which keeps the file readable.
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

#include <GraphMol/FileParsers/FileParsers.h>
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
    return m;
}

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
            out += RDKit::MolToMolBlock(*m, false, -1, false);
            out += "$$$$\n";
        } catch (const std::exception& e) {
            *error = e.what();
            return "";
        }
    }
    return out;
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
