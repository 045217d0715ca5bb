// The host's atom type and pair tables of a fresh workspace, read as the programs see
// them through the CommArea, and the messages for broken table files.
#include <gtest/gtest.h>

#include "pclib/host/host.h"
#include "pclib/mol/records.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace {

// Finds one pair entry the way a program would: type numbers from type_of go through pc_pair_index
// into the far array that the CommArea points to, and the result is null when that array does not
// resolve. Both tests use it on tables that host::workspace_new has just built from an atom and a
// bond file, the first on the shipped files and the second on small files written to a temporary
// folder. Each test resets the host before it builds and again at its end, so no workspace passes
// from one to the other.
const PairEntry* pair_of(const CommArea* comm, int a, int b)
{
    const PairEntry* table = far_array(comm->pair_table, pc_pair_entries(comm->n_atom_types));
    return table ? &table[pc_pair_index(a, b)] : nullptr;
}

// Type numbers start at 1, so the record at index 0 gives 1. An unknown name or a table that does
// not resolve gives 0, which is no type's number.
int type_of(const CommArea* comm, const char* name)
{
    const AtomTypeRecord* t = far_array(comm->atom_types, uint32_t(comm->n_atom_types));
    for (int k = 0; t && k < comm->n_atom_types; ++k)
        if (std::string(t[k].name) == name)
            return k + 1;
    return 0;
}

TEST(HostTables, DefaultTablesAsTheProgramsSeeThem)
{
    // Host state is global to the process, so the tables of an earlier test must go first.
    host::reset();
    std::vector<std::string> geom;
    std::string error;
    ASSERT_TRUE(host::workspace_new(pctest::data_dir() + "/ATOMTYPE.TAB",
                                    pctest::data_dir() + "/BONDTYPE.TAB", &geom, &error))
        << error;
    const CommArea* comm = far_ptr(host_comm_area());
    ASSERT_NE(comm, nullptr);
    EXPECT_TRUE(comm->mol_table.null());
    EXPECT_EQ(comm->n_mols, 0);
    ASSERT_EQ(comm->n_atom_types, 27);
    ASSERT_EQ(geom.size(), 27u);
    const AtomTypeRecord* t = far_array(comm->atom_types, 27);
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t[0].name, "C3");
    EXPECT_EQ(t[0].color, 7);
    EXPECT_EQ(t[0].element, 6);
    EXPECT_EQ(t[0].kor_type, 1);
    EXPECT_EQ(t[0].geom_type, 0);
    EXPECT_EQ(geom[0], "TET");
    // The wildcard sits at index 24 and is therefore type 25. NAR and NPL follow it as types 26
    // and 27, which is why kor_type at index 25 is 26.
    EXPECT_STREQ(t[24].name, "*");
    EXPECT_EQ(t[24].element, 0);
    EXPECT_EQ(geom[22], "NON");
    EXPECT_STREQ(t[25].name, "NAR") << "types added after the wildcard keep the old numbers";
    EXPECT_EQ(t[25].kor_type, 26);
    EXPECT_EQ(geom[25], "BN2");
    EXPECT_STREQ(t[26].name, "NPL");
    EXPECT_EQ(geom[26], "TG2");

    struct Case {
        const char *a, *b;
        int16_t bond;
    };
    // C2 and O2 appear in both orders with the same answer: a lookup must not depend on which atom
    // comes first.
    const Case pairs[] = {
        {"C2", "O2", 2}, {"O2", "C2", 2}, {"C1", "N1", 3}, {"C2", "NAM", 4},
        {"CAR", "CAR", 5}, {"NAR", "CAR", 5}, {"CAR", "NPL", 5}, {"P", "O2", 2}, {"C3", "H", 1}, {"*", "*", 1}, {"C3", "C3", 1},
    };
    for (const Case& c : pairs) {
        SCOPED_TRACE(std::string(c.a) + "-" + c.b);
        // A name missing from the table would give type 0 here, so these cases also rely on
        // type_of finding both names.
        const PairEntry* e = pair_of(comm, type_of(comm, c.a), type_of(comm, c.b));
        ASSERT_NE(e, nullptr);
        int16_t bond = e->bond_type;  // packed fields: copy before comparing
        uint32_t host_value = e->host_value;
        EXPECT_EQ(bond, c.bond);
        EXPECT_EQ(host_value, 0u);
    }
    host::reset();
}

