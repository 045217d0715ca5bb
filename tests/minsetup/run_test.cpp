// minsetup end to end: scripted runs under pchost on workspace folders made by pchost
// init, checked against the printed lines, the request log, the workspace afterwards and
// what pchost ff shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pclib/ff/ffdata.h"
#include "tests/getmol/session.h"

using looptest::Session;

namespace {

// Runs minsetup on real workspace folders and checks what it prints, requests and leaves behind. A
// test usually fills a Session with molecule files, loads them with getmol, then runs minsetup
// with scripted events. The results are read from s.out, from the request log through own_menu()
// and menu_removed(), and from the saved workspace through ff_data() and molecules(). Those last
// two attach the workspace to this process and must let go of it before another program runs.
constexpr const char* kTables[] = {"MINBND.TAB", "MINANG.TAB",  "MINTOR.TAB",
                                   "MINOOP.TAB", "MINVDWR.TAB", "MINVDWE.TAB"};

std::string hex(uint32_t off)
{
    char text[16];
    snprintf(text, sizeof text, "0x%08X", off);
    return text;
}

// The handle minsetup's own menu got (request 11 with 1, 1), 0 when none.
int own_menu(const Session& s)
{
    for (const std::string& line : s.log)
        if (line.rfind("11 menu_new a=1 b=1 -> ", 0) == 0)
            return std::stoi(line.substr(23));
    return 0;
}

bool menu_removed(const Session& s, int handle)
{
    // The space after the number keeps menu 1 from matching a line about menu 12.
    return s.count("14 menu_remove menu=" + std::to_string(handle) + " ") > 0;
}

// The workspace's force-field reference, 0 when none; with a copy of the structure.
uint32_t ff_data(Session& s, ForceFieldData* copy = nullptr)
{
    // Called for its side effect: it attaches the workspace, so that pc_comm can be read below.
    s.molecules();
    uint32_t off = pc_comm ? pc_comm->ff_data.off : 0;
    const ForceFieldData* f = off ? far_ptr(pc_comm->ff_data) : nullptr;
    // The structure is copied out before the reset. Its far references are then just offsets to
    // compare, not to follow, because the workspace they point into is gone.
    if (copy && f)
        *copy = *f;
    host::reset();  // lets the next program take the workspace
    return off;
}

std::vector<filetest::Molecule> molecules(Session& s)
{
    std::vector<filetest::Molecule> m = s.molecules();
    host::reset();
    return m;
}

std::string mol_file(const std::vector<std::array<float, 3>>& at, const char* type,
                     const std::vector<std::array<int, 2>>& bonds, const char* name)
{
    // Builds the text in fixed columns: a line with the two counts and the name, then one line per
    // atom and one per bond. Atoms are numbered from 1 in the order of the coordinates, so the
    // bond {1, 2} joins at[0] and at[1].
    std::string text;
    char line[96];
    snprintf(line, sizeof line, "%5d%8s%5d  %s\n", int(at.size()), "", int(bonds.size()), name);
    text += line;
    for (size_t k = 0; k < at.size(); ++k) {
        snprintf(line, sizeof line, "%5d %-4s %9.4f%9.4f%9.4f\n", int(k + 1), type, double(at[k][0]),
                 double(at[k][1]), double(at[k][2]));
        text += line;
    }
    for (size_t k = 0; k < bonds.size(); ++k) {
        snprintf(line, sizeof line, "%5d %5d %5d  SINGLE\n", int(k + 1), bonds[k][0], bonds[k][1]);
        text += line;
    }
    return text;
}

TEST(MinsetupRun, InitCopiesTheSixTables)
{
    Session s;
    // The session folder has its own copies of the tables, which is why later tests can delete or
    // rewrite one there without touching data/.
    for (const char* t : kTables)
        EXPECT_EQ(pctest::read_file(s.dir + "/" + t), pctest::read_file(pctest::data_dir() + "/" + t))
            << t;
}

TEST(MinsetupRun, SuccessLeavesTheStructureAndTheMenu)
{
    Session s;
    s.add_example("ETHANE.MOL");
    s.run("getmol", "item ETHANE\nquit\n");
    // With a single molecule loaded no pick is asked for, so the event script can be empty.
    s.run("minsetup", "");
    EXPECT_EQ(s.last.status, 0) << s.last.err;
    EXPECT_EQ(s.out, (std::vector<std::string>{"SETTING UP", "SETUP COMPLETE"}));
    int menu = own_menu(s);
    EXPECT_NE(menu, 0);
    EXPECT_FALSE(menu_removed(s, menu)) << "minim removes it";
    EXPECT_EQ(s.count("23 "), 0) << "no '~' atom: no redisplay";
    ForceFieldData f{};
    ASSERT_NE(ff_data(s, &f), 0u);
    EXPECT_EQ(f.menu_handle, menu);
    EXPECT_EQ(f.mol_id, 1);
    // Ethane has one C-C bond and six C-H bonds.
    EXPECT_EQ(f.n_bonds, 7);

    pctest::RunResult ff = s.pchost({"ff"});
    ASSERT_EQ(ff.status, 0) << ff.err;
    std::vector<std::string> lines = pctest::split_lines(ff.out);
    ASSERT_GE(lines.size(), 4u) << ff.out;
    EXPECT_EQ(lines[0], "Force-field data of molecule 1 \"ETHANE\"");
    EXPECT_EQ(lines[1], "8 atoms, 3 force-field types (the wildcard's included)");
    // The counts follow from ethane's shape. Each carbon has four neighbours, giving 6 angles, 12
    // in all; the central bond has 3 x 3 = 9 torsions. Of the 28 atom pairs, 7 are bonded and 12
    // share a neighbour, which leaves 9 van der Waals pairs. The two bond parameter sets are C3-C3
    // and C3-H.
    EXPECT_EQ(lines[2], "Terms: 7 bond (2 parameter sets), 12 angle, 9 torsion, 0 out-of-plane; "
                        "9 van der Waals pairs");
    EXPECT_EQ(lines[3], "Default values kept: none (every term reached by a table record)");
    EXPECT_EQ(ff.out.find("Bond terms"), std::string::npos) << "terms only with --terms";
    pctest::RunResult terms = s.pchost({"ff", "--terms"});
    ASSERT_EQ(terms.status, 0) << terms.err;
    EXPECT_NE(terms.out.find("     1  C3(1)-C3(2)              r0   1.5140  K   699.60"),
              std::string::npos)
        << terms.out;
    EXPECT_NE(terms.out.find("     9  H(5)-C3(1)-C3(2)-H(8)            n   3  V   0.2354"),
              std::string::npos)
        << terms.out;
    EXPECT_NE(terms.out.find("     9  H(5)-H(8)                R  2.8860  eps  0.0440"),
              std::string::npos);
    EXPECT_EQ(terms.out.find("default"), std::string::npos);
}

TEST(MinsetupRun, UnfilledValencesAreRemovedAndTheMoleculeRedisplayed)
{
    Session s;
    s.add_example("CARBON.MOL");
    s.run("getmol", "item CARBON\nquit\n");
    s.run("minsetup", "");
    EXPECT_EQ(s.last.status, 0) << s.last.out;
    // Ethane above made no such request; here atoms are removed, so the picture has to be rebuilt.
    EXPECT_EQ(s.count("23 picture_delete"), 1) << "the old picture goes";
    EXPECT_EQ(s.count("20 "), 1) << "a new one is built";
    std::vector<filetest::Molecule> mols = molecules(s);
    ASSERT_EQ(mols.size(), 1u);
    ASSERT_EQ(mols[0].atoms.size(), 1u);
    EXPECT_EQ(mols[0].bonds.size(), 0u);
    // A lone atom without bonds still gets a force-field structure.
    EXPECT_NE(ff_data(s), 0u);
}

TEST(MinsetupRun, CoincidentAtomsAreMovedApartInZ)
{
    Session s;
    // The first three atoms coincide; the fourth is 0.0011 away in x, just beyond the 0.001 limit.
    s.add_file("SAME.MOL", mol_file({{1, 2, 3}, {1, 2, 3}, {1, 2, 3}, {1.0011f, 2, 3}}, "C3",
                                    {{1, 2}, {2, 3}, {3, 4}}, "SAME"));
    s.run("getmol", "item SAME\nquit\n");
    s.run("minsetup", "");
    EXPECT_EQ(s.last.status, 0) << s.last.out;
    std::vector<filetest::Molecule> mols = molecules(s);
    ASSERT_EQ(mols.size(), 1u);
    const auto& a = mols[0].atoms;
    // Of the three coincident atoms the last keeps its place, the second ends 0.001 higher and the
    // first 0.002 higher, so neighbours are 0.001 apart. The comparison allows a few units in the
    // last place for float rounding.
    EXPECT_FLOAT_EQ(a[0].z, 3.002f);
    EXPECT_FLOAT_EQ(a[1].z, 3.001f);
    EXPECT_FLOAT_EQ(a[2].z, 3.0f);
    EXPECT_FLOAT_EQ(a[3].z, 3.0f) << "more than 0.001 apart in x: left alone";
    EXPECT_FLOAT_EQ(a[0].x, 1.0f);
}

TEST(MinsetupRun, EndsWithoutAStructure)
{
    struct Row {
        const char* reason;
        const char* remove_table;
        const char* events;
        int status;
        std::vector<std::string> out;
    };
    const Row rows[] = {
        {"cancelled pick: no message, status 0", nullptr, "quit\n", 0,
         {"SETTING UP", "Pick molecule to be minimized"}},
        {"a missing table", "MINTOR.TAB", "pick 1 1\n", 255,
         {"SETTING UP", "Pick molecule to be minimized", "error reading MINTOR.TAB",
          "*** ERROR OCCURRED IN SETUP ***"}},
        {"another missing table", "MINVDWE.TAB", "pick 3 1\n", 255,
         {"SETTING UP", "Pick molecule to be minimized", "error reading MINVDWE.TAB",
          "*** ERROR OCCURRED IN SETUP ***"}},
    };
    // Each row gets a new session, since a row may delete a table. Two molecules are loaded so
    // that the set-up has to ask for a pick.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        s.add_example("ETHANE.MOL");
        s.add_example("METHANOL.MOL");
        s.run("getmol", "item ETHANE\nitem METHANOL\nquit\n");
        if (r.remove_table)
            std::remove((s.dir + "/" + r.remove_table).c_str());
        s.run("minsetup", r.events);
        EXPECT_EQ(s.last.status, r.status);
        EXPECT_EQ(s.out, r.out);
        // On these paths minsetup removes its own menu, whereas after a success the menu stays and
        // its handle is kept in the structure.
        EXPECT_TRUE(menu_removed(s, own_menu(s)));
        EXPECT_EQ(ff_data(s), 0u);
    }
}

