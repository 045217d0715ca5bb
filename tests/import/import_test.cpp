// pchost import end to end: the shipped example files of each format imported with their
// atom and bond types checked atom by atom, a molecule left as the loader leaves one,
// and bad input refused with one line while the workspace file stays byte for byte.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/import/session.h"
#include "tests/support/support.h"

using importtest::example;
using importtest::Folder;
using importtest::Shown;
using importtest::times;

namespace {

using pctest::contains;

// Imatinib in the order of its SMILES, hydrogens after the heavy atoms: the methyl, the
// toluene ring, the amide N-H and C=O, the benzamide ring, the CH2 and piperazine with its
// N-methyl, the aniline N-H between benzene and pyrimidine, pyrimidine and pyridine.
const std::string kImatinib =
    "C3 CAR CAR CAR CAR NAM C2 O2 CAR CAR CAR CAR C3 N3 C3 C3 N3 C3 C3 C3 CAR CAR CAR CAR "
    "NPL CAR NAR CAR CAR CAR CAR CAR CAR CAR NAR CAR NAR" + times(31, "H");
// Ala-Gly-Ser with a free amine and a free acid: N, CA, C, O, CB of each residue as the
// file has them, OXT last of the heavy atoms.
const std::string kPeptide =
    "N3 C3 C2 O2 C3 NAM C3 C2 O2 NAM C3 C2 O2 C3 O3 O3" + times(15, "H");
const std::string kParacetamol = "C3 C2 O2 NAM CAR CAR CAR CAR O3 CAR CAR" + times(9, "H");

struct ExampleCase {
    const char* file;
    const char* name;
    const std::string* types;
    int amide, aromatic, double_bonds;
    const char* reason;
};

TEST(ImportExamples, EachFormatGivesTheExpectedTypesAtomByAtom)
{
    const ExampleCase cases[] = {
        {"IMATINIB.sdf", "IMATINIB", &kImatinib, 1, 24, 1, "SDF, aromatic rings and an amide"},
        {"IMATINIB.mol2", "IMATINIB", &kImatinib, 1, 24, 1, "the same molecule as MOL2"},
        {"PEPTIDE.pdb", "PEPTIDE", &kPeptide, 2, 0, 3, "PDB peptide with hydrogens"},
        {"PARACET.smi", "PARACETAMOL", &kParacetamol, 1, 6, 1, "a SMILES line with a name"},
    };
    for (const ExampleCase& c : cases) {
        SCOPED_TRACE(c.reason);
        Folder f;
        pctest::RunResult r = f.pchost({"import", example(c.file)});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // every example has its hydrogens
        std::vector<int> made = importtest::imported(r.out);
        ASSERT_EQ(made.size(), 1u) << r.out;
        Shown s = f.show(made[0]);
        EXPECT_EQ(s.name, c.name);
        EXPECT_EQ(s.types(), *c.types);
        EXPECT_EQ(s.bonds_of("AMIDE"), c.amide);
        EXPECT_EQ(s.bonds_of("AROMATIC"), c.aromatic);
        EXPECT_EQ(s.bonds_of("DOUBLE"), c.double_bonds);
        EXPECT_EQ(s.bonds_of("TRIPLE"), 0);

        // the same file with CR-LF line ends, as a DOS editor leaves it
        std::string crlf;
        for (const std::string& line : pctest::split_lines(pctest::read_file(example(c.file))))
            crlf += line + "\r\n";
        std::string dos = std::string("DOS_") + c.file;
        pctest::write_file(f.file(dos), crlf);
        pctest::RunResult d = f.pchost({"import", dos});
        ASSERT_EQ(d.status, 0) << d.err;
        Shown t = f.show(importtest::imported(d.out).at(0));
        EXPECT_EQ(t.name, c.name);
        EXPECT_EQ(t.types(), *c.types);
        EXPECT_EQ(t.bonds.size(), s.bonds.size());
    }
}

// The amide bond is the C-N bond of the amide itself, not the N's other bond.
TEST(ImportExamples, TheAmideBondJoinsTheCarbonylCarbonAndItsNitrogen)
{
    Folder f;
    ASSERT_EQ(f.pchost({"import", example("IMATINIB.sdf")}).status, 0);
    Shown s = f.show(1);
    for (const importtest::ShownBond& b : s.bonds)
        if (b.type == "AMIDE") {
            EXPECT_EQ(b.atom1, 6);  // NAM
            EXPECT_EQ(b.atom2, 7);  // C2 of the C=O
        }
}

// As getmol leaves a molecule: named, shown in the main view with a picture, current;
// several imports in turn each make a new molecule.
TEST(ImportExamples, LeavesTheMoleculeAsTheLoaderDoes)
{
    Folder f;
    pctest::RunResult a = f.pchost({"import", example("IMATINIB.sdf")});
    pctest::RunResult b = f.pchost({"import", "--smiles", "CC(=O)Nc1ccc(O)cc1", "--name", "PARA"});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    pctest::RunResult list = f.pchost({"list"});
    std::vector<std::string> lines = pctest::split_lines(list.out);
    ASSERT_GE(lines.size(), 4u) << list.out;
    EXPECT_TRUE(contains(lines[1], "\"IMATINIB\"") && contains(lines[1], "68") && contains(lines[1], "main"))
        << lines[1];
    EXPECT_TRUE(contains(lines[2], "\"PARA\"") && contains(lines[2], "main")) << lines[2];
    int second = importtest::imported(b.out).at(0);
    EXPECT_TRUE(contains(list.out, "Current molecule: " + std::to_string(second))) << list.out;
    EXPECT_EQ(f.show(second).types(), kParacetamol);
}

// A lone atom is completed with unfilled valences from its geometry, as the loader does.
TEST(ImportExamples, ALoneAtomGetsItsUnfilledValences)
{
    Folder f;
    pctest::RunResult r = f.pchost({"import", "--smiles", "[Cl-]"});
    ASSERT_EQ(r.status, 0) << r.err;
    Shown s = f.show(importtest::imported(r.out).at(0));
    EXPECT_EQ(s.types(), "CL ~");
    ASSERT_EQ(s.bonds.size(), 1u);
}

TEST(ImportExamples, ASmilesStringGivesTheSameCoordinatesEveryTime)
{
    Folder one, two;
    for (const Folder* f : {&one, &two})
        ASSERT_EQ(f->pchost({"import", "--smiles", "CC(=O)Nc1ccc(O)cc1"}).status, 0);
    pctest::RunResult a = one.pchost({"show", "1"}), b = two.pchost({"show", "1"});
    EXPECT_EQ(a.out, b.out);
    // and they are 3D: not every z is 0
    bool flat = true;
    for (const importtest::ShownAtom& at : importtest::parse_show(a.out).atoms)
        flat = flat && at.z == 0.0;
    EXPECT_FALSE(flat);
}

TEST(ImportExamples, ASeveralRecordSdfGivesOneMoleculeARecord)
{
    Folder f;
    std::string sdf = pctest::read_file(example("IMATINIB.sdf"));
    pctest::write_file(f.file("TWO.sdf"), sdf + sdf);
    pctest::RunResult r = f.pchost({"import", "TWO.sdf", "--name", "BOTH"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<int> made = importtest::imported(r.out);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(f.show(made[1]).name, "BOTH");
    EXPECT_TRUE(contains(f.pchost({"list"}).out, "Current molecule: " + std::to_string(made[1])));
}

// The peptide without its hydrogens: the toolkit adds them, with coordinates, and says so.
TEST(ImportExamples, APdbWithoutHydrogensGetsThemWithANote)
{
    Folder f;
    std::string heavy;
    for (const std::string& line : pctest::split_lines(pctest::read_file(example("PEPTIDE.pdb"))))
        if (!(line.rfind("ATOM", 0) == 0 && line.size() >= 78 && line.substr(76, 2) == " H") &&
            line.rfind("CONECT", 0) != 0)
            heavy += line + "\n";
    pctest::write_file(f.file("NOH.pdb"), heavy);
    pctest::RunResult r = f.pchost({"import", "NOH.pdb"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "pchost: note: NOH.pdb: molecule 1: 15 hydrogens added (the file left "
                     "them implicit)\n");
    Shown s = f.show(importtest::imported(r.out).at(0));
    EXPECT_EQ(s.types(), kPeptide);
    // every hydrogen has a place of its own, about a bond length from its atom
    for (const importtest::ShownBond& b : s.bonds) {
        const importtest::ShownAtom &a1 = s.atoms.at(size_t(b.atom1 - 1)),
                                    &a2 = s.atoms.at(size_t(b.atom2 - 1));
        if (a1.type == "H" || a2.type == "H") {
            double dx = a1.x - a2.x, dy = a1.y - a2.y, dz = a1.z - a2.z;
            double d2 = dx * dx + dy * dy + dz * dz;
            EXPECT_GT(d2, 0.8 * 0.8);
            EXPECT_LT(d2, 1.2 * 1.2);
        }
    }
}

// A 2D drawing with implicit hydrogens: they are added in its plane, and both notes say so.
TEST(ImportExamples, A2dDrawingGetsItsHydrogensAndTwoNotes)
{
    Folder f;
    pctest::copy_file(pctest::source_dir() + "/fuzz/corpus/fuzz_import_sdf/indole-2d-implicit-h-v3000-sdf",
                      f.file("INDOLE.sdf"));
    pctest::RunResult r = f.pchost({"import", "INDOLE.sdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "pchost: note: INDOLE.sdf: molecule 1: 7 hydrogens added (the file left them "
              "implicit)\n"
              "pchost: note: INDOLE.sdf: molecule 1: the file gives 2D coordinates (a drawing): "
              "embedded in 3D from a fixed seed, with the stereo the drawing states "
              "(--keep-coordinates keeps it flat)\n");
    Shown s = f.show(importtest::imported(r.out).at(0));
    EXPECT_EQ(s.name, "INDOLE2D");
    EXPECT_EQ(s.types(), "CAR CAR CAR CAR NPL CAR CAR CAR CAR" + times(7, "H"));
}

// A V3000 SDF of n helium atoms in a row (no hydrogens to add).
std::string helium_sdf(int n)
{
    std::string s = "BIG\n  test\n\n  0  0  0     0  0            999 V3000\n"
                    "M  V30 BEGIN CTAB\nM  V30 COUNTS " + std::to_string(n) + " 0 0 0 0\n"
                    "M  V30 BEGIN ATOM\n";
    for (int k = 1; k <= n; ++k)
        s += "M  V30 " + std::to_string(k) + " He " + std::to_string(k * 3) + " 0 0 0\n";
    return s + "M  V30 END ATOM\nM  V30 END CTAB\nM  END\n$$$$\n";
}

struct BadCase {
    const char* file;
    std::string content;  // "-" = the file is not made
    std::vector<std::string> options;
    std::vector<std::string> reason;  // parts of the message after "<file>: "
    const char* why;
};

TEST(ImportBadInput, OneLineNamingTheFileAndTheWorkspaceAsBefore)
{
    Folder f;
    ASSERT_EQ(f.pchost({"import", example("PARACET.smi")}).status, 0);
    std::string sdf = pctest::read_file(example("IMATINIB.sdf"));
    std::string tin = sdf;
    tin.replace(tin.find(" C   0"), 6, " Sn  0");
    std::string xx = sdf;
    xx.replace(xx.find(" C   0"), 6, " Xx  0");
    const BadCase cases[] = {
        {"PEPTIDE.sdf", pctest::read_file(example("PEPTIDE.pdb")), {},
         {"does not begin with the numbers of atoms and bonds"},
         "a PDB file named as an SDF"},
        {"EMPTY.sdf", "", {}, {"the file is empty"}, "an empty file"},
        {"BLANK.pdb", "  \n\n", {}, {"the file is empty"}, "blank lines only"},
        {"TRUNC.sdf", sdf.substr(0, 900), {}, {"the counts line states 68 atoms but the record "
         "holds 12 lines"}, "a truncated SDF"},
        {"TWO.sdf", sdf + sdf.substr(0, 900), {}, {"record 2: the counts line states 68 atoms"},
         "a good record, then a truncated one: nothing is imported"},
        {"XX.sdf", xx, {}, {"Element 'Xx' not found"}, "an unknown element"},
        {"TIN.sdf", tin, {},
         {"molecule 1 'IMATINIB': atom 1 (Sn, not aromatic, SP3, 4 neighbours): ",
          "IMPORT.TAB has no rule for the element Sn: add a line for it"},
         "an element that no rule types"},
        {"BIG.sdf", helium_sdf(32768), {}, {"32768 atoms", "more than a molecule can hold"},
         "more atoms than a molecule can hold"},
        {"TEXT.pdb", "hello\n", {}, {"not a PDB file"}, "text that is no PDB"},
        {"TEXT.mol2", "hello\n", {}, {"not a MOL2 file"}, "text that is no MOL2"},
        {"HALF.mol2", pctest::read_file(example("IMATINIB.mol2")).substr(0, 3000), {},
         {"states 68 atoms but its ATOM section holds 39 lines"}, "a truncated MOL2"},
        {"RING.smi", "C1CC open ring\n", {}, {"line 1: not a SMILES string"}, "a bad SMILES"},
        {"NUL.sdf", std::string("\0\1\2", 3), {}, {"not a text file"}, "binary bytes"},
        {"DATA.txt", sdf, {"--format", "pdb"}, {"not a PDB file"}, "an SDF read as PDB"},
        {"MISSING.sdf", "-", {}, {"cannot open it"}, "no such file"},
    };
    std::string before = pctest::read_file(f.ws);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.why);
        if (c.content != "-")
            pctest::write_file(f.file(c.file), c.content);
        std::vector<std::string> args = {"import", c.file};
        args.insert(args.end(), c.options.begin(), c.options.end());
        pctest::RunResult r = f.pchost(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(pctest::split_lines(r.err).size(), 1u) << r.err;
        EXPECT_EQ(r.err.rfind(std::string("pchost: import: ") + c.file + ": ", 0), 0u) << r.err;
        for (const std::string& part : c.reason)
            EXPECT_TRUE(contains(r.err, part)) << part << "\n" << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(pctest::read_file(f.ws), before);
    }
}

TEST(ImportBadInput, ABadSmilesStringOrATooLongOne)
{
    Folder f;
    std::string before = pctest::read_file(f.ws);
    pctest::RunResult r = f.pchost({"import", "--smiles", "c1cc"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("pchost: import: SMILES 'c1cc': ", 0), 0u) << r.err;
    r = f.pchost({"import", "--smiles", std::string(1001, 'C')});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "1001 characters, longer than 1000")) << r.err;
    EXPECT_EQ(pctest::read_file(f.ws), before);
}

// A program holds the workspace: the import is refused at once and changes nothing.
TEST(ImportBadInput, AWorkspaceInUseIsLeftAlone)
{
    Folder f;
    std::string before = pctest::read_file(f.ws);
    int fd = open((f.ws + ".lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    pctest::RunResult r = f.pchost({"import", example("PARACET.smi")});
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(pctest::split_lines(r.err).size(), 1u) << r.err;
    EXPECT_TRUE(contains(r.err, "in use by another program")) << r.err;
    EXPECT_EQ(pctest::read_file(f.ws), before);
}

// Outside a workspace folder the missing workspace is named (not the rules table that
// would lie beside it), and nothing is written there.
TEST(ImportBadInput, OutsideAWorkspaceFolderThatIsWhatIsSaid)
{
    pctest::TempDir dir;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"pchost", "import", "--smiles", "CCO"},
          std::vector<std::string>{"pchost", "import", example("PARACET.smi")}}) {
        pctest::RunResult r = pctest::run(args, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "pchost: no workspace here: run 'pchost init' first\n") << args.back();
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(ImportBadInput, UsageErrorsGiveStatusTwo)
{
    Folder f;
    const std::vector<std::vector<std::string>> cases = {
        {"import"},
        {"import", "a.sdf", "b.sdf"},
        {"import", "a.sdf", "--smiles", "C"},
        {"import", "MOLECULE.DAT"},
        {"import", "a.sdf", "--format", "cml"},
        {"import", "--smiles", "C", "--format", "sdf"},
        {"import", "a.sdf", "--colour", "3"},
    };
    for (const std::vector<std::string>& args : cases) {
        pctest::RunResult r = f.pchost(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(pctest::split_lines(r.err).size(), 1u) << r.err;
    }
    // The suite's own files are pointed to their loader (a .mol by its content).
    pctest::copy_file(example("BENZENE.MOL"), f.file("benzene.mol"));
    for (const char* file : {"benzene.mol", "NMA.KOR"}) {
        pctest::RunResult r = f.pchost({"import", file});
        EXPECT_EQ(r.status, 2) << file;
        EXPECT_TRUE(contains(r.err, "with 'pchost run get")) << r.err;
    }
    pctest::RunResult help = f.pchost({"import", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(contains(help.out, "IMPORT.TAB"));
}

TEST(ImportRulesFile, InitCopiesItAndABrokenOneIsNamed)
{
    Folder f;
    EXPECT_EQ(pctest::read_file(f.file("IMPORT.TAB")),
              pctest::read_file(pctest::data_dir() + "/IMPORT.TAB"));
    std::string before = pctest::read_file(f.ws);
    pctest::write_file(f.file("IMPORT.TAB"), "C no SP3 * * * C3\nN maybe * * * * N3\n");
    pctest::RunResult r = f.pchost({"import", example("IMATINIB.sdf")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "IMPORT.TAB line 2: 'maybe' is not yes, no or *")) << r.err;
    // a rule naming a type the workspace lacks is named with its line
    pctest::write_file(f.file("IMPORT.TAB"), "* * * * * * CX9\n");
    r = f.pchost({"import", "--smiles", "C"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, "IMPORT.TAB line 1: atom type 'CX9' is not in the workspace")) << r.err;
    // --rules takes another table
    pctest::write_file(f.file("MINE.TAB"), "H * * * * * H\nC * * * * * C2\n");
    r = f.pchost({"import", "--smiles", "C", "--rules", "MINE.TAB"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(f.show(importtest::imported(r.out).at(0)).types(), "C2 H H H H");
    EXPECT_NE(pctest::read_file(f.ws), before);
}

}  // namespace
