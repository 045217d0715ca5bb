// Files that state more than they hold, or more than the workspace can take, and SMILES
// strings whose embedding would take without bound: each is refused at once, with the
// limit named and the workspace as it was; a large but sound molecule still imports.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/import/session.h"
#include "tests/support/support.h"

using importtest::Folder;
using pctest::contains;

namespace {

// Carbon first, then its four hydrogens at alternating cube corners, about 1.09 from it (the
// square root of 3 x 0.63 squared). The bond loops below rely on this order: atom 1 is the centre
// and 2 to 5 hang on it. Coordinates are text so that the MOL2 writer can paste them unchanged,
// while the V2000 writer converts them for its fixed columns.
const char* kMethane[][4] = {{"C", "0.0", "0.0", "0.0"},
                             {"H", "0.63", "0.63", "0.63"},
                             {"H", "-0.63", "-0.63", "0.63"},
                             {"H", "-0.63", "0.63", "-0.63"},
                             {"H", "0.63", "-0.63", "-0.63"}};

// The counts line is pasted in as given, while the sections below it hold 5 atoms and 4 bonds
// whatever it says. A caller thus makes a file that is wrong in its counts alone, such as "6 4 0 0
// 0".
std::string mol2_methane(const std::string& counts)
{
    std::string s = "@<TRIPOS>MOLECULE\nmethane\n" + counts + "\nSMALL\nNO_CHARGES\n\n@<TRIPOS>ATOM\n";
    for (int k = 0; k < 5; ++k)
        s += std::to_string(k + 1) + " " + kMethane[k][0] + std::to_string(k + 1) + " " +
             kMethane[k][1] + " " + kMethane[k][2] + " " + kMethane[k][3] + " " +
             (k == 0 ? "C.3" : "H") + " 1 MOL 0.0\n";
    s += "@<TRIPOS>BOND\n";
    // k is the hydrogen's atom number, so the bond ids run 1 to 4, one behind it.
    for (int k = 2; k <= 5; ++k)
        s += std::to_string(k - 1) + " 1 " + std::to_string(k) + " 1\n";
    return s;
}

// Here counts is the whole counts line, version tag included, and its columns matter: V2000
// numbers are three wide, so "999999" reads as 999 atoms and 999 bonds.
std::string v2000_methane(const std::string& counts)
{
    std::string s = "methane\n  test\n\n" + counts + "\n";
    for (auto& a : kMethane) {
        char line[96];
        // Three coordinates of ten columns, a space and a symbol padded to three make the 34
        // characters that the short2000.sdf row falls short of.
        std::snprintf(line, sizeof line, "%10.4f%10.4f%10.4f %-3s 0  0  0  0  0  0  0  0  0  0  0  0\n",
                      std::atof(a[1]), std::atof(a[2]), std::atof(a[3]), a[0]);
        s += line;
    }
    for (int k = 2; k <= 5; ++k)
        s += "  1  " + std::to_string(k) + "  1  0\n";
    // The closing $$$$ makes each result a complete record, so results can be joined into a file
    // of several molecules.
    return s + "M  END\n$$$$\n";
}

// A V3000 record of carbons in a row (hydrogens left implicit) with the stated counts.
std::string v3000_chain(int n, const std::string& counts)
{
    std::string s = "chain\n  test\n\n  0  0  0     0  0            999 V3000\n"
                    "M  V30 BEGIN CTAB\nM  V30 COUNTS " + counts + " 0 0 0\nM  V30 BEGIN ATOM\n";
    // Carbons step 1.26 along x and alternate between 0.42 and 0 in y, which puts neighbours about
    // 1.33 apart.
    for (int k = 1; k <= n; ++k)
        s += "M  V30 " + std::to_string(k) + " C " + std::to_string(1.26 * k) + " " +
             (k % 2 ? "0.42" : "0") + " 0 0\n";
    s += "M  V30 END ATOM\nM  V30 BEGIN BOND\n";
    // A chain of n carbons has n - 1 bonds, so the rows with n = 8 really hold 7.
    for (int k = 1; k < n; ++k)
        s += "M  V30 " + std::to_string(k) + " 1 " + std::to_string(k) + " " +
             std::to_string(k + 1) + "\n";
    return s + "M  V30 END BOND\nM  V30 END CTAB\nM  END\n$$$$\n";
}

std::string pdb_carbons(int n)
{
    std::string s;
    char line[96];
    for (int k = 0; k < n; ++k) {
        // The atoms fill a grid of 700 by 50 places a layer, so no two coincide: 40000 atoms take
        // one layer of 35000 and part of a second. The largest x, 699 x 1.4 = 978.6, fits its
        // eight columns, and the remainder keeps the serial within five digits.
        std::snprintf(line, sizeof line,
                      "HETATM%5d  C   UNL     1    %8.3f%8.3f%8.3f  1.00  0.00           C\n",
                      k % 100000, (k % 700) * 1.4, (k / 700 % 50) * 1.4, (k / 35000) * 1.4);
        s += line;
    }
    return s + "END\n";
}

// Equal runs of "C(" and ")" around a "C" give nested branches: n = 30 is 31 atoms nested 30 deep,
// few enough to stay below the limit of 100 atoms and meet the one on nesting.
std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int k = 0; k < n; ++k)
        out += s;
    return out;
}

