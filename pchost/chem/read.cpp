// Reading standard molecule formats with the toolkit into plain records.
//
// A file is cut into its records here (SDF at "$$$$" lines, MOL2 at "@<TRIPOS>MOLECULE"
// lines, SMILES files a line each); each record is parsed and sanitised by the toolkit,
// whose own log is silenced: its failures come back as exceptions or null molecules and
// are turned into one line of reason. Hydrogens the input leaves implicit are added with
// coordinates; a molecule too large for the workspace is refused before that.
//
// A record whose coordinates lie in one plane (a 2D drawing, every z = 0) or are all zero
// is embedded in 3D like a SMILES string (ETKDG, fixed seed), keeping the stereo the
// drawing states: wedge bonds and double-bond geometry of a molfile, the double-bond
// geometry of a flat MOL2 or PDB. Asked to, a reader keeps the flat coordinates instead,
// or keeps only the largest organic fragment of a record (a salt's drug without its
// counter-ion).
#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>
#include <memory>
#include <sstream>

#include <GraphMol/DistGeomHelpers/Embedder.h>
#include <GraphMol/FileParsers/FileParsers.h>
#include <GraphMol/Chirality.h>
#include <GraphMol/MolOps.h>
#include <GraphMol/PeriodicTable.h>
#include <GraphMol/RWMol.h>
#include <GraphMol/SmilesParse/SmilesParse.h>
#include <RDGeneral/RDLog.h>

#include "pchost/chem/chem.h"