TEST(MinsetupRun, MoreThan255AtomsAreRefused)
{
    Session s;
    std::vector<std::array<float, 3>> at;
    std::vector<std::array<int, 2>> bonds;
    // 256 atoms is one past the limit. They form a 16 x 16 grid with 1.5 between neighbours, so
    // none coincide. Bonds run along the rows only: k = 16 starts a row and adds none, k = 17 adds
    // {17, 18}.
    for (int k = 0; k < 256; ++k) {
        at.push_back({1.5f * float(k % 16), 1.5f * float(k / 16), 0});
        if (k % 16)
            bonds.push_back({k, k + 1});
    }
    s.add_file("BIG.MOL", mol_file(at, "C3", bonds, "BIG"));
    s.run("getmol", "item BIG\nquit\n");
    s.run("minsetup", "");
    EXPECT_EQ(s.last.status, 255);
    EXPECT_EQ(s.out, (std::vector<std::string>{"SETTING UP",
                                               "MOLECULE 1 HAS 256 ATOMS: AT MOST 255 CAN BE SET UP",
                                               "*** ERROR OCCURRED IN SETUP ***"}));
    EXPECT_EQ(ff_data(s), 0u);
}

// The limit is checked before the passes over all pairs of atoms: a molecule too large is
// refused as it is, its colliding atoms not moved apart.
TEST(MinsetupRun, AMoleculeTooLargeIsRefusedUnchanged)
{
    Session s;
    std::vector<std::array<float, 3>> at;
    for (int k = 0; k < 300; ++k)
        at.push_back({1.5f * float(k % 20), 1.5f * float(k / 20), 0});
    at[1] = at[0];  // a collision the set-up would nudge apart
    s.add_file("BIG.MOL", mol_file(at, "C3", {}, "BIG"));
    s.run("getmol", "item BIG\nquit\n");
    // Taken from the workspace after loading, not from the literals, so rounding in the file's
    // text cannot upset the exact comparison below.
    const auto before = molecules(s)[0].atoms;
    s.run("minsetup", "");
    EXPECT_EQ(s.last.status, 255);
    EXPECT_EQ(s.out, (std::vector<std::string>{"SETTING UP",
                                               "MOLECULE 1 HAS 300 ATOMS: AT MOST 255 CAN BE SET UP",
                                               "*** ERROR OCCURRED IN SETUP ***"}));
    const auto after = molecules(s)[0].atoms;
    ASSERT_EQ(after.size(), before.size());
    for (size_t k = 0; k < after.size(); ++k)
        EXPECT_EQ(after[k].z, before[k].z) << "atom " << k + 1;
}