TEST(ImportHostileSizes, RefusedAtOnceWithTheLimitNamed)
{
    Folder f;
    // One molecule must be there already for the many.sdf row: its 32767 records would fit an
    // empty workspace, and exceed the limit by one only with this one.
    ASSERT_EQ(f.pchost({"import", "--smiles", "CCO"}).status, 0);
    const struct {
        const char* file;  // "" = the text is a SMILES string given with --smiles
        std::string text;
        // Each part listed must appear in the message. A row is built to meet the limit it names
        // and not another: 33 times "C1CC1." and a "C" is exactly 100 atoms, so the ring closures
        // are what is refused, and 70 carbons pass as atoms but make 212 with their 142 hydrogens.
        std::vector<std::string> reason;
    } rows[] = {
        // counts lines
        {"neg.mol2", mol2_methane("-5 -4 0 0 0"), {"states -5 atoms, a negative count"}},
        {"huge.mol2", mol2_methane("2000000000 2000000000 0 0 0"),
         {"states 2000000000 atoms, more than a molecule can hold (32767)"}},
        {"more.mol2", mol2_methane("6 4 0 0 0"), {"states 6 atoms but its ATOM section holds 5"}},
        {"bonds.mol2", mol2_methane("5 40 0 0 0"), {"states 40 bonds but its BOND section holds 4"}},
        {"v2000.sdf", v2000_methane("999999  0  0  0  0  0  0  0  0999 V2000"),
         {"states 999 atoms but the record holds"}},
        {"neg2000.sdf", v2000_methane(" -5  4  0  0  0  0  0  0  0  0999 V2000"),
         {"states -5 atoms, a negative count"}},
        {"v3000.sdf", v3000_chain(3, "2000000000 2000000000"),
         {"states 2000000000 atoms, more than a molecule can hold (32767)"}},
        {"neg3000.sdf", v3000_chain(3, "-5 -4"), {"states -5 atoms, a negative count"}},
        {"fewer3000.sdf", v3000_chain(8, "9 7"), {"states 9 atoms but the ATOM block holds 8"}},
        {"bonds3000.sdf", v3000_chain(8, "8 9"), {"states 9 bonds but the BOND block holds 7"}},
        {"short2000.sdf", [] {
             std::string s = v2000_methane("  5  4  0  0  0  0  0  0  0  0999 V2000");
             // The start of the line after the counts line, which is atom 1's; its text up to the
             // line end is swapped for one of 32 characters.
             size_t at = s.find("\n", s.find("V2000")) + 1;
             return s.replace(at, s.find('\n', at) - at, "    0.0000    0.0000    0.0000 C");
         }(), {"atom 1's line is 32 characters, shorter than its fields (34)"}},
        {"two.sdf", v2000_methane("  5  4  0  0  0  0  0  0  0  0999 V2000") +
                        v2000_methane("  5 99  0  0  0  0  0  0  0  0999 V2000"),
         {"record 2: the counts line states 99 bonds but the record holds"}},
        // molecules and atoms beyond the workspace's limits
        {"many.sdf", repeat(v2000_methane("  5  4  0  0  0  0  0  0  0  0999 V2000"), 32767),
         {"the file holds 32767 molecules and the workspace 1: a workspace holds at most 32767"}},
        {"bare.sdf", v3000_chain(30000, "30000 29999"),
         {"90002 atoms (hydrogens included), more than a molecule can hold (32767)"}},
        {"big.pdb", pdb_carbons(40000), {"the file holds 40000 atoms, more than a molecule can hold"}},
        // SMILES: the embedding's work
        {"", std::string(200, 'C'), {"a SMILES string of 200 atoms: its 3D embedding takes at most 100"}},
        {"", repeat("C(", 333) + "C" + repeat(")", 333), {"334 atoms"}},
        {"", repeat("C(", 30) + "C" + repeat(")", 30), {"branches nested 30 deep"}},
        {"", repeat("C1CC1.", 33) + "C", {"33 ring closures"}},
        {"", std::string(70, 'C'), {"212 atoms (hydrogens included), more than a SMILES string is embedded"}},
        {"deep.smi", repeat("C(", 30) + "C" + repeat(")", 30) + " deep\n", {"line 1: ", "nested 30 deep"}},
    };
    // Taken once, after the first import; since no row may change the workspace, it serves for
    // them all.
    const std::string before = pctest::read_file(f.ws);
    for (const auto& row : rows) {
        // SMILES rows have no file name, so the first reason tells them apart in a failure.
        SCOPED_TRACE(std::string(row.file) + " " + row.reason[0]);
        std::vector<std::string> args = {"import", row.file};
        if (*row.file)
            pctest::write_file(f.file(row.file), row.text);
        else
            args = {"import", "--smiles", row.text};
        pctest::RunResult r = f.pchost(args);
        // Status 1 is for refused input; a usage error would give 2.
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(pctest::split_lines(r.err).size(), 1u) << r.err;
        for (const std::string& part : row.reason)
            EXPECT_TRUE(contains(r.err, part)) << part << "\n" << r.err;
        EXPECT_EQ(pctest::read_file(f.ws), before);
    }
}