namespace chem {
namespace {

constexpr int kEmbedSeed = 20240;  // fixed: the same SMILES gives the same coordinates
// Embedding grows quickly with size (here: 300 atoms, hydrogens included, 2.5 s; 600
// atoms 50 s; 1200 atoms 4 minutes); a larger drawing is refused with the way round it
// (its flat coordinates with --keep-coordinates) rather than left to run for minutes.
constexpr unsigned kMaxEmbedAtoms = 400;
constexpr double kFlat = 1e-4;  // Angstrom: a z this small counts as 0
// The toolkit's SMILES reading grows with the cube of a chain's length (a 2000-atom
// chain takes seconds, 11000 atoms minutes) and embedding is for small molecules, so a
// longer string is refused at once; large molecules come as SDF or PDB.
constexpr size_t kMaxSmiles = 1000;

// The toolkit reports through its log as well as by exception; only the exception is
// wanted (the caller prints one line), so the log stays off.
void quiet_toolkit()
{
    static bool done = false;
    if (!done) {
        boost::logging::disable_logs("rdApp.*");
        done = true;
    }
}

// First line of an exception text, without trailing blanks.
std::string one_line(const char* what)
{
    std::string s = what ? what : "";
    size_t nl = s.find_first_of("\r\n");
    if (nl != std::string::npos)
        s.erase(nl);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s.empty() ? "the toolkit could not read it" : s;
}

Hybrid hybrid_of(RDKit::Atom::HybridizationType h)
{
    switch (h) {
    case RDKit::Atom::S: return Hybrid::kS;
    case RDKit::Atom::SP: return Hybrid::kSp;
    case RDKit::Atom::SP2: return Hybrid::kSp2;
    case RDKit::Atom::SP3: return Hybrid::kSp3;
    case RDKit::Atom::SP3D: return Hybrid::kSp3d;
    case RDKit::Atom::SP3D2: return Hybrid::kSp3d2;
    default: return Hybrid::kOther;
    }
}

// True when atom c is a carbon with a double bond to an oxygen.
bool is_carbonyl_carbon(const RDKit::ROMol& m, const RDKit::Atom* c)
{
    if (c->getAtomicNum() != 6)
        return false;
    for (const RDKit::Bond* b : m.atomBonds(c))
        if (b->getBondType() == RDKit::Bond::DOUBLE &&
            b->getOtherAtom(c)->getAtomicNum() == 8)
            return true;
    return false;
}

// The plain records of a sanitised molecule with explicit hydrogens and one conformer.
bool to_records(const RDKit::ROMol& m, Molecule* out, std::string* reason)
{
    const RDKit::Conformer& conf = m.getConformer();
    out->atoms.clear();
    out->bonds.clear();
    for (const RDKit::Atom* a : m.atoms()) {
        Atom r;
        r.element = a->getAtomicNum();
        r.symbol = a->getSymbol();
        r.aromatic = a->getIsAromatic();
        r.hybrid = hybrid_of(a->getHybridization());
        r.neighbours = int(a->getDegree());
        r.charge = a->getFormalCharge();
        const RDGeom::Point3D& p = conf.getAtomPos(a->getIdx());
        r.x = p.x;
        r.y = p.y;
        r.z = p.z;
        out->atoms.push_back(r);
    }
    for (const RDKit::Bond* b : m.bonds()) {
        Bond r;
        r.atom1 = int(b->getBeginAtomIdx());
        r.atom2 = int(b->getEndAtomIdx());
        switch (b->getBondType()) {
        case RDKit::Bond::SINGLE: r.order = 1; break;
        case RDKit::Bond::DOUBLE: r.order = 2; break;
        case RDKit::Bond::TRIPLE: r.order = 3; break;
        case RDKit::Bond::AROMATIC: r.order = kAromatic; break;
        default:
            *reason = "bond " + std::to_string(b->getIdx() + 1) + " (atoms " +
                      std::to_string(r.atom1 + 1) + "-" + std::to_string(r.atom2 + 1) +
                      ") is neither single, double, triple nor aromatic";
            return false;
        }
        if (r.order == 1 && !b->getIsAromatic()) {
            const RDKit::Atom* a1 = b->getBeginAtom();
            const RDKit::Atom* a2 = b->getEndAtom();
            const RDKit::Atom* n = a1->getAtomicNum() == 7 ? a1 : a2;
            const RDKit::Atom* c = n == a1 ? a2 : a1;
            if (n->getAtomicNum() == 7 && !n->getIsAromatic() && is_carbonyl_carbon(m, c)) {
                r.amide = true;
                out->atoms[n->getIdx()].amide = true;
                out->atoms[c->getIdx()].amide = true;
            }
        }
        out->bonds.push_back(r);
    }
    return true;
}

// The formula of some atoms of m with their hydrogens (carbon, hydrogen, then the other
// elements alphabetically) and their net charge: "C17H18FN3O3", "Cl-", "H2O".
std::string formula(const RDKit::ROMol& m, const std::vector<int>& atoms)
{
    std::vector<std::pair<std::string, int>> count;
    auto add = [&](const std::string& sym, int n) {
        for (auto& c : count)
            if (c.first == sym) {
                c.second += n;
                return;
            }
        count.emplace_back(sym, n);
    };
    int charge = 0;
    for (int k : atoms) {
        const RDKit::Atom* a = m.getAtomWithIdx(unsigned(k));
        add(a->getSymbol(), 1);
        if (a->getTotalNumHs(false) > 0)
            add("H", int(a->getTotalNumHs(false)));
        charge += a->getFormalCharge();
    }
    auto rank = [](const std::string& s) { return s == "C" ? 0 : s == "H" ? 1 : 2; };
    std::sort(count.begin(), count.end(), [&](const auto& a, const auto& b) {
        return rank(a.first) != rank(b.first) ? rank(a.first) < rank(b.first) : a.first < b.first;
    });
    std::string f;
    for (const auto& c : count)
        f += c.first + (c.second > 1 ? std::to_string(c.second) : "");
    if (charge != 0)
        f += (std::abs(charge) > 1 ? std::to_string(std::abs(charge)) : "") +
             std::string(charge > 0 ? "+" : "-");
    return f;
}

// Keeps the largest organic fragment of m: one with carbon before one without, then the
// most heavy atoms, then the most atoms, then the first. What is left out is named by
// formula in out->fragments_left.
void keep_largest_fragment(RDKit::RWMol& m, Molecule* out)
{
    std::vector<std::vector<int>> frags;
    RDKit::MolOps::getMolFrags(m, frags);
    if (frags.size() < 2)
        return;
    auto key = [&](const std::vector<int>& f) {
        int carbon = 0, heavy = 0;
        for (int k : f) {
            int z = m.getAtomWithIdx(unsigned(k))->getAtomicNum();
            carbon += z == 6;
            heavy += z > 1;
        }
        return std::make_tuple(carbon > 0, heavy, int(f.size()));
    };
    size_t best = 0;
    for (size_t i = 1; i < frags.size(); ++i)
        if (key(frags[i]) > key(frags[best]))
            best = i;
    std::vector<bool> keep(m.getNumAtoms(), false);
    for (int k : frags[best])
        keep[size_t(k)] = true;
    for (size_t i = 0; i < frags.size(); ++i)
        if (i != best)
            out->fragments_left.push_back(formula(m, frags[i]));
    m.beginBatchEdit();
    for (unsigned k = 0; k < m.getNumAtoms(); ++k)
        if (!keep[k])
            m.removeAtom(k);
    m.commitBatchEdit();
}

// True when the molecule's coordinates are those of a drawing: the conformer says 2D, or
// every z is 0 (which includes coordinates that are all zero).
bool drawing(const RDKit::ROMol& m)
{
    const RDKit::Conformer& conf = m.getConformer();
    if (!conf.is3D())
        return true;
    for (const RDGeom::Point3D& p : conf.getPositions())
        if (std::fabs(p.z) > kFlat)
            return false;
    return true;
}

bool all_zero(const RDKit::ROMol& m)
{
    for (const RDGeom::Point3D& p : m.getConformer().getPositions())
        if (std::fabs(p.x) > kFlat || std::fabs(p.y) > kFlat || std::fabs(p.z) > kFlat)
            return false;
    return true;
}

// 3D coordinates for a molecule with all its hydrogens, ETKDG from the fixed seed; the
// chiral tags and double-bond stereo the molecule carries are kept.
bool embed(RDKit::RWMol& m, std::string* reason)
{
    if (m.getNumAtoms() > kMaxEmbedAtoms) {
        *reason = "no 3D coordinates: " + std::to_string(m.getNumAtoms()) +
                  " atoms (hydrogens included) are more than " + std::to_string(kMaxEmbedAtoms) +
                  " that can be embedded";
        return false;
    }
    RDKit::DGeomHelpers::EmbedParameters params = RDKit::DGeomHelpers::ETKDGv3;
    params.randomSeed = kEmbedSeed;
    params.numThreads = 1;
    if (RDKit::DGeomHelpers::EmbedMolecule(m, params) < 0) {
        *reason = "no 3D coordinates could be found for it";
        return false;
    }
    return true;
}

// The stereo that flat coordinates state where the parser gave none: double-bond geometry
// from the drawing (a molfile's parser has already taken its wedges and double bonds).
void stereo_from_drawing(RDKit::RWMol& m)
{
    if (all_zero(m))
        return;
    RDKit::MolOps::detectBondStereochemistry(m);
    RDKit::MolOps::assignStereochemistry(m, true, true);
}

// Completes a sanitised molecule (fragment, hydrogens, size check, 3D coordinates for a
// drawing) and turns it into records.
bool finish(RDKit::RWMol& m, const ReadOptions& options, bool molfile, Molecule* out,
            std::string* reason)
{
    if (options.largest_fragment && m.getNumAtoms() > 0)
        keep_largest_fragment(m, out);
    if (m.getNumAtoms() == 0) {
        *reason = "no atoms";
        return false;
    }
    if (m.getNumConformers() == 0) {
        *reason = "no coordinates";
        return false;
    }
    size_t implicit = 0;
    for (const RDKit::Atom* a : m.atoms())
        implicit += a->getTotalNumHs(false);
    size_t total = m.getNumAtoms() + implicit;
    if (total > kMaxAtoms) {
        *reason = std::to_string(total) + " atoms (hydrogens included), more than a "
                  "molecule can hold (" + std::to_string(kMaxAtoms) + ")";
        return false;
    }
    if (m.getNumBonds() + implicit > kMaxAtoms) {
        *reason = std::to_string(m.getNumBonds() + implicit) + " bonds, more than a "
                  "molecule can hold (" + std::to_string(kMaxAtoms) + ")";
        return false;
    }
    bool flat = m.getNumAtoms() > 1 && drawing(m);  // one atom has no shape to lose
    if (flat && !options.keep_coordinates) {
        std::string drawn = all_zero(m) ? "coordinates all zero" : "a flat drawing";
        if (!molfile)
            stereo_from_drawing(m);
        RDKit::MolOps::addHs(m);
        if (!embed(m, reason)) {
            *reason = drawn + " (" + *reason + "): import it flat with --keep-coordinates";
            return false;
        }
        out->embedded = true;
        flat = false;
    } else if (implicit > 0) {
        RDKit::MolOps::addHs(m, false, true);
        RDKit::MolOps::sanitizeMol(m);
    }
    out->hydrogens_added = int(implicit);
    out->flat = flat;
    if (m.hasProp("_Name"))
        out->name = m.getProp<std::string>("_Name");
    return to_records(m, out, reason);
}

// A molecule parsed without sanitising, sanitised (null stays null; a failure throws).
// An SDF record parsed, then sanitised here (null stays null; a failure throws). Stereo is
// perceived as the parser would only for a drawing small enough to be embedded, whose
// wedges and double bonds the embedding keeps: 3D coordinates carry their own shape, and
// the perception's ranking grows faster than the square of a chain's length (a
// 4,000-carbon chain took minutes).
RDKit::RWMol* molfile_read(const std::string& rec)
{
    std::unique_ptr<RDKit::RWMol> m(RDKit::MolBlockToMol(rec, false, false));
    if (!m)
        return nullptr;
    RDKit::MolOps::sanitizeMol(*m);
    if (m->getNumConformers() == 0 || m->getNumAtoms() == 0 || !drawing(*m))
        return m.release();
    size_t total = m->getNumAtoms();
    for (const RDKit::Atom* a : m->atoms())
        total += a->getTotalNumHs(false);
    if (total <= kMaxEmbedAtoms)
        RDKit::MolOps::assignStereochemistry(*m, true, true, true);
    return m.release();
}

// One parsed record (or null from the parser) into result; false with the reason.
bool take(RDKit::RWMol* parsed, const char* what, const ReadOptions& options, bool molfile,
          Molecule* out, std::string* reason)
{
    std::unique_ptr<RDKit::RWMol> m(parsed);
    if (!m) {
        *reason = std::string("not ") + what;
        return false;
    }
    return finish(*m, options, molfile, out, reason);
}

// The records of a multi-record text: pieces cut before every line that starts with
// `start` (kept with the piece it opens), or after every line that starts with `end`.
std::vector<std::string> split_records(const std::string& text, const char* start,
                                       const char* end)
{
    std::vector<std::string> out;
    std::string cur;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (start && line.rfind(start, 0) == 0) {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        }
        cur += line;
        cur += '\n';
        if (end && line.rfind(end, 0) == 0) {
            out.push_back(cur);
            cur.clear();
        }
    }
    if (cur.find_first_not_of(" \t\r\n") != std::string::npos)
        out.push_back(cur);
    return out;
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

// Runs one record's parse, catching what the toolkit throws.
// `what` names the format for the toolkit's own reasons ("not read as SDF: ...").
template <typename Parse>
bool guarded(Parse parse, const char* what, std::string* reason)
{
    try {
        return parse();
    } catch (const std::exception& e) {
        *reason = std::string("not read as ") + what + ": " + one_line(e.what());
    } catch (...) {
        *reason = std::string("not read as ") + what;
    }
    return false;
}

const char* format_name(Format f)
{
    switch (f) {
    case Format::kSdf: return "SDF";
    case Format::kMol2: return "MOL2";
    case Format::kPdb: return "PDB";
    default: return "SMILES";
    }
}

}  // namespace

bool read_record(const std::string& rec, Format format, const ReadOptions& options,
                 Molecule* mol, std::string* why)
{
    quiet_toolkit();
    *mol = Molecule{};
    return guarded(
        [&] {
            switch (format) {
            case Format::kSdf:
                return take(molfile_read(rec), "an SDF record", options, true, mol, why);
            case Format::kMol2:
                return take(RDKit::Mol2BlockToMol(rec, true, false), "a MOL2 molecule",
                            options, false, mol, why);
            case Format::kPdb:
                return take(RDKit::PDBBlockToMol(rec, true, false), "a PDB file", options,
                            false, mol, why);
            default:
                *why = "not a record format";
                return false;
            }
        },
        format_name(format), why);
}

namespace {

ReadResult read_records(const std::vector<std::string>& records, Format format,
                        const ReadOptions& options)
{
    ReadResult r;
    int k = 0;
    for (const std::string& rec : records) {
        ++k;
        Molecule mol;
        std::string why;
        bool ok = read_record(rec, format, options, &mol, &why);
        if (!ok) {
            r.reason = records.size() > 1 ? "record " + std::to_string(k) + ": " + why : why;
            r.molecules.clear();
            return r;
        }
        r.molecules.push_back(std::move(mol));
    }
    r.ok = true;
    return r;
}

bool smiles_molecule(const std::string& smiles, const ReadOptions& options, Molecule* out,
                     std::string* reason)
{
    if (smiles.size() > kMaxSmiles) {
        *reason = "a SMILES string of " + std::to_string(smiles.size()) +
                  " characters, longer than " + std::to_string(kMaxSmiles) +
                  ": import a molecule that large as SDF or PDB";
        return false;
    }
    return guarded(
        [&] {
            std::unique_ptr<RDKit::RWMol> m(RDKit::SmilesToMol(smiles));
            if (!m) {
                *reason = "not a SMILES string";
                return false;
            }
            if (m->getNumAtoms() == 0) {
                *reason = "no atoms";
                return false;
            }
            if (options.largest_fragment)
                keep_largest_fragment(*m, out);
            size_t implicit = 0;
            for (const RDKit::Atom* a : m->atoms())
                implicit += a->getTotalNumHs(false);
            if (m->getNumAtoms() + implicit > kMaxSmilesEmbedAtoms) {
                *reason = std::to_string(m->getNumAtoms() + implicit) +
                          " atoms (hydrogens included), more than a SMILES string is "
                          "embedded in 3D for (" + std::to_string(kMaxSmilesEmbedAtoms) +
                          "): import a molecule that large as SDF or PDB";
                return false;
            }
            RDKit::MolOps::addHs(*m);
            if (!embed(*m, reason)) {
                if (m->getNumAtoms() > kMaxEmbedAtoms)
                    *reason += ": import a molecule that large as SDF or PDB";
                return false;
            }
            ReadOptions rest = options;
            rest.largest_fragment = false;  // chosen above, before the hydrogens
            rest.keep_coordinates = true;   // just embedded: a planar molecule stays so
            return finish(*m, rest, false, out, reason);
        },
        "SMILES", reason);
}

ReadResult read_smiles_lines(const std::string& text, const ReadOptions& options)
{
    ReadResult r;
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t b = line.find_first_not_of(" \t");
        if (b == std::string::npos || line[b] == '#')
            continue;
        size_t e = line.find_first_of(" \t", b);
        std::string smiles = line.substr(b, e == std::string::npos ? e : e - b);
        std::string name;
        if (e != std::string::npos) {
            size_t nb = line.find_first_not_of(" \t", e);
            if (nb != std::string::npos) {
                name = line.substr(nb);
                while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
                    name.pop_back();
            }
        }
        Molecule mol;
        std::string why;
        if (!smiles_molecule(smiles, options, &mol, &why)) {
            r.reason = "line " + std::to_string(line_no) + ": " + why;
            r.molecules.clear();
            return r;
        }
        mol.name = name;
        r.molecules.push_back(std::move(mol));
    }
    if (r.molecules.empty()) {
        r.reason = "no SMILES line";
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace

ReadResult read_text(const std::string& text, Format format, const ReadOptions& options)
{
    quiet_toolkit();
    ReadResult r;
    if (blank(text)) {
        r.reason = "the file is empty";
        return r;
    }
    if (text.find('\0') != std::string::npos) {
        r.reason = "not a text file (it holds NUL bytes)";
        return r;
    }
    switch (format) {
    case Format::kSdf:
        return read_records(split_records(text, nullptr, "$$$$"), format, options);
    case Format::kMol2: {
        std::vector<std::string> recs = split_records(text, "@<TRIPOS>MOLECULE", nullptr);
        if (!recs.empty() && recs[0].rfind("@<TRIPOS>MOLECULE", 0) != 0)
            recs.erase(recs.begin());  // what comes before the first molecule
        if (recs.empty()) {
            r.reason = "not a MOL2 file (no @<TRIPOS>MOLECULE line)";
            return r;
        }
        return read_records(recs, format, options);
    }
    case Format::kPdb:
        return read_records({text}, format, options);
    case Format::kSmiles:
        return read_smiles_lines(text, options);
    }
    r.reason = "unknown format";
    return r;
}

ReadResult read_smiles(const std::string& smiles, const ReadOptions& options)
{
    quiet_toolkit();
    ReadResult r;
    Molecule mol;
    if (blank(smiles)) {
        r.reason = "the SMILES string is empty";
        return r;
    }
    if (!smiles_molecule(smiles, options, &mol, &r.reason))
        return r;
    r.molecules.push_back(std::move(mol));
    r.ok = true;
    return r;
}

std::string element_symbol(int element)
{
    if (element < 1 || element > 118)
        return "";
    return RDKit::PeriodicTable::getTable()->getElementSymbol(element);
}

int element_number(const std::string& symbol)
{
    if (symbol.empty() || symbol.size() > 3)
        return 0;
    for (int z = 1; z <= 118; ++z) {
        std::string s = element_symbol(z);
        if (s.size() != symbol.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < s.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(s[i])) ==
                   std::tolower(static_cast<unsigned char>(symbol[i]));
        if (same)
            return z;
    }
    return 0;
}

}  // namespace chem

// Under LeakSanitizer: the toolkit loses memory of its own when it gives up on a bad
// record (the half-read molecule, 2022.09) and keeps some query objects for the process's
// life. Those leaks are reported only when a frame of the toolkit's libraries allocated
// them; every other leak is still reported.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PC_CHEM_LSAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PC_CHEM_LSAN 1
#endif
#ifdef PC_CHEM_LSAN
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libRDKit\n";
}
#endif