TEST(MinsetupRun, ASecondSetUpReleasesTheFirst)
{
    Session s;
    s.add_example("ETHANE.MOL");
    s.run("getmol", "item ETHANE\nquit\n");
    s.run("minsetup", "");
    // Must be read before the second run: the log holds the requests of the latest run only, and
    // own_menu() will then find the new menu.
    int first_menu = own_menu(s);
    ForceFieldData f{};
    uint32_t first = ff_data(s, &f);
    ASSERT_NE(first, 0u);
    std::vector<uint32_t> blocks;
    // Offsets of four blocks the structure refers to and of the structure itself. The second run
    // must release each exactly once, and each release must report 1.
    for (uint32_t off : {f.coords.off, f.bonds.off, f.vdw_pairs.off, f.term_energy.off, first})
        blocks.push_back(off);
    const float x_before = molecules(s)[0].atoms[0].x;

    s.run("minsetup", "");
    EXPECT_EQ(s.last.status, 0);
    EXPECT_TRUE(menu_removed(s, first_menu)) << "the first structure's menu";
    EXPECT_FALSE(menu_removed(s, own_menu(s)));
    for (uint32_t off : blocks)
        EXPECT_EQ(s.count("3 release block=" + hex(off) + " -> 1"), 1) << hex(off);
    EXPECT_EQ(s.count("7 redraw"), 0) << "no coordinates written back";
    EXPECT_NE(ff_data(s), 0u);
    EXPECT_EQ(molecules(s)[0].atoms[0].x, x_before);
}

