// Whole runs of mm2read under pchost: a workspace folder made with `pchost init`, the
// example MM2 files copied in, an event script; then the printed message lines, the
// request log and the saved workspace.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>

#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/mm2read/helpers.h"
#include "tests/support/support.h"

namespace {

const char* const kPrompt85 = "Enter MM2 output file (^Z to exit) <UNIT7> : ";
const char* const kPrompt77 = "Enter MM2 input file (^Z to exit) <INPUT> : ";

std::string example(const std::string& name) { return pctest::source_dir() + "/examples/" + name; }

// A workspace folder with the example files.
struct Folder {
    pctest::TempDir dir;
    Folder()
    {
        pctest::RunResult r = pctest::run({"pchost", "init", dir.path}, dir.path);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* f : {"ACETONE.O85", "PROPENE.O85", "PROPENE.O77", "PROPENE.I77"})
            pctest::copy_file(example(f), dir.file(f));
    }
    void use_1977_table() { pctest::copy_file(dir.file("MM2_77.TAB"), dir.file("MM2.TAB")); }

    // Runs mm2read with the events; the printed lines and the request log.
    struct Run {
        pctest::RunResult result;
        std::vector<std::string> out;
        std::vector<std::string> log;
    };
    Run run(const std::string& events)
    {
        pctest::write_file(dir.file("run.events"), events);
        unlink(dir.file("run.log").c_str());
        Run r;
        r.result = pctest::run({"pchost", "run", "mm2read", "--events", "run.events", "--log",
                                "run.log"},
                               dir.path);
        r.out = pctest::split_lines(r.result.out);
        r.log = pctest::split_lines(pctest::read_file(dir.file("run.log")));
        return r;
    }

    // Attaches this process to the saved workspace (read only) to look at its records.
    void attach()
    {
        pctest::attach_workspace(dir.file("WORKSPACE.PCW"));
    }
};

bool has(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

int count_prefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The lines appear in this order (others may come between).
void expect_in_order(const std::vector<std::string>& lines, const std::vector<std::string>& want)
{
    auto at = lines.begin();
    for (const std::string& w : want) {
        at = std::find(at, lines.end(), w);
        ASSERT_NE(at, lines.end()) << "missing, or out of order: " << w << "\nin:\n"
                                   << testing::PrintToString(lines);
        ++at;
    }
}

// A 1985 output file: atoms, bonds with the pair table's types, the title with its
// blanks as the name, the molecule shown in the main view and current.
TEST(Mm2Run, Import1985)
{
    Folder folder;
    Folder::Run r = folder.run("type ACETONE.O85\n");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    EXPECT_TRUE(has(r.out, kPrompt85));
    EXPECT_TRUE(has(r.log, "70 read_line max=40 -> 11 \"ACETONE.O85\""));
    EXPECT_EQ(count_prefix(r.log, "26 add_vertex"), 10);
    EXPECT_EQ(count_prefix(r.log, "28 add_line_end"), 18);
    EXPECT_EQ(count_prefix(r.log, "30 add_label"), 10);
    EXPECT_EQ(count_prefix(r.log, "24 view_show view=1"), 1);
    EXPECT_EQ(r.log.back(), "37 msg_clear_all");

    folder.attach();
    ASSERT_EQ(pc_comm->n_mols, 1);
    MolHeader* h = PC_MOL_FIND_HDR(pc_comm->cur_mol);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mm2test::mol_name(h), "ACETONE             ");
    EXPECT_EQ(h->n_atoms, 10);
    EXPECT_EQ(h->view, 1);
    EXPECT_NE(h->picture, 0);
    EXPECT_EQ(mm2test::bonds(h->id), "1-2:1 2-3:1 2-4:2 1-5:1 1-6:1 1-7:1 3-8:1 3-9:1 3-10:1");
    AtomRecord* o = PC_FIND_ATOM(h->id, 4);
    EXPECT_EQ(o->type, mm2test::atype("O2"));
    EXPECT_FLOAT_EQ(o->y, 1.22f);
    EXPECT_FALSE(pc_comm->mm2_types.null());
}

