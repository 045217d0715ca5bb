// Building imported molecules in the workspace, as getmol leaves a molecule it read.
//
// All atoms of all molecules are typed before anything is built, so an atom that no
// rule matches costs nothing to refuse. Building then follows the loader: create and
// name the molecule (it becomes current), append atoms and bonds, complete unfilled
// valences, display it. A failure on the way removes every molecule of this import,
// names and pictures included, so the workspace holds what it held before.
#include <cstdio>
#include <cstring>

#include "pchost/molio/molio.h"
#include "pclib/error/error.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace molio {
namespace {

constexpr size_t kNameChars = 255;  // as the molecule file readers cut names

// "molecule 2 'ASPIRIN'" for messages: the number in the file and the name.
std::string which(size_t index, const std::string& name)
{
    return "molecule " + std::to_string(index + 1) + " '" + name + "'";
}

// The library's pending failure as text, and the trace cleared.
std::string library_reason()
{
    int16_t lib, fac, sev, code;
    std::string s = "the workspace refused it";
    if (UTL_ERROR_PENDING()) {
        UTL_ERROR_GET(&lib, &fac, &sev, &code);
        s += std::string(" (") + UTL_ERROR_CODE_NAME(code) + ")";
    }
    UTL_ERROR_CLEAR();
    return s;
}

bool set_name(MolHeader* h, const std::string& name)
{
    size_t len = name.size() < kNameChars ? name.size() : kNameChars;
    Far<char> block = host_new<char>(int32_t(len + 1));
    char* text = far_array(block, uint32_t(len + 1));
    if (!text)
        return false;
    std::memcpy(text, name.data(), len);
    text[len] = '\0';
    h->name = block;
    return true;
}

// True when the molecule falls into more than one piece (a salt, a mixture).
bool several_fragments(const chem::Molecule& m)
{
    std::vector<size_t> root(m.atoms.size());
    for (size_t k = 0; k < root.size(); ++k)
        root[k] = k;
    auto find = [&](size_t k) {
        while (root[k] != k)
            k = root[k] = root[root[k]];
        return k;
    };
    size_t pieces = m.atoms.size();
    for (const chem::Bond& b : m.bonds) {
        size_t x = find(size_t(b.atom1)), y = find(size_t(b.atom2));
        if (x != y) {
            root[x] = y;
            --pieces;
        }
    }
    return pieces > 1;
}

// Why no rule typed atom k: the element has no rule at all (what to do about it), or its
// rules do not fit this atom.
std::string no_rule(const chem::Molecule& m, size_t k, const ImportRules& rules)
{
    const chem::Atom& a = m.atoms[k];
    std::string atom = "atom " + std::to_string(k + 1) + " (" + describe_atom(a) + ")";
    for (const ImportRule& r : rules.rules)
        if (r.element == a.element)
            return atom + ": no rule of " + rules.file + " matches it";
    std::string what = atom + ": " + rules.file + " has no rule for the element " + a.symbol +
                       ": add a line for it with an atom type of the workspace";
    if (several_fragments(m))
        what += ", or, when it belongs to a counter-ion or a solvent, import with "
                "--largest-fragment";
    return what;
}

// One molecule into the workspace with its atom types; its number, 0 on failure.
int16_t build(const chem::Molecule& m, const std::vector<int16_t>& types,
              const std::string& name, std::string* error)
{
    int16_t n = PC_MOL_CREATE();
    MolHeader* h = n ? PC_MOL_FIND_HDR(n) : nullptr;
    if (!h) {
        *error = library_reason();
        if (n)
            remove_molecule(n);
        return 0;
    }
    pc_comm->cur_mol = n;
    bool ok = set_name(h, name);
    for (size_t k = 0; ok && k < m.atoms.size(); ++k) {
        const chem::Atom& a = m.atoms[k];
        float xyz[3] = {float(a.x), float(a.y), float(a.z)};
        ok = PC_APPEND_ATOM(n, types[k], xyz) != 0;
    }
    for (size_t k = 0; ok && k < m.bonds.size(); ++k) {
        const chem::Bond& b = m.bonds[k];
        int16_t t = b.amide ? kBondAmide
                    : b.order == 2 ? kBondDouble
                    : b.order == 3 ? kBondTriple
                    : b.order == chem::kAromatic ? kBondAromatic
                                                 : kBondSingle;
        ok = PC_APPEND_BOND(n, t, int16_t(b.atom1 + 1), int16_t(b.atom2 + 1)) != 0;
    }
    if (ok) {
        add_unfilled_valences(n);  // as the loader: its result is not used
        UTL_ERROR_CLEAR();
        ok = PC_MOL_DSP(n, 1) != 0;
    }
    if (!ok) {
        *error = library_reason();
        remove_molecule(n);
        return 0;
    }
    return n;
}

}  // namespace

void remove_molecule(int16_t n)
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    if (!h) {
        UTL_ERROR_CLEAR();
        return;
    }
    if (!h->name.null()) {
        host_delete(h->name);
        h->name = Far<char>{};
    }
    if (h->picture != 0)
        host_picture_delete(h->picture);
    if (!PC_MOL_DELETE(n))
        UTL_ERROR_CLEAR();
}

bool import_molecules(const std::vector<chem::Molecule>& molecules, const ImportRules& rules,
                      const std::string& name, const std::string& fallback,
                      std::vector<int16_t>* made, std::string* error)
{
    made->clear();
    std::vector<std::vector<int16_t>> types(molecules.size());
    std::vector<std::string> names(molecules.size());
    for (size_t i = 0; i < molecules.size(); ++i) {
        const chem::Molecule& m = molecules[i];
        names[i] = !name.empty() ? name : !m.name.empty() ? m.name : fallback;
        if (m.atoms.size() > chem::kMaxAtoms || m.bonds.size() > chem::kMaxAtoms) {
            *error = which(i, names[i]) + ": more atoms or bonds than a molecule can hold";
            return false;
        }
        for (size_t k = 0; k < m.atoms.size(); ++k) {
            const ImportRule* r = rules_match(rules, m.atoms[k]);
            if (!r) {
                *error = which(i, names[i]) + ": " + no_rule(m, k, rules);
                return false;
            }
            int16_t t = PC_ATYPE_ID(r->type.c_str());
            if (t == 0) {
                UTL_ERROR_CLEAR();
                *error = rules.file + " line " + std::to_string(r->line) + ": atom type '" +
                         r->type + "' is not in the workspace's atom type table";
                return false;
            }
            types[i].push_back(t);
        }
    }
    for (size_t i = 0; i < molecules.size(); ++i) {
        std::string why;
        int16_t n = build(molecules[i], types[i], names[i], &why);
        if (n == 0) {
            for (int16_t done : *made)
                remove_molecule(done);
            made->clear();
            *error = which(i, names[i]) + ": " + why;
            return false;
        }
        made->push_back(n);
    }
    return true;
}

}  // namespace molio