TEST(MinsetupRun, BadEntryPoint)
{
    pctest::TempDir tmp;
    // Started directly in an empty folder instead of through a session, minsetup has to refuse to
    // run.
    pctest::RunResult r = pctest::run({"minsetup"}, tmp.path);
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("*** ERROR: Bad entry point ***"), std::string::npos) << r.out;
}

TEST(MinsetupRun, PchostFfWithoutData)
{
    Session s;
    pctest::RunResult r = s.pchost({"ff"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "pchost: ff: the workspace holds no force-field data (run minsetup)\n");
    // Status 2 marks a wrong option and 1 missing data, while the help succeeds even without data.
    EXPECT_EQ(s.pchost({"ff", "--bogus"}).status, 2);
    EXPECT_EQ(s.pchost({"ff", "--help"}).status, 0);
}

// Every sample molecule sets up with every term reached by a table record.
TEST(MinsetupRun, EverySampleMoleculeSetsUpWithoutDefaults)
{
    Session s;
    for (const char* f : {"BENZENE.MOL", "ETHANE.MOL", "METHANOL.MOL", "ACETIC.MOL", "NMA.MOL",
                          "ACETONIT.MOL", "CYCLOPRO.MOL", "CARBON.MOL", "ACETONE.O85",
                          "PROPENE.O85", "BENZENE.KOR", "NMA.KOR", "BUTANEA.MOL", "BUTANEG.MOL"})
        s.add_example(f);
    s.run("getmol", pctest::read_file(pctest::source_dir() + "/examples/demo-getmol.events"));
    s.run("getmol", "item BUTANEA\nitem BUTANEG\nquit\n");
    s.run("getkor", "item BENZENE\nitem NMA\nquit\n");
    s.run("mm2read", "type ACETONE.O85\n");
    s.run("mm2read", "type PROPENE.O85\n");
    std::vector<int16_t> ids;
    s.molecules();
    // Walks the linked blocks of the molecule table and skips empty slots. The ids are collected
    // before the reset, because the far pointers need the attached workspace.
    for (MolTableBlock* b = far_ptr(pc_comm->mol_table); b; b = far_ptr(b->next))
        for (const Far<MolHeader>& slot : b->slot)
            if (const MolHeader* h = far_ptr(slot))
                ids.push_back(h->id);
    host::reset();
    // One id for each of the 14 files added above, so a molecule that failed to load is noticed
    // here.
    ASSERT_EQ(ids.size(), 14u);
    for (int16_t id : ids) {
        SCOPED_TRACE(id);
        // Several molecules are loaded, so each run must name its own by id. All runs share one
        // workspace, and each set-up takes the place of the one before.
        s.run("minsetup", "pick " + std::to_string(id) + " 1\n");
        EXPECT_EQ(s.last.status, 0) << s.last.out;
        EXPECT_EQ(s.out.back(), "SETUP COMPLETE");
        EXPECT_EQ(s.line_with("TERMS LEFT AT DEFAULTS"), -1) << s.last.out;
        pctest::RunResult ff = s.pchost({"ff", "--terms"});
        EXPECT_EQ(ff.status, 0) << ff.err;
        EXPECT_NE(ff.out.find("Default values kept: none"), std::string::npos) << ff.out;
        // The search is case-sensitive, so the heading \"Default values kept\" does not match;
        // only the mark at the end of a term would.
        EXPECT_EQ(ff.out.find("  default"), std::string::npos) << ff.out;
    }
}

TEST(MinsetupRun, ATrimmedTableLeavesDefaultsCountedAndMarked)
{
    Session s;
    s.add_example("ETHANE.MOL");
    s.run("getmol", "item ETHANE\nquit\n");
    // The only record left is for a C2-C2 centre. Ethane's central bond is C3-C3, so all 9
    // torsions stay at their defaults, which is reported but is not an error.
    pctest::write_file(s.dir + "/MINTOR.TAB", "* C2 C2 * 5.0 -2\n");
    s.run("minsetup", "");
    EXPECT_EQ(s.last.status, 0);
    EXPECT_EQ(s.out, (std::vector<std::string>{
                         "SETTING UP",
                         "TERMS LEFT AT DEFAULTS: 9 (BOND 0 ANGLE 0 TORSION 9 OOP 0 VDW 0)",
                         "SETUP COMPLETE"}));
    pctest::RunResult ff = s.pchost({"ff", "--terms"});
    EXPECT_NE(ff.out.find("Default values kept: 9 (bond 0, angle 0, torsion 9, out-of-plane 0, "
                          "van der Waals 0)"),
              std::string::npos)
        << ff.out;
    // The default V is 0.2000, where the full table gave 0.2354 for the same kind of torsion.
    EXPECT_NE(ff.out.find("     1  H(3)-C3(1)-C3(2)-H(6)            n   3  V   0.2000  default"),
              std::string::npos)
        << ff.out;
}

}  // namespace