// The 1977 layout: coordinates from the output file, connectivity and the final name
// from the input file; the odd last coordinate line gives the ninth atom.
TEST(Mm2Run, Import1977WithInputFile)
{
    Folder folder;
    folder.use_1977_table();
    Folder::Run r = folder.run("type PROPENE.O77\ntype PROPENE.I77\n");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    expect_in_order(r.out, {kPrompt85, kPrompt77});
    EXPECT_EQ(count_prefix(r.log, "24 view_show view=1"), 1);

    folder.attach();
    ASSERT_EQ(pc_comm->n_mols, 1);
    MolHeader* h = PC_MOL_FIND_HDR(pc_comm->cur_mol);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mm2test::mol_name(h), "PROPENE             ");
    EXPECT_EQ(h->n_atoms, 9);
    EXPECT_EQ(mm2test::bonds(h->id), "1-2:2 2-3:1 1-4:1 1-5:1 2-6:1 3-7:1 3-8:1 3-9:1");
    AtomRecord* last = PC_FIND_ATOM(h->id, 9);
    EXPECT_EQ(last->type, mm2test::atype("H"));
    EXPECT_FLOAT_EQ(last->x, 0.62611f);
    EXPECT_FLOAT_EQ(last->z, 0.88999f);
}

// An empty answer takes the offered name: UNIT7, and INPUT in the 1977 layout.
TEST(Mm2Run, DefaultNames)
{
    struct Row { const char* reason; bool layout77; const char* events; int atoms; };
    const Row rows[] = {
        {"1985: UNIT7", false, "type\n", 10},
        {"1977: UNIT7 and INPUT", true, "type\ntype\n", 9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        Folder folder;
        if (row.layout77) {
            folder.use_1977_table();
            pctest::copy_file(example("PROPENE.O77"), folder.dir.file("UNIT7"));
            pctest::copy_file(example("PROPENE.I77"), folder.dir.file("INPUT"));
        } else {
            pctest::copy_file(example("ACETONE.O85"), folder.dir.file("UNIT7"));
        }
        Folder::Run r = folder.run(row.events);
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        EXPECT_FALSE(has(r.out, "FILE DOES NOT EXIST, TRY AGAIN"));
        folder.attach();
        ASSERT_EQ(pc_comm->n_mols, 1);
        MolHeader* h = PC_MOL_FIND_HDR(pc_comm->cur_mol);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->n_atoms, row.atoms);
        EXPECT_NE(h->picture, 0);
    }
}

// A name that names no file is asked for again.
TEST(Mm2Run, MissingFileAskedAgain)
{
    Folder folder;
    Folder::Run r = folder.run("type NOSUCH.O85\ntype PROPENE.O85\n");
    ASSERT_EQ(r.result.status, 0) << r.result.err;
    expect_in_order(r.out, {kPrompt85, "FILE DOES NOT EXIST, TRY AGAIN", kPrompt85});
    folder.attach();
    ASSERT_EQ(pc_comm->n_mols, 1);
    EXPECT_EQ(mm2test::mol_name(PC_MOL_FIND_HDR(pc_comm->cur_mol)), "PROPENE             ");
}

