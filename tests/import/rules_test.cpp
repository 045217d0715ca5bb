// The import rules and the building of imported molecules, in an in-memory workspace:
// the table's parsing and its errors, the shipped table's types for each kind of atom,
// all-or-nothing building (the fuzz corpus is replayed by tests/fuzz).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pchost/chem/chem.h"
#include "pchost/molio/molio.h"
#include "pchost/molio/rules.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "tests/support/support.h"

namespace {

// The tests read rule tables from text or from the shipped file, match single atoms against them,
// and pass molecules read from SMILES to the importer. What was built is then looked up in the
// workspace through pc_comm and the find calls. That workspace is global state, so a test that
// builds molecules or looks up type names first makes a fresh one, while parsing and matching need
// none. Error texts are compared by how they begin or by a phrase inside them, and a refused
// import must also leave no molecule and no pending error.
molio::ImportRules shipped_rules()
{
    molio::ImportRules r;
    std::string error;
    // EXPECT is used because the ASSERT macros need a function that returns void. After a failed
    // read the caller goes on with whatever r holds.
    EXPECT_TRUE(molio::rules_read(pctest::data_dir() + "/IMPORT.TAB", &r, &error)) << error;
    return r;
}

// The error member holds only the beginning of the expected message; why is the label shown when a
// case fails.
struct BadTable {
    const char* text;
    const char* error;
    const char* why;
};

TEST(ImportRules, ABadLineIsNamedWithItsNumberAndReason)
{
    const BadTable cases[] = {
        {"C yes * * * * CAR\nC no SP3 * *\n", "T.TAB line 2: a rule has 7 columns", "short line"},
        {"Q * * * * * C3\n", "T.TAB line 1: 'Q' is not an element symbol", "no element"},
        {"C sometimes * * * * C3\n", "T.TAB line 1: 'sometimes' is not yes, no or *",
         "aromatic word"},
        {"C * SP4 * * * C3\n", "T.TAB line 1: 'SP4' is not a hybridisation", "hybridisation"},
        {"C * * -1 * * C3\n", "T.TAB line 1: '-1' is not a number of neighbours",
         "negative neighbours"},
        {"C * * 4x * * C3\n", "T.TAB line 1: '4x' is not a number of neighbours",
         "trailing letters"},
        {"C * * * * 99 C3\n", "T.TAB line 1: '99' is not a charge", "charge out of range"},
        {"C * * * * * CARBONYL\n", "T.TAB line 1: 'CARBONYL' is not an atom type name",
         "type name too long"},
        {"# only a comment\n\n", "T.TAB: no rules", "no rules at all"},
    };
    for (const BadTable& c : cases) {
        SCOPED_TRACE(c.why);
        molio::ImportRules r;
        std::string error;
        EXPECT_FALSE(molio::rules_parse(c.text, "T.TAB", &r, &error));
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test and the parser may add detail after the expected words.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        // The short-line case gives this its weight: its first line is a good rule, and even that
        // one must not be left in the table.
        EXPECT_TRUE(r.rules.empty());
    }
}

TEST(ImportRules, TheFirstMatchingLineWinsAndStarMatchesAnything)
{
    molio::ImportRules r;
    std::string error;
    // One table covers several freedoms of the format: a comment line, lower-case element and
    // hybridisation, a signed charge, and free text after the seventh column.
    ASSERT_TRUE(molio::rules_parse("# comment\nn no sp3 4 * +1 N4  free text\n"
                                   "N * * * * * N3\r\nN * * * * * NAM\n",
                                   "T.TAB", &r, &error))
        << error;
    ASSERT_EQ(r.rules.size(), 3u);
    EXPECT_EQ(r.rules[0].line, 2);
    EXPECT_EQ(r.rules[1].type, "N3");  // a CR before the line end is no part of the name
    chem::Atom n;
    n.element = 7;
    n.hybrid = chem::Hybrid::kSp3;
    n.neighbours = 4;
    n.charge = 1;
    // All three rules fit this atom, the later two through their stars, so N4 shows that order
    // decides and not how closely a rule fits.
    EXPECT_EQ(molio::rules_match(r, n)->type, "N4");
    n.charge = 0;
    // Charge 0 fails the +1 of the first rule, so the search falls through to N3. NAM has the same
    // pattern but stands later and is not reached.
    EXPECT_EQ(molio::rules_match(r, n)->type, "N3");
    n.element = 6;
    // Every rule here is for nitrogen, so carbon gets a null pointer and not some default type.
    EXPECT_EQ(molio::rules_match(r, n), nullptr);
}

struct Typed {
    const char* smiles;
    int atom;  // from 1, in SMILES order
    const char* type;
    const char* why;
};

// The shipped table on one atom of each kind, as the toolkit perceives it.
TEST(ImportRules, TheShippedTableTypesEachKindOfAtom)
{
    molio::ImportRules rules = shipped_rules();
    // Some molecules appear more than once to check different atoms. In Cn1ccnc1 the atoms are C,
    // n, c, c, n, c: atom 2 carries the methyl and is NPL, atom 5 is the bare ring nitrogen and is
    // NAR.
    const Typed cases[] = {
        {"c1ccncc1", 4, "NAR", "pyridine nitrogen"},
        {"c1cc[nH]c1", 4, "NPL", "pyrrole nitrogen"},
        {"Cn1ccnc1", 2, "NPL", "N-methyl imidazole, substituted nitrogen"},
        {"Cn1ccnc1", 5, "NAR", "N-methyl imidazole, the other nitrogen"},
        {"CC(=O)NC", 4, "NAM", "amide nitrogen"},
        {"CC(=O)NC", 2, "C2", "amide carbon"},
        {"CC(=O)NC", 3, "O2", "amide oxygen"},
        {"O=C1CCCN1", 6, "NAM", "lactam nitrogen"},
        {"C[N+](C)(C)C", 2, "N4", "ammonium"},
        {"CC#N", 3, "N1", "nitrile nitrogen"},
        {"CC#N", 2, "C1", "nitrile carbon"},
        {"Nc1ccccc1", 1, "NPL", "aniline nitrogen, planar"},
        {"CC=NC", 3, "N2", "imine nitrogen"},
        {"CCN", 3, "N3", "amine nitrogen"},
        {"C[N+](=O)[O-]", 2, "NPL", "nitro nitrogen"},
        {"CC(=O)[O-]", 4, "O2", "carboxylate oxygen"},
        {"CCO", 3, "O3", "alcohol oxygen"},
        {"c1ccoc1", 4, "O3", "furan oxygen"},
        {"c1ccsc1", 4, "S3", "thiophene sulfur"},
        {"CS(C)=O", 2, "S3", "sulfoxide sulfur"},
        {"CC(C)=S", 4, "S2", "thione sulfur"},
        {"C=C", 1, "C2", "alkene carbon"},
        {"c1ccccc1", 1, "CAR", "benzene carbon"},
        {"CCl", 2, "CL", "chlorine"},
        {"OP(O)(O)=O", 2, "P", "phosphorus"},
    };
    for (const Typed& c : cases) {
        SCOPED_TRACE(c.why);
        chem::ReadResult read = chem::read_smiles(c.smiles);
        ASSERT_TRUE(read.ok) << read.reason;
        const molio::ImportRule* r =
            molio::rules_match(rules, read.molecules.at(0).atoms.at(size_t(c.atom - 1)));
        // This has to stop the test, because the next line reads through the pointer.
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->type, c.type);
    }
}

