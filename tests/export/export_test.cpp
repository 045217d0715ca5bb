// pchost export end to end: what the chemistry toolkit reads back from an exported SDF
// (atoms, coordinates to 1e-4 A, bond orders, charges), an SDF imported and exported
// again, XYZ, --all, pseudo-atoms left out with a note, and refusals.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pclib/mol/mol.h"
#include "pclib/util/util.h"
#include "platform/host/host.h"
#include "tests/import/session.h"
#include "tests/support/support.h"

using importtest::example;
using importtest::Folder;
using importtest::Shown;

namespace {

using pctest::contains;

struct ReadAtom {
    std::string symbol;
    double x = 0, y = 0, z = 0;
    int charge = 0;
};
// Atoms are numbered from 1 in file order, so atom1 = 1 means atoms[0] of the molecule.
struct ReadBond {
    int atom1, atom2, order;
};
struct ReadMolecule {
    std::string name;
    std::vector<ReadAtom> atoms;
    std::vector<ReadBond> bonds;
};

// What the toolkit, run as a user's other programs run it, reads from an SDF.
std::vector<ReadMolecule> read_back(const std::string& path)
{
    // The script runs in the root folder, so path has to be absolute.
    pctest::RunResult r = pctest::run(
        {"/usr/bin/python3", pctest::source_dir() + "/tests/export/readback.py", path}, "/");
    // A fatal assertion cannot be used in a function that returns a value, so after a failure the
    // lines that did arrive are still parsed. Callers therefore check the number of molecules
    // before they index.
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<ReadMolecule> out;
    for (const std::string& line : pctest::split_lines(r.out)) {
        std::istringstream w(line);
        std::string word;
        w >> word;
        if (word == "MOLECULE") {
            out.emplace_back();
            // "MOLECULE " is 9 characters and the name runs up to the bar, so blanks inside or at
            // the end of a name are kept: with the bar at position 16 the name is the 7 characters
            // from position 9.
            out.back().name = line.substr(9, line.find('|') - 9);
        } else if (word == "ATOM" && !out.empty()) {
            int k;
            ReadAtom a;
            // The atom's number is read only to step over it; its place in the list stands for it.
            w >> k >> a.symbol >> a.x >> a.y >> a.z >> a.charge;
            out.back().atoms.push_back(a);
        } else if (word == "BOND" && !out.empty()) {
            ReadBond b{};
            w >> b.atom1 >> b.atom2 >> b.order;
            out.back().bonds.push_back(b);
        } else {
            ADD_FAILURE() << "the toolkit could not read " << path << ": " << line;
        }
    }
    return out;
}

// SDF coordinates have four decimals, so values rounded on different paths can differ by one unit
// in the last place. The extra 1e-9 keeps such a difference from failing when binary arithmetic
// makes it slightly more than 1e-4.
constexpr double kTolerance = 1e-4 + 1e-9;  // Angstrom

// Atoms and bonds are compared by position, so a changed order fails even if the molecule is
// chemically the same, and so does a bond with its two ends swapped. The size checks stop this
// function before an index can run past the shorter list.
void expect_same(const ReadMolecule& a, const ReadMolecule& b)
{
    EXPECT_EQ(a.name, b.name);
    ASSERT_EQ(a.atoms.size(), b.atoms.size());
    for (size_t k = 0; k < a.atoms.size(); ++k) {
        SCOPED_TRACE("atom " + std::to_string(k + 1));
        EXPECT_EQ(a.atoms[k].symbol, b.atoms[k].symbol);
        EXPECT_NEAR(a.atoms[k].x, b.atoms[k].x, kTolerance);
        EXPECT_NEAR(a.atoms[k].y, b.atoms[k].y, kTolerance);
        EXPECT_NEAR(a.atoms[k].z, b.atoms[k].z, kTolerance);
        EXPECT_EQ(a.atoms[k].charge, b.atoms[k].charge);
    }
    ASSERT_EQ(a.bonds.size(), b.bonds.size());
    for (size_t k = 0; k < a.bonds.size(); ++k) {
        SCOPED_TRACE("bond " + std::to_string(k + 1));
        EXPECT_EQ(a.bonds[k].atom1, b.bonds[k].atom1);
        EXPECT_EQ(a.bonds[k].atom2, b.bonds[k].atom2);
        EXPECT_EQ(a.bonds[k].order, b.bonds[k].order);
    }
}

// An example file imported and exported: the toolkit reads back the molecule of the
// original file, and the workspace's own coordinates.
TEST(ExportRoundTrip, TheToolkitReadsBackTheMoleculeThatWasImported)
{
    for (const char* file : {"IMATINIB.sdf", "PEPTIDE.pdb"}) {
        SCOPED_TRACE(file);
        // A new folder for each file gives each import an empty workspace, so the molecule is
        // number 1 both times.
        Folder f;
        ASSERT_EQ(f.pchost({"import", example(file)}).status, 0);
        pctest::RunResult r = f.pchost({"export", "1", "OUT.sdf"});
        ASSERT_EQ(r.status, 0) << r.err;
        // A note about atoms left out would appear here, so an empty error output means that none
        // were.
        EXPECT_EQ(r.err, "");
        std::vector<ReadMolecule> out = read_back(f.file("OUT.sdf"));
        ASSERT_EQ(out.size(), 1u);
        Shown shown = f.show(1);
        ASSERT_EQ(out[0].atoms.size(), shown.atoms.size());
        for (size_t k = 0; k < shown.atoms.size(); ++k) {
            EXPECT_NEAR(out[0].atoms[k].x, shown.atoms[k].x, kTolerance);
            EXPECT_NEAR(out[0].atoms[k].y, shown.atoms[k].y, kTolerance);
            EXPECT_NEAR(out[0].atoms[k].z, shown.atoms[k].z, kTolerance);
        }
        // The script reads SDF, so the original file can be compared only when it is one; the PDB
        // example is checked against the workspace alone. at(0) throws if the original could not
        // be read, which fails the test instead of reading past an empty list.
        if (std::string(file).find(".sdf") != std::string::npos)
            expect_same(out[0], read_back(example(file)).at(0));
    }
}

TEST(ExportRoundTrip, AnSdfImportedAndExportedAgainIsTheSameMolecule)
{
    Folder f;
    ASSERT_EQ(f.pchost({"import", example("IMATINIB.sdf")}).status, 0);
    ASSERT_EQ(f.pchost({"export", "1", "ONE.sdf"}).status, 0);
    pctest::RunResult again = f.pchost({"import", "ONE.sdf"});
    ASSERT_EQ(again.status, 0) << again.err;
    // The second import gets a new number beside molecule 1, so the number is taken from what the
    // import printed.
    int second = importtest::imported(again.out).at(0);
    ASSERT_EQ(f.pchost({"export", std::to_string(second), "TWO.sdf"}).status, 0);
    // Equal bytes also mean that the file may not contain anything that changes between two
    // exports, such as the time or the molecule's number.
    EXPECT_EQ(pctest::read_file(f.file("ONE.sdf")), pctest::read_file(f.file("TWO.sdf")));
    Shown a = f.show(1), b = f.show(second);
    // An SDF does not carry the workspace's own atom and bond types, so equal types show that the
    // import works out the same ones again from the exported file.
    EXPECT_EQ(a.types(), b.types());
    ASSERT_EQ(a.bonds.size(), b.bonds.size());
    for (size_t k = 0; k < a.bonds.size(); ++k)
        EXPECT_EQ(a.bonds[k].type, b.bonds[k].type);
}

// The workspace keeps no charges: they are given back where the valences imply them.
TEST(ExportRoundTrip, ChargesImpliedByTheValencesAreWritten)
{
    Folder f;
    ASSERT_EQ(f.pchost({"import", "--smiles", "C[N+](C)(C)CC(=O)[O-]", "--name", "BETAINE"})
                  .status,
              0);
    ASSERT_EQ(f.pchost({"export", "1", "B.sdf"}).status, 0);
    std::vector<ReadMolecule> out = read_back(f.file("B.sdf"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "BETAINE");
    // The heavy atoms come first, in SMILES order and counted from 0: C, N, three C, C, then the
    // double-bonded oxygen at 6 and the other at 7. Four bonds on nitrogen imply +1, one single
    // bond on oxygen implies -1, and the double-bonded oxygen stays neutral.
    EXPECT_EQ(out[0].atoms.at(1).charge, 1);   // the ammonium nitrogen
    EXPECT_EQ(out[0].atoms.at(7).charge, -1);  // the single-bonded carboxylate oxygen
    EXPECT_EQ(out[0].atoms.at(6).charge, 0);
    // The sum catches a charge given to an atom that is not checked by itself above.
    int total = 0;
    for (const ReadAtom& a : out[0].atoms)
        total += a.charge;
    EXPECT_EQ(total, 0);
}

TEST(ExportXyz, ElementsAndCoordinatesOfTheMolecule)
{
    Folder f;
    ASSERT_EQ(f.pchost({"import", example("PARACET.smi")}).status, 0);
    pctest::RunResult r = f.pchost({"export", "1", "P.xyz"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = pctest::split_lines(pctest::read_file(f.file("P.xyz")));
    Shown s = f.show(1);
    // An XYZ file has two lines before its atoms, the atom count and a title, so atom k is on line
    // k + 2.
    ASSERT_EQ(lines.size(), s.atoms.size() + 2);
    EXPECT_EQ(lines[0], "20");
    EXPECT_EQ(lines[1], "PARACETAMOL");
    // One letter for each of the 20 atoms: 11 heavy atoms in their SMILES order, then 9 hydrogens.
    // This works because each of these symbols is a single letter.
    const char* elements = "CCONCCCCOCCHHHHHHHHH";
    for (size_t k = 0; k < s.atoms.size(); ++k) {
        std::istringstream w(lines[k + 2]);
        std::string sym;
        double x, y, z;
        w >> sym >> x >> y >> z;
        EXPECT_EQ(sym, std::string(1, elements[k]));
        EXPECT_NEAR(x, s.atoms[k].x, kTolerance);
        EXPECT_NEAR(y, s.atoms[k].y, kTolerance);
        EXPECT_NEAR(z, s.atoms[k].z, kTolerance);
    }
}

// "~" atoms are no atoms of a file: left out with their bonds, and a note says so.
TEST(ExportPseudoAtoms, UnfilledValencesAreLeftOutWithANote)
{
    Folder f;
    ASSERT_EQ(f.pchost({"import", "--smiles", "[Cl-]", "--name", "CHLORIDE"}).status, 0);
    // The charge is not kept by the import, so the chlorine's free valence is filled with a "~"
    // atom. Without that atom the export below would have nothing to leave out.
    ASSERT_EQ(f.show(1).types(), "CL ~");
    pctest::RunResult r = f.pchost({"export", "1", "CL.sdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "pchost: note: molecule 1: 1 atom of type ~ left out\n");
    std::vector<ReadMolecule> out = read_back(f.file("CL.sdf"));
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].atoms.size(), 1u);
    EXPECT_EQ(out[0].atoms[0].symbol, "Cl");
    // Once the "~" atom and its bond are gone, the chlorine has no bonds, and its unfilled valence
    // gives the charge back.
    EXPECT_EQ(out[0].atoms[0].charge, -1);
    EXPECT_TRUE(out[0].bonds.empty());
}

// A molecule as mm2read leaves one, with a lone-pair dummy atom between its atoms: the
// atoms after it are renumbered, its bond dropped, and the AMIDE bond written as single.
TEST(ExportPseudoAtoms, DummyAtomsAreLeftOutAndTheRestRenumbered)
{
    pctest::TempDir dir;
    pctest::fresh_workspace();
    // The molecule is built directly through the library in this process, saved to a workspace
    // file and then exported by the pchost program from that file.
    int16_t n = PC_MOL_CREATE();
    float c[3] = {0, 0, 0}, du[3] = {0, 0.5f, 0}, nam[3] = {1.335f, 0, 0}, h[3] = {1.8f, 0.9f, 0};
    PC_APPEND_ATOM(n, PC_ATYPE_ID("C2"), c);
    PC_APPEND_ATOM(n, PC_ATYPE_ID("DU"), du);
    PC_APPEND_ATOM(n, PC_ATYPE_ID("NAM"), nam);
    PC_APPEND_ATOM(n, PC_ATYPE_ID("H"), h);
    // Bonds use the order of appending, from 1: C2, DU, NAM, H. Without DU the numbers become C2 =
    // 1, NAM = 2 and H = 3, so bond 1-2 is dropped, 1-3 becomes 1-2 and 3-4 becomes 2-3.
    PC_APPEND_BOND(n, PC_BTYPE_ID("SINGLE"), 1, 2);
    PC_APPEND_BOND(n, PC_BTYPE_ID("AMIDE"), 1, 3);
    PC_APPEND_BOND(n, PC_BTYPE_ID("SINGLE"), 3, 4);
    PC_MOL_FIND_HDR(n)->name = far_of(UTL_STR_SAVE("FRAGMENT  "));
    std::string ws = dir.file("DU.PCW"), error;
    ASSERT_TRUE(host::save(ws, &error)) << error;
    // The export needs just the saved file, so the workspace in this process can be given up here.
    host::reset();

    pctest::RunResult r =
        pctest::run({"pchost", "export", std::to_string(n), "F.sdf", "--ws", ws}, dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "pchost: note: molecule " + std::to_string(n) +
                         ": 1 atom of type DU left out\n");
    std::vector<ReadMolecule> out = read_back(dir.file("F.sdf"));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].name, "FRAGMENT");  // trailing blanks of the stored name dropped
    ASSERT_EQ(out[0].atoms.size(), 3u);
    EXPECT_EQ(out[0].atoms[1].symbol, "N");
    EXPECT_NEAR(out[0].atoms[1].x, 1.335, kTolerance);
    ASSERT_EQ(out[0].bonds.size(), 2u);
    EXPECT_EQ(out[0].bonds[0].atom1, 1);
    EXPECT_EQ(out[0].bonds[0].atom2, 2);
    EXPECT_EQ(out[0].bonds[0].order, 1);
    EXPECT_EQ(out[0].bonds[1].atom1, 2);
    EXPECT_EQ(out[0].bonds[1].atom2, 3);
}

TEST(ExportAll, EveryMoleculeGoesIntoOneSdf)
{
    Folder f;
    ASSERT_EQ(f.pchost({"import", example("IMATINIB.sdf")}).status, 0);
    ASSERT_EQ(f.pchost({"import", example("PARACET.smi")}).status, 0);
    ASSERT_EQ(f.pchost({"import", example("PEPTIDE.pdb")}).status, 0);
    pctest::RunResult r = f.pchost({"export", "--all", "ALL.sdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The molecules follow in the order of their import, and the names show that none is missing
    // or written twice.
    std::vector<ReadMolecule> out = read_back(f.file("ALL.sdf"));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].name, "IMATINIB");
    EXPECT_EQ(out[1].name, "PARACETAMOL");
    EXPECT_EQ(out[2].name, "PEPTIDE");
    EXPECT_EQ(out[2].atoms.size(), 31u);
}

TEST(ExportRefusals, OneLineAndNoFileLeftBehind)
{
    Folder f;
    ASSERT_EQ(f.pchost({"import", example("PARACET.smi")}).status, 0);
    std::string before = pctest::read_file(f.ws);
    // Status 2 marks arguments that are wrong in themselves, such as an unknown ending or molecule
    // number 0. Status 1 marks a well-formed request that cannot be carried out: no such molecule,
    // or a file that cannot be written. "one" is not a number, so it is looked up as a name and
    // gives 1.
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* part;
    };
    const Case cases[] = {
        {{"export", "9", "X.sdf"}, 1, "export: the workspace has no molecule 9"},
        {{"export", "1", "X.mol"}, 2, "X.mol: the name must end in .sdf, .mol2, .pdb or .xyz"},
        {{"export", "--all", "X.xyz"}, 2, "--all writes an SDF or a MOL2"},
        {{"export", "--all", "X.pdb"}, 2, "--all writes an SDF or a MOL2"},
        {{"export", "one", "X.sdf"}, 1, "export: no molecule is named 'one'"},
        {{"export", "0", "X.sdf"}, 2, "'0' is not a molecule number"},
        {{"export", "1"}, 2, "give MOLECULE and FILE"},
        {{"export", "1", "no/such/folder/X.sdf"}, 1, "no/such/folder/X.sdf: cannot write it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        pctest::RunResult r = f.pchost(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(pctest::split_lines(r.err).size(), 1u) << r.err;
        EXPECT_TRUE(contains(r.err, c.part)) << r.err;
    }
    // Several of the refused commands name X.sdf, so one check after the loop covers them
    // together.
    EXPECT_FALSE(pctest::file_exists(f.file("X.sdf")));
    EXPECT_EQ(pctest::read_file(f.ws), before);  // export only reads the workspace
    // An empty workspace is refused as well, instead of producing an SDF with no molecules in it.
    Folder empty;
    pctest::RunResult r = empty.pchost({"export", "--all", "E.sdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "the workspace has no molecules")) << r.err;
}

}  // namespace