// Leaving with Ctrl-Z (or an event script that ends) leaves no molecule behind; an
// earlier molecule stays, and stays current.
TEST(Mm2Run, CancelLeavesNoMolecule)
{
    struct Row { const char* reason; bool layout77; bool earlier; const char* events; };
    const Row rows[] = {
        {"Ctrl-Z at the output prompt", false, false, "cancel\n"},
        {"the script ends at the prompt", false, false, ""},
        {"Ctrl-Z at the input prompt, atoms read", true, false, "type PROPENE.O77\ncancel\n"},
        {"Ctrl-Z after an earlier import", false, true, "cancel\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        Folder folder;
        if (row.earlier) {
            ASSERT_EQ(folder.run("type ACETONE.O85\n").result.status, 0);
        }
        if (row.layout77)
            folder.use_1977_table();
        Folder::Run r = folder.run(row.events);
        ASSERT_EQ(r.result.status, 0) << r.result.err;
        EXPECT_EQ(count_prefix(r.log, "24 view_show"), 0);
        EXPECT_EQ(count_prefix(r.out, "PC-"), 0) << "no error report";
        folder.attach();
        EXPECT_EQ(pc_comm->n_mols, row.earlier ? 1 : 0);
        EXPECT_EQ(pc_comm->cur_mol, row.earlier ? 1 : 0);
    }
}

// Failures end with the error report and leave no molecule behind.
TEST(Mm2Run, FailuresReportAndLeaveNoMolecule)
{
    std::string acetone = pctest::read_file(example("ACETONE.O85"));
    std::vector<std::string> cards = pctest::split_lines(acetone);
    std::string truncated, bad_type;
    for (size_t i = 0; i < 8; i++)
        truncated += cards[i] + "\n";
    for (size_t i = 0; i < cards.size(); i++)
        bad_type += (i == 5 ? cards[i].substr(0, 32) + " 51" : cards[i]) + "\n";
    std::string table = pctest::read_file(pctest::data_dir() + "/MM2.TAB");

    struct Row {
        const char* reason;
        std::vector<std::pair<std::string, std::string>> files;  // written into the folder
        bool remove_table;
        const char* events;
        std::vector<std::string> report;
    };
    const Row rows[] = {
        {"an MM2 type without a record", {{"BAD.O85", bad_type}}, false, "type BAD.O85\n",
         {"PC-EFILE-F-FILE_EOF", "ERROR READING FILE, PREMATURE EOF ENCOUNTERED",
          "Traceback:  MM2_GET_ATOMS_V85  (7)"}},
        {"the output file ends early", {{"SHORT.O85", truncated}}, false, "type SHORT.O85\n",
         {"PC-EFILE-F-FILE_EOF", "Traceback:  MM2_GET_ATOMS_V85  (6)"}},
        {"MM2.TAB names an unknown atom type",
         {{"MM2.TAB", table + " 51 XX" + std::string(40, ' ') + "XX\n"}}, false,
         "type ACETONE.O85\n",
         {"PC-GENERIC-F-BAD_ATYPE", "INVALID ATOM TYPE", "Traceback:  PC_ATYPE_ID: atom type (XX)",
          "            mm2_read_atypes (6)"}},
        {"no MM2.TAB", {}, true, "type ACETONE.O85\n",
         {"PC-EFILE-F-FILE_OPEN_ERROR", "ERROR OPENING FILE", "Traceback:  mm2_read_atypes(MM2.TAB)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.reason);
        Folder folder;
        for (const auto& [name, text] : row.files)
            pctest::write_file(folder.dir.file(name), text);
        if (row.remove_table)
            unlink(folder.dir.file("MM2.TAB").c_str());
        Folder::Run r = folder.run(row.events);
        ASSERT_EQ(r.result.status, 1) << "an error report ends with status 1\n" << r.result.err;
        expect_in_order(r.out, row.report);
        EXPECT_EQ(count_prefix(r.log, "24 view_show"), 0);
        folder.attach();
        EXPECT_EQ(pc_comm->n_mols, 0);
        EXPECT_EQ(pc_comm->cur_mol, 0);
        bool table_bad = row.remove_table || (!row.files.empty() && row.files[0].first == "MM2.TAB");
        if (table_bad) {
            EXPECT_TRUE(pc_comm->mm2_types.null());
        }
    }
}

// A 1977 input file that ends early fails after the atoms were read: nothing stays.
TEST(Mm2Run, InputFileEndsEarly)
{
    Folder folder;
    folder.use_1977_table();
    pctest::write_file(folder.dir.file("SHORT.I77"), mm2test::title("PROPENE", 9) +
                                                         mm2test::control(2, 0) +
                                                         mm2test::fields({1, 2, 3}));
    Folder::Run r = folder.run("type PROPENE.O77\ntype SHORT.I77\n");
    ASSERT_EQ(r.result.status, 1) << r.result.err;
    expect_in_order(r.out, {"PC-EFILE-F-FILE_EOF", "Traceback:  MM2_GET_BONDS (4)"});
    folder.attach();
    EXPECT_EQ(pc_comm->n_mols, 0);
}

// The MM2 table is read by the first run and kept in the workspace: a second run
// imports without MM2.TAB in the folder and builds no second table.
TEST(Mm2Run, TableReadOnceAndKept)
{
    Folder folder;
    Folder::Run first = folder.run("type ACETONE.O85\n");
    ASSERT_EQ(first.result.status, 0) << first.result.err;
    EXPECT_EQ(count_prefix(first.log, "2 alloc_cleared count=50 size=12"), 1);
    pctest::RunResult list = pctest::run({"pchost", "list"}, folder.dir.path);
    EXPECT_NE(list.out.find("MM2 type table: held"), std::string::npos) << list.out;

    unlink(folder.dir.file("MM2.TAB").c_str());
    Folder::Run second = folder.run("type PROPENE.O85\n");
    ASSERT_EQ(second.result.status, 0) << second.result.err;
    EXPECT_EQ(count_prefix(second.log, "2 alloc_cleared count=50 size=12"), 0);
    EXPECT_EQ(count_prefix(second.out, "PC-"), 0);
    folder.attach();
    EXPECT_EQ(pc_comm->n_mols, 2);
    MolHeader* h = PC_MOL_FIND_HDR(pc_comm->cur_mol);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(mm2test::mol_name(h), "PROPENE             ");
    EXPECT_EQ(mm2test::bonds(h->id), "1-2:2 2-3:1 1-4:1 1-5:1 2-6:1 3-7:1 3-8:1 3-9:1");
}

}  // namespace