TEST(ImportRules, EveryTypeTheShippedTableNamesIsInTheAtomTypeTable)
{
    pctest::fresh_workspace();
    // The loop binds to a member of the returned temporary, which keeps the whole table alive
    // until the loop ends. Going through an accessor that returns a reference would not do so
    // before C++23.
    for (const molio::ImportRule& r : shipped_rules().rules) {
        SCOPED_TRACE(r.type);
        EXPECT_NE(PC_ATYPE_ID(r.type.c_str()), 0);
    }
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

TEST(ImportBuild, MoleculesAreBuiltAsTheLoaderBuildsThem)
{
    pctest::fresh_workspace();
    pctest::load_geometry();
    chem::ReadResult read = chem::read_smiles("CC(=O)N");
    ASSERT_TRUE(read.ok) << read.reason;
    std::vector<int16_t> made;
    std::string error;
    ASSERT_TRUE(molio::import_molecules(read.molecules, shipped_rules(), "", "FALLBACK", &made,
                                        &error))
        << error;
    ASSERT_EQ(made.size(), 1u);
    MolHeader* h = PC_MOL_FIND_HDR(made[0]);
    ASSERT_NE(h, nullptr);
    char name[32];
    pc_copy_far_text(h->name, name, sizeof name);
    EXPECT_STREQ(name, "FALLBACK");  // SMILES has no title
    // Acetamide is written with 4 atoms; its 5 hydrogens are added, which gives 9 atoms, and 3 + 5
    // = 8 bonds.
    EXPECT_EQ(h->n_atoms, 9);
    EXPECT_EQ(h->n_bonds, 8);
    EXPECT_EQ(h->view, 1);
    EXPECT_NE(h->picture, 0);
    EXPECT_EQ(pc_comm->cur_mol, made[0]);
    // Bonds are numbered from 1 in SMILES order: C-C, C=O, then C-N. The third is written as a
    // plain single bond, so AMIDE comes from perception.
    EXPECT_EQ(PC_FIND_BOND(made[0], 3)->type, PC_BTYPE_ID("AMIDE"));
    EXPECT_EQ(PC_FIND_ATOM(made[0], 4)->type, PC_ATYPE_ID("NAM"));
    EXPECT_EQ(PC_FIND_ATOM(made[0], 4)->color, find_atype(PC_ATYPE_ID("NAM"))->color);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

// An atom of the second molecule that no rule types: nothing of either is built.
TEST(ImportBuild, AnUntypedAtomAnywhereBuildsNothing)
{
    pctest::fresh_workspace();
    chem::ReadResult a = chem::read_smiles("CCO"), b = chem::read_smiles("CC[Sn](C)(C)C");
    ASSERT_TRUE(a.ok && b.ok);
    std::vector<chem::Molecule> mols = {a.molecules[0], b.molecules[0]};
    std::vector<int16_t> made;
    std::string error;
    EXPECT_FALSE(molio::import_molecules(mols, shipped_rules(), "TIN", "", &made, &error));
    // Molecules and atoms are both counted from 1. Tin is the third atom written, and its 4
    // neighbours are the CH2 and three methyls.
    EXPECT_EQ(error.rfind("molecule 2 'TIN': atom 3 (Sn, not aromatic, SP3, 4 neighbours): ",
                          0), 0u) << error;
    EXPECT_NE(error.find("has no rule for the element Sn"), std::string::npos) << error;
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(pc_comm->n_mols, 0);
    // Not even an empty molecule table may be left behind, so the ethanol that passed its rules
    // was not started.
    EXPECT_EQ(pc_comm->mol_table.null(), true);
    EXPECT_EQ(UTL_ERROR_PENDING(), 0);
}

// Host memory that runs out while the second molecule is built: the first one, already
// built and shown, is removed again with its name and picture, and its memory comes back.
TEST(ImportBuild, AMoleculeThatCannotBeBuiltTakesTheEarlierOnesWithIt)
{
    chem::ReadResult small = chem::read_smiles("CO"), big = chem::read_smiles("CCCCCCCCCCCCCCCCCCCC");
    ASSERT_TRUE(small.ok && big.ok);
    std::vector<chem::Molecule> mols = {small.molecules[0], big.molecules[0]};
    molio::ImportRules rules = shipped_rules();
    bool met = false;
    // The size that holds the first molecule but not the second is not known beforehand, so it is
    // searched for in steps of 128. Each try needs a fresh workspace because the one before filled
    // its memory.
    for (int hole = 512; hole < 32000 && !met; hole += 128) {
        pctest::fresh_workspace();
        pctest::exhaust_host_memory(int16_t(hole));
        std::vector<int16_t> made;
        std::string error;
        if (molio::import_molecules(mols, rules, "M", "", &made, &error))
            break;  // the hole took both: larger holes will too
        if (error.rfind("molecule 2 'M': the workspace refused it", 0) != 0)
            continue;  // the first one did not fit either
        met = true;
        SCOPED_TRACE(hole);
        EXPECT_TRUE(made.empty());
        EXPECT_EQ(pc_comm->n_mols, 0);
        EXPECT_TRUE(pc_comm->mol_table.null());
        EXPECT_EQ(pc_comm->cur_mol, 0);
        EXPECT_EQ(UTL_ERROR_PENDING(), 0);
        // Asking for nearly the whole hole as one block succeeds only if the memory came back in
        // one piece; a hole of 512 asks for 448, the 64 being slack.
        uint32_t again = host_alloc(int16_t(hole - 64));
        EXPECT_NE(again, 0u) << "the first molecule's memory did not come back";
    }
    // Without this the test would pass without checking anything if no hole size gave the wanted
    // failure.
    EXPECT_TRUE(met) << "no hole fitted the first molecule but not the second";
}

}  // namespace
