// Chemistry that must hold on the way in and out, end to end through pchost and checked
// by the chemistry toolkit as a user's other programs run it (tests/import/chemtool.py):
// stereo kept through import, set-up, minimisation and export in SDF, MOL2 and PDB; 2D
// drawings embedded in 3D with the stereo they state; ring carbonyls and thiones as long
// as MMFF94 makes them; .mol files read by their content; the largest fragment of a salt.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/import/session.h"
#include "tests/support/support.h"

using importtest::example;
using importtest::Folder;
using importtest::Shown;
using pctest::contains;

namespace {

std::vector<std::string> chemtool(std::vector<std::string> args)
{
    args.insert(args.begin(), {"/usr/bin/python3", pctest::source_dir() + "/tests/import/chemtool.py"});
    pctest::RunResult r = pctest::run(args, "/");
    EXPECT_EQ(r.status, 0) << r.err;
    return pctest::split_lines(r.out);
}

// import, minsetup (picking the molecule), minim: the molecule's number.
int import_and_minimise(const Folder& f, const std::vector<std::string>& import_args)
{
    std::vector<std::string> args = {"import"};
    args.insert(args.end(), import_args.begin(), import_args.end());
    pctest::RunResult r = f.pchost(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<int> made = importtest::imported(r.out);
    if (made.empty())
        return 0;
    int n = made.back();
    pctest::write_file(f.file("pick.events"), "pick " + std::to_string(n) + " 1\n");
    r = f.pchost({"run", "minsetup", "--events", "pick.events"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    r = f.pchost({"run", "minim", "--events", "/dev/null"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return n;
}

double distance(const importtest::ShownAtom& a, const importtest::ShownAtom& b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                     (a.z - b.z) * (a.z - b.z));
}

struct StereoCase {
    const char* smiles;
    const char* why;
};
const StereoCase kStereo[] = {
    {"C/C=C/C", "E alkene"},
    {"C/C=C\\C", "Z alkene"},
    {"F/C=C(/Cl)C", "trisubstituted alkene"},
    {"C1CCC/C=C/CCC1", "trans double bond in an eight-membered ring"},
    {"C[C@@H](N)C(=O)O", "S centre (L-alanine)"},
    {"C[C@H](N)C(=O)O", "R centre (D-alanine)"},
    {"O=C(O)[C@H](O)[C@@H](O)C(=O)O", "meso compound (meso-tartaric acid)"},
    {"C[C@H]1CCCC[C@@H]1C", "cis ring substituents"},
    {"CCCCC/C=C\\C/C=C\\CCCCCCCC(=O)O", "linoleic acid, two Z double bonds"},
    {"CC(C)Cc1ccc([C@@H](C)C(=O)O)cc1", "S-ibuprofen"},
    {"C[C@]12CC[C@H]3[C@@H](CCC4=CC(=O)CC[C@@]43C)[C@@H]1CC[C@@H]2O", "testosterone"},
    {"OC[C@H]1O[C@@H](O)[C@H](O)[C@@H](O)[C@@H]1O", "beta-D-glucose"},
    {"CN1CCC[C@H]1c1cccnc1", "S-nicotine"},
};

std::vector<std::string> stereo_smiles()
{
    std::vector<std::string> s;
    for (const StereoCase& c : kStereo)
        s.push_back(c.smiles);
    return s;
}

// Every exported file read back by the toolkit gives the canonical isomeric SMILES of the
// input, after import, set-up and minimisation.
void expect_isomeric(const std::vector<std::string>& got, const std::vector<std::string>& want,
                     const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < want.size(); ++k) {
        SCOPED_TRACE(what + ": " + kStereo[k].why);
        EXPECT_EQ(got[k], want[k]);
    }
}

TEST(StereoRoundTrip, IsomericSmilesSurviveImportMinimisationAndExport)
{
    Folder f;
    std::vector<std::string> args = {"canon"};
    for (const std::string& s : stereo_smiles())
        args.push_back(s);
    std::vector<std::string> want = chemtool(args);
    std::vector<int> numbers;
    for (const std::string& s : stereo_smiles())
        numbers.push_back(import_and_minimise(f, {"--smiles", s}));
    ASSERT_EQ(f.pchost({"export", "--all", "ALL.sdf"}).status, 0);
    ASSERT_EQ(f.pchost({"export", "--all", "ALL.mol2"}).status, 0);
    expect_isomeric(chemtool({"isomeric", f.file("ALL.sdf")}), want, "SDF");
    expect_isomeric(chemtool({"isomeric", f.file("ALL.mol2")}), want, "MOL2");
    std::vector<std::string> pdb;
    for (int n : numbers) {
        std::string file = f.file("M" + std::to_string(n) + ".pdb");
        ASSERT_EQ(f.pchost({"export", std::to_string(n), file}).status, 0);
        std::vector<std::string> one = chemtool({"isomeric", file});
        pdb.push_back(one.empty() ? "" : one[0]);
    }
    expect_isomeric(pdb, want, "PDB");
}

// Drawings made by the toolkit's 2D layout (wedges for the centres) come out 3D with the
// same isomeric SMILES; --keep-coordinates keeps a drawing flat.
TEST(StereoRoundTrip, TwoDimensionalDrawingsAreEmbeddedWithTheirStereo)
{
    Folder f;
    std::vector<std::string> args = {"layout2d", f.file("DRAWN.sdf")};
    for (const std::string& s : stereo_smiles())
        args.push_back(s);
    chemtool(args);
    // What the drawings state, as the toolkit reads them (the 2D layout draws the ring's
    // trans double bond cis, and the drawing is what counts).
    std::vector<std::string> want = chemtool({"isomeric", f.file("DRAWN.sdf")});
    pctest::RunResult r = f.pchost({"import", "DRAWN.sdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "DRAWN.sdf: molecule 1: the file gives 2D coordinates (a "
                                "drawing): embedded in 3D from a fixed seed"))
        << r.err;
    std::vector<int> made = importtest::imported(r.out);
    ASSERT_EQ(made.size(), want.size());
    for (int n : made) {
        Shown s = f.show(n);
        double zmax = 0;
        for (const importtest::ShownAtom& a : s.atoms)
            zmax = std::max(zmax, std::fabs(a.z));
        EXPECT_GT(zmax, 0.3) << "molecule " << n << " is still flat";
    }
    ASSERT_EQ(f.pchost({"export", "--all", "BACK.sdf"}).status, 0);
    expect_isomeric(chemtool({"isomeric", f.file("BACK.sdf")}), want, "embedded drawing");

    r = f.pchost({"import", "DRAWN.sdf", "--keep-coordinates"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "the file gives 2D coordinates (a drawing): the molecule is flat"))
        << r.err;
    for (const importtest::ShownAtom& a : f.show(importtest::imported(r.out).at(0)).atoms)
        EXPECT_EQ(a.z, 0.0);
}

// The carbonyl carbons of xanthines, uracils, pyridones, quinolones and coumarins are
// aromatic ring atoms to the toolkit; their C=O (and a thiouracil's C=S) come out of the
// minimisation within 0.02 A of MMFF94's minimum from the same start.
TEST(RingCarbonyls, ExocyclicDoubleBondsAreAsLongAsMmff94MakesThem)
{
    struct Case {
        const char* smiles;
        const char* why;
    };
    const Case cases[] = {
        {"Cn1cnc2c1c(=O)n(C)c(=O)n2C", "caffeine (xanthine)"},
        {"O=c1cc[nH]c(=O)[nH]1", "uracil"},
        {"O=c1cccc[nH]1", "2-pyridone"},
        {"CCn1cc(C(=O)O)c(=O)c2ccc(C)nc21", "nalidixic acid (quinolone)"},
        {"O=c1ccc2ccccc2o1", "coumarin"},
        {"CCCc1cc(=O)[nH]c(=S)[nH]1", "propylthiouracil (C=S)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Folder f;
        ASSERT_EQ(f.pchost({"import", "--smiles", c.smiles}).status, 0);
        ASSERT_EQ(f.pchost({"export", "1", "START.sdf"}).status, 0);
        std::vector<std::string> reference = chemtool({"mmff", f.file("START.sdf")});
        Shown s = f.show(import_and_minimise(f, {"START.sdf"}));
        int checked = 0;
        for (const std::string& line : reference) {
            std::istringstream w(line);
            int i = 0, j = 0;
            double mmff = 0;
            w >> i >> j >> mmff;
            const std::string& ti = s.atoms.at(size_t(i - 1)).type;
            const std::string& tj = s.atoms.at(size_t(j - 1)).type;
            bool exocyclic = (ti == "CAR" && (tj == "O2" || tj == "S2")) ||
                             (tj == "CAR" && (ti == "O2" || ti == "S2"));
            if (!exocyclic)
                continue;
            ++checked;
            double ours = distance(s.atoms[size_t(i - 1)], s.atoms[size_t(j - 1)]);
            EXPECT_NEAR(ours, mmff, 0.02) << "bond " << i << "-" << j;
        }
        EXPECT_GT(checked, 0);
    }
}

// MOL2 and PDB for the viewers: atom names unique within the molecule, elements filled,
// the bonds as CONECT records; "~" atoms left out with the note, as for SDF.
TEST(ExportViewerFormats, NamesElementsAndBondsOfMol2AndPdb)
{
    Folder f;
    ASSERT_EQ(f.pchost({"import", example("IMATINIB.sdf")}).status, 0);
    ASSERT_EQ(f.pchost({"export", "1", "I.pdb"}).status, 0);
    std::vector<std::string> names;
    int conect_pairs = 0;
    for (const std::string& line : pctest::split_lines(pctest::read_file(f.file("I.pdb")))) {
        if (line.rfind("HETATM", 0) == 0) {
            ASSERT_GE(line.size(), 78u) << line;
            std::string name = line.substr(12, 4), element = line.substr(76, 2);
            EXPECT_NE(element, "  ") << line;
            EXPECT_NE(name.find(element[0] == ' ' ? element.substr(1) : element),
                      std::string::npos) << line;
            for (const std::string& n : names)
                EXPECT_NE(n, name) << "atom name used twice";
            names.push_back(name);
        } else if (line.rfind("CONECT", 0) == 0) {
            std::istringstream w(line.substr(6));
            int from, to;
            w >> from;
            while (w >> to)
                conect_pairs += to > from;  // each bond once, from its lower atom
        }
    }
    EXPECT_EQ(names.size(), 68u);
    EXPECT_GE(conect_pairs, 72);  // 72 bonds, a double bond repeated
    ASSERT_EQ(f.pchost({"export", "1", "I.mol2"}).status, 0);
    std::string mol2 = pctest::read_file(f.file("I.mol2"));
    EXPECT_TRUE(contains(mol2, " N.am ")) << "the amide nitrogen";
    EXPECT_TRUE(contains(mol2, " am\n")) << "the amide bond";
    std::vector<std::string> want = chemtool({"isomeric", example("IMATINIB.sdf")});
    EXPECT_EQ(chemtool({"isomeric", f.file("I.pdb")}), want);
    EXPECT_EQ(chemtool({"isomeric", f.file("I.mol2")}), want);

    ASSERT_EQ(f.pchost({"import", "--smiles", "[Cl-]", "--name", "CHLORIDE"}).status, 0);
    for (const char* file : {"CL.mol2", "CL.pdb"}) {
        SCOPED_TRACE(file);
        pctest::RunResult r = f.pchost({"export", "3", file});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "pchost: note: molecule 3: 1 atom of type ~ left out\n");
        EXPECT_EQ(chemtool({"isomeric", f.file(file)}), std::vector<std::string>{"[Cl-]"});
    }
}

// A file named .mol is read by what it holds.
TEST(MolByContent, MolfilesAreImportedAndTheSuitesFilesPointedToGetmol)
{
    Folder f;
    std::string v2000 = pctest::read_file(example("IMATINIB.sdf"));
    v2000 = v2000.substr(0, v2000.find("$$$$"));
    std::string v3000 = pctest::read_file(pctest::source_dir() +
                                          "/fuzz/corpus/fuzz_import_sdf/indole-2d-implicit-h-v3000-sdf");
    pctest::write_file(f.file("imatinib.mol"), v2000);
    pctest::write_file(f.file("INDOLE.MOL"), v3000);
    for (const char* file : {"imatinib.mol", "INDOLE.MOL"}) {
        SCOPED_TRACE(file);
        pctest::RunResult r = f.pchost({"import", file});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(importtest::imported(r.out).size(), 1u) << r.out;
    }
    std::string before = pctest::read_file(f.ws);
    pctest::copy_file(example("BENZENE.MOL"), f.file("BENZENE.MOL"));
    pctest::RunResult r = f.pchost({"import", "BENZENE.MOL"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "BENZENE.MOL: a molecule file of this suite")) << r.err;
    EXPECT_TRUE(contains(r.err, "'pchost run getmol'")) << r.err;

    pctest::write_file(f.file("NOTES.mol"), "shopping list\neggs\nmilk\nbread\n");
    r = f.pchost({"import", "NOTES.mol"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(pctest::split_lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, "NOTES.mol: neither an MDL molfile")) << r.err;
    EXPECT_EQ(pctest::read_file(f.ws), before);
}

// Salts: --largest-fragment keeps the drug and names what it left; without it a record
// of several fragments imports as it is, and an element no rule types is named with what
// to do.
TEST(Fragments, TheLargestOrganicFragmentIsKeptOnlyWhenAsked)
{
    Folder f;
    const char* sodium = "CC(=O)Oc1ccccc1C(=O)[O-].[Na+]";
    const char* hydrochloride = "CN1CCC[C@H]1c1cccnc1.Cl";
    std::string before = pctest::read_file(f.ws);
    pctest::RunResult r = f.pchost({"import", "--smiles", sodium});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(pctest::split_lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, "has no rule for the element Na")) << r.err;
    EXPECT_TRUE(contains(r.err, "--largest-fragment")) << r.err;
    EXPECT_EQ(pctest::read_file(f.ws), before);

    r = f.pchost({"import", "--smiles", sodium, "--largest-fragment"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "the largest organic fragment kept; left out: Na+")) << r.err;
    Shown s = f.show(importtest::imported(r.out).at(0));
    EXPECT_EQ(s.atoms.size(), 20u);  // C9H7O4 with its hydrogens

    r = f.pchost({"import", "--smiles", hydrochloride});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.show(importtest::imported(r.out).at(0)).atoms.size(), 28u);  // with HCl
    r = f.pchost({"import", "--smiles", hydrochloride, "--largest-fragment"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "left out: HCl")) << r.err;
    EXPECT_EQ(f.show(importtest::imported(r.out).at(0)).atoms.size(), 26u);
}

// A flat drawing for which no 3D coordinates exist (two centres of a bicyclobutane drawn
// against each other) is refused with the reason and the way round it.
TEST(FlatDrawings, OneThatCannotBeEmbeddedIsRefusedAndNothingImported)
{
    Folder f;
    chemtool({"layout2d", f.file("STRAINED.sdf"), "C[C@]12C[C@@]1(C)C2"});
    std::string before = pctest::read_file(f.ws);
    pctest::RunResult r = f.pchost({"import", "STRAINED.sdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(pctest::split_lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, "STRAINED.sdf: a flat drawing (no 3D coordinates could be found "
                                "for it): import it flat with --keep-coordinates"))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(pctest::read_file(f.ws), before);
    r = f.pchost({"import", "STRAINED.sdf", "--keep-coordinates"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
