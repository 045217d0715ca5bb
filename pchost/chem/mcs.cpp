// The maximum common substructure of two molecules with the toolkit, and every way its
// atoms map onto both (chem.h: common_substructure).
//
// Elements must agree; a ring atom or bond matches only one in a ring, and only whole
// rings are taken, so a scaffold is paired as a scaffold and a chain never half a ring.
// The mappings are the substructure's matches in the second molecule against its first
// match in the first: every symmetry of the substructure (a methyl's hydrogens, a
// phenyl's flip) gives one, up to `max_mappings`.
#include <exception>
#include <memory>
#include <vector>

#include <GraphMol/FMCS/FMCS.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/Substruct/SubstructMatch.h>
#include <RDGeneral/RDLog.h>

#include "pchost/chem/chem.h"
#include "pchost/chem/toolkit.h"

namespace chem {

Substructure common_substructure(const Molecule& a, const Molecule& b, unsigned seconds,
                                 size_t max_mappings, std::string* error)
{
    boost::logging::disable_logs("rdApp.*");
    Substructure out;
    if (!check(a, error) || !check(b, error))
        return out;
    try {
        std::vector<RDKit::ROMOL_SPTR> mols;
        for (const Molecule* m : {&a, &b}) {
            std::unique_ptr<RDKit::RWMol> built = build(*m);
            RDKit::MolOps::findSSSR(*built);
            mols.emplace_back(built.release());
        }
        RDKit::MCSParameters p;
        p.Timeout = seconds;
        p.AtomCompareParameters.RingMatchesRingOnly = true;
        p.AtomCompareParameters.CompleteRingsOnly = true;
        p.BondCompareParameters.RingMatchesRingOnly = true;
        p.BondCompareParameters.CompleteRingsOnly = true;
        RDKit::MCSResult r = RDKit::findMCS(mols, &p);
        out.timed_out = r.Canceled;
        out.smarts = r.SmartsString;
        if (!r.QueryMol || r.NumAtoms == 0) {
            *error = "the two molecules have no atom in common";
            return out;
        }
        RDKit::SubstructMatchParameters first, every;
        first.maxMatches = 1;
        every.uniquify = false;
        every.maxMatches = unsigned(max_mappings);
        std::vector<RDKit::MatchVectType> in_a = RDKit::SubstructMatch(*mols[0], *r.QueryMol, first);
        std::vector<RDKit::MatchVectType> in_b = RDKit::SubstructMatch(*mols[1], *r.QueryMol, every);
        if (in_a.empty() || in_b.empty()) {
            *error = "the common substructure matches neither molecule";
            return out;
        }
        std::vector<int> a_of(r.QueryMol->getNumAtoms(), -1);
        for (const auto& [q, atom] : in_a[0])
            a_of[size_t(q)] = atom;
        for (const RDKit::MatchVectType& match : in_b) {
            std::vector<std::pair<int, int>> mapping;
            for (const auto& [q, atom] : match)
                mapping.push_back({a_of[size_t(q)], atom});
            out.mappings.push_back(mapping);
        }
        out.truncated = in_b.size() >= max_mappings;
    } catch (const std::exception& e) {
        *error = e.what();
        out.mappings.clear();
    }
    return out;
}

}  // namespace chem