namespace {

// A structure damaged in the workspace is named, never followed.
TEST(MinsetupRun, PchostFfRefusesADamagedStructure)
{
    struct Row {
        const char* reason;
        void (*damage)(ForceFieldData* f);
        const char* says;
    };
    // The rows cover a count out of range, an empty reference, an atom number beyond ethane's 8
    // and a reference to a bad offset.
    const Row rows[] = {
        {"atom count", [](ForceFieldData* f) { f->n_atoms = 999; }, "its counts are out of range"},
        {"bond block", [](ForceFieldData* f) { f->bonds = Far<BondTerm>{0}; }, "it has lost its bond terms"},
        {"bond atom",
         [](ForceFieldData* f) { far_array(f->bonds, 1)[0].b = 50; },
         "a bond term names an atom out of range"},
        {"pair set", [](ForceFieldData* f) { f->vdw_pairs = Far<UtlSet>{12345678}; },
         "it has lost its van der Waals data"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.reason);
        Session s;
        s.add_example("ETHANE.MOL");
        s.run("getmol", "item ETHANE\nquit\n");
        s.run("minsetup", "");
        // Attaches the workspace and keeps it attached, unlike ff_data(), because the damage is
        // done in place.
        s.molecules();
        ForceFieldData* f = far_ptr(pc_comm->ff_data);
        ASSERT_NE(f, nullptr);
        r.damage(f);
        std::string error;
        // Saving must come before the reset, or pchost would read the undamaged file.
        ASSERT_TRUE(host::save(s.dir + "/WORKSPACE.PCW", &error)) << error;
        host::reset();
        pctest::RunResult ff = s.pchost({"ff", "--terms"});
        EXPECT_EQ(ff.status, 1);
        EXPECT_EQ(ff.err, std::string("pchost: ff: the force-field data cannot be read: ") + r.says + "\n");
        // Nothing on standard output shows that the structure is checked before any of it is
        // printed.
        EXPECT_EQ(ff.out, "");
    }
}

}  // namespace