// A chain of 3,000 carbons with every hydrogen (9,002 atoms) imports; its reading no
// longer ranks every atom for stereo, which took minutes.
TEST(ImportHostileSizes, ALongChainWithItsHydrogensImports)
{
    Folder f;
    std::string s = "chain\n  test\n\n  0  0  0     0  0            999 V3000\nM  V30 BEGIN CTAB\n"
                    "M  V30 COUNTS 9002 9001 0 0 0\nM  V30 BEGIN ATOM\n";
    const int n = 3000;
    // Bonds are gathered apart because the BOND block must follow the whole ATOM block, while the
    // loop over hydrogens makes both at once.
    std::string bonds;
    // Hydrogens are numbered on from the carbons, the first being 3001.
    int atom = n, bond = 0;
    for (int k = 1; k <= n; ++k)
        s += "M  V30 " + std::to_string(k) + " C " + std::to_string(1.26 * k) + " " +
             (k % 2 ? "0.42" : "0") + " 0 0\n";
    for (int k = 1; k < n; ++k)
        bonds += "M  V30 " + std::to_string(++bond) + " 1 " + std::to_string(k) + " " +
                 std::to_string(k + 1) + "\n";
    for (int k = 1; k <= n; ++k) {
        // End carbons take three hydrogens and the others two: 3000 + 6002 = 9002 atoms and 2999 +
        // 6002 = 9001 bonds, as the COUNTS line states. Changing n means changing that line too.
        int hs = k == 1 || k == n ? 3 : 2;
        for (int h = 0; h < hs; ++h) {
            // The first two hydrogens lie on the side away from the neighbouring carbons, one each
            // way in z: above an odd carbon (0.42 + 0.55) and below an even one (-0.55).
            double y = (k % 2 ? 0.42 : 0) + (k % 2 ? 0.55 : -0.55);
            double z = h == 0 ? 0.89 : h == 1 ? -0.89 : 0;
            // The third hydrogen exists at the ends only and points outwards along the chain, at
            // its carbon's own y.
            double x = 1.26 * k + (h == 2 ? (k == 1 ? -1.0 : 1.0) : 0);
            s += "M  V30 " + std::to_string(++atom) + " H " + std::to_string(x) + " " +
                 std::to_string(h == 2 ? (k % 2 ? 0.42 : 0) : y) + " " + std::to_string(z) + " 0\n";
            // Uses the atom number just raised by the line before, so the atom must be written
            // first.
            bonds += "M  V30 " + std::to_string(++bond) + " 1 " + std::to_string(k) + " " +
                     std::to_string(atom) + "\n";
        }
    }
    s += "M  V30 END ATOM\nM  V30 BEGIN BOND\n" + bonds +
         "M  V30 END BOND\nM  V30 END CTAB\nM  END\n$$$$\n";
    pctest::write_file(f.file("chain.sdf"), s);
    pctest::RunResult r = f.pchost({"import", "chain.sdf"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The same totals as stated show that no hydrogen was added or dropped.
    EXPECT_TRUE(contains(r.out, "9002 atoms, 9001 bonds")) << r.out;
}

}  // namespace