TEST(HostTables, BrokenTableFilesAreNamedWithLineAndProblem)
{
    pctest::TempDir dir;
    const std::string good_atoms = "# types\nC3 7 TET 1 6 carbon\n\nH 15 MON 5 1\n";
    const std::string good_bonds = "C3 H SINGLE\n";
    struct Case {
        std::string atoms, bonds;
        std::string file, expect;
        const char* why;
    };
    // Each case breaks one of the two files and leaves the other good, so the message can only
    // come from the file named. An atom table without types has no line to blame, and its message
    // gives none.
    const Case cases[] = {
        {good_atoms + "O3 16 BNT 11 8\n", good_bonds, "A.TAB", "A.TAB, line 5: bad colour '16'",
         "colour above 15"},
        {good_atoms + "O3 red BNT 11 8\n", good_bonds, "A.TAB", "line 5: bad colour 'red'",
         "colour not a number"},
        {good_atoms + "O3 12 BNT 11\n", good_bonds, "A.TAB", "line 5: missing atomic number",
         "missing field"},
        {good_atoms + "OXYGEN3X 12 BNT 11 8\n", good_bonds, "A.TAB",
         "line 5: type name 'OXYGEN3X' is longer than 7 characters", "name too long"},
        {good_atoms + "H 15 MON 5 1\n", good_bonds, "A.TAB", "line 5: type name 'H' given twice",
         "duplicate type"},
        {"# nothing\n", good_bonds, "A.TAB", "A.TAB: no atom types", "empty table"},
        {good_atoms, "C3 H SINGLE\nC3 XX DOUBLE\n", "B.TAB",
         "B.TAB, line 2: unknown atom type 'XX'", "unknown type name"},
        {good_atoms, "C3 H QUADRUPLE\n", "B.TAB", "line 1: unknown bond type 'QUADRUPLE'",
         "unknown bond type"},
        {good_atoms, "C3\n", "B.TAB", "line 1: missing second atom type", "missing field"},
        {good_atoms, "C3 H SINGLE\nH C3 DOUBLE\n", "B.TAB",
         "line 2: pair H C3 already given on line 1", "pair given twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        pctest::write_file(dir.file("A.TAB"), c.atoms);
        pctest::write_file(dir.file("B.TAB"), c.bonds);
        host::reset();
        std::string error;
        EXPECT_FALSE(host::workspace_new(dir.file("A.TAB"), dir.file("B.TAB"), nullptr, &error));
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        // The message must hold the full path, not just the bare file name that some cases expect.
        EXPECT_NE(error.find(dir.file(c.file)), std::string::npos) << error;
    }
    // CR-LF line ends and lower-case bond names are fine.
    pctest::write_file(dir.file("A.TAB"), "C3 7 TET 1 6\r\nH 15 MON 5 1\r\n");
    // Types are numbered in file order, C3 as 1 and H as 2. The listed pair gives 2 for double,
    // while H with H is listed nowhere and falls back to 1.
    pctest::write_file(dir.file("B.TAB"), "C3 H double\r\n");
    std::string error;
    ASSERT_TRUE(host::workspace_new(dir.file("A.TAB"), dir.file("B.TAB"), nullptr, &error))
        << error;
    const CommArea* comm = far_ptr(host_comm_area());
    ASSERT_NE(comm, nullptr);
    int16_t c3_h = pair_of(comm, 1, 2)->bond_type, h_h = pair_of(comm, 2, 2)->bond_type;
    EXPECT_EQ(c3_h, 2);
    EXPECT_EQ(h_h, 1);
    // No reset comes before this call on purpose: the workspace built above must still be there
    // after the failure.
    EXPECT_FALSE(host::workspace_new(dir.file("NONE.TAB"), dir.file("B.TAB"), nullptr, &error));
    EXPECT_NE(error.find("NONE.TAB: cannot open"), std::string::npos) << error;
    EXPECT_NE(host_get_comm(), 0u) << "a failed workspace_new leaves the workspace alone";
    host::reset();
}

}  // namespace
