// The chemistry toolkit behind one small, plain interface: reading standard molecule
// formats into plain atom and bond records, and writing such records as SDF or XYZ.
//
// Only the files of this folder include the toolkit's headers; everything else sees the
// records below. Nothing here knows the workspace: callers turn records into molecules
// of the workspace and back. Every molecule read has explicit hydrogens with coordinates
// (added where the input left them implicit), aromaticity and hybridisation as the
// toolkit perceives them after sanitising, and the amide flags of this suite.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace chem {

enum class Format { kSdf, kMol2, kPdb, kSmiles };

// The toolkit's hybridisation of an atom (kS for hydrogen, kOther when it has none).
enum class Hybrid { kOther, kS, kSp, kSp2, kSp3, kSp3d, kSp3d2 };

struct Atom {
    int element = 0;          // atomic number
    std::string symbol;       // element symbol as the periodic table writes it ("Cl")
    bool aromatic = false;
    Hybrid hybrid = Hybrid::kOther;
    int neighbours = 0;       // bonded atoms, hydrogens included
    bool amide = false;       // the N or the carbonyl C of an amide C-N bond
    int charge = 0;           // formal charge
    double x = 0, y = 0, z = 0;  // Angstrom
};

// Bond orders as the workspace keeps them: 1, 2, 3, or kAromatic.
constexpr int kAromatic = 4;

struct Bond {
    int atom1 = 0, atom2 = 0;  // atom indices, from 0
    int order = 1;             // 1, 2, 3 or kAromatic
    bool amide = false;        // the C-N bond of an amide (order 1)
};

struct Molecule {
    std::string name;            // the record's title ("" when it has none)
    std::vector<Atom> atoms;
    std::vector<Bond> bonds;
    int hydrogens_added = 0;     // hydrogens the reader added to complete valences
    bool flat = false;           // 2D coordinates (a drawing), kept as they are
    bool embedded = false;       // 2D coordinates (a drawing), replaced by 3D ones
    std::vector<std::string> fragments_left;  // formulas of the fragments left out
};

// How a record is read.
struct ReadOptions {
    bool keep_coordinates = false;  // a flat drawing stays flat instead of being embedded
    bool largest_fragment = false;  // only the largest organic fragment of each record
};

// Largest molecule a reader hands back; a larger one is refused before hydrogens are
// added or anything is perceived.
constexpr std::size_t kMaxAtoms = 32767;
// Largest molecule, hydrogens included, that a SMILES string is embedded in 3D for: the
// embedding's work grows far faster than the atoms (200 atoms take about a second).
constexpr std::size_t kMaxSmilesEmbedAtoms = 200;

// What a read gives: the molecules in file order, or the reason why none is given
// (reason is then one line: "record 3: ..." for a multi-record file).
struct ReadResult {
    bool ok = false;
    std::string reason;
    std::vector<Molecule> molecules;
};

// The bytes of a whole file in the given format. SDF and MOL2 files may hold several
// molecules, PDB one, a SMILES file one a line ("SMILES [name]"); a file that yields no
// molecule, or any record that cannot be read, fails the whole read.
ReadResult read_text(const std::string& text, Format format, const ReadOptions& options = {});
// One record of an SDF, MOL2 or PDB file (as read_text cuts them) into *mol; false with
// the reason in *why.
bool read_record(const std::string& record, Format format, const ReadOptions& options,
                 Molecule* mol, std::string* why);
// One SMILES string, embedded in 3D with a fixed seed, so the coordinates repeat.
ReadResult read_smiles(const std::string& smiles, const ReadOptions& options = {});

// Writing: molecules as an SDF (bond order 4 for aromatic bonds; formal charges that the
// valences imply; tetrahedral and double-bond stereo from the coordinates) or a MOL2
// (Tripos atom types, amide and aromatic bonds as such), one molecule as PDB (HETATM
// records, unique atom names, elements, CONECT records for the bonds) or XYZ. The text,
// or "" with *error set.
std::string write_sdf(const std::vector<Molecule>& molecules, std::string* error);
std::string write_mol2(const std::vector<Molecule>& molecules, std::string* error);
std::string write_pdb(const Molecule& molecule, std::string* error);
std::string write_xyz(const Molecule& molecule, std::string* error);

// The maximum common substructure of two molecules (elements equal, rings only whole and
// only onto rings) and every mapping of it: each a list of (atom of a, atom of b) index
// pairs, one per symmetry of the substructure, at most max_mappings (truncated then set).
// The search gives up after `seconds` with the largest found so far (timed_out set). No
// mapping, with *error, when the molecules share no atom or the toolkit fails.
struct Substructure {
    std::string smarts;
    std::vector<std::vector<std::pair<int, int>>> mappings;
    bool timed_out = false;
    bool truncated = false;
};
Substructure common_substructure(const Molecule& a, const Molecule& b, unsigned seconds,
                                 std::size_t max_mappings, std::string* error);

// The element symbol of an atomic number ("" when there is none), and the atomic number
// of a symbol in any case ("CL", "cl", "Cl"; 0 when it names no element).
std::string element_symbol(int element);
int element_number(const std::string& symbol);

}  // namespace chem
