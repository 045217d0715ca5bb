// Helpers of the set-up tests.
#include "tests/minsetup/helpers.h"

#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"
#include "tests/support/support.h"

namespace fftest {

namespace {

// Supplies the set-up tests with inputs and reads back what the set-up showed. UseTables copies
// the table texts into g_copy and installs open_memory, which turns a table name into a stream
// over that copy. molecule() and chain() build their atoms and bonds through the PC_ calls.
// workspace() starts afresh and notes the length of the host log; row16() reads on from that mark
// and then moves it.
Tables g_copy;
const Tables* g_tables = nullptr;
size_t g_log_seen = 0;

FILE* open_memory(const char* name)
{
    if (!g_tables)
        return nullptr;
    const std::string* text = nullptr;
    const std::pair<const char*, const std::string*> names[] = {
        {"MINBND.TAB", &g_tables->bnd},   {"MINANG.TAB", &g_tables->ang},
        {"MINTOR.TAB", &g_tables->tor},   {"MINOOP.TAB", &g_tables->oop},
        {"MINVDWR.TAB", &g_tables->vdwr}, {"MINVDWE.TAB", &g_tables->vdwe},
    };
    for (const auto& n : names)
        if (std::strcmp(n.first, name) == 0)
            text = n.second;
    if (!text || *text == Tables::kMissing)
        return nullptr;
    // POSIX lets fmemopen fail on a size of zero, so an empty table becomes /dev/null: it opens
    // and is at its end at once, while a missing table gives null.
    if (text->empty())
        return fopen("/dev/null", "r");
    // The stream reads the string in place, so g_copy must stay unchanged while it is open.
    return fmemopen(const_cast<char*>(text->data()), text->size(), "r");
}

}  // namespace

Tables Tables::from_data()
{
    auto d = [](const char* name) { return pctest::read_file(pctest::data_dir() + "/" + name); };
    return Tables{d("MINBND.TAB"), d("MINANG.TAB"),  d("MINTOR.TAB"),
                  d("MINOOP.TAB"), d("MINVDWR.TAB"), d("MINVDWE.TAB")};
}

Tables Tables::empty() { return Tables{}; }

UseTables::UseTables(const Tables& t)
{
    // One copy is shared, so two of these objects must not live at once: the second would replace
    // the first's tables.
    g_copy = t;
    g_tables = &g_copy;
    ff_set_table_opener(open_memory);
}

UseTables::~UseTables()
{
    ff_set_table_opener(nullptr);
    g_tables = nullptr;
}

int16_t molecule(const std::vector<Atom>& atoms, const std::vector<std::array<int, 2>>& bonds)
{
    int16_t m = PC_MOL_CREATE();
    EXPECT_GT(m, 0);
    for (const Atom& a : atoms) {
        float xyz[3] = {a.x, a.y, a.z};
        int16_t t = PC_ATYPE_ID(a.type);
        EXPECT_GT(t, 0) << a.type;
        EXPECT_GT(PC_APPEND_ATOM(m, t, xyz), 0);
    }
    for (const auto& b : bonds)
        EXPECT_GT(PC_APPEND_BOND(m, kBondSingle, int16_t(b[0]), int16_t(b[1])), 0);
    return m;
}

int16_t chain(int n, const char* type)
{
    std::vector<Atom> atoms;
    std::vector<std::array<int, 2>> bonds;
    for (int i = 0; i < n; ++i) {
        atoms.push_back({type, 1.5f * float(i), 0.0f, 0.0f});
        // Bond numbers count from 1, so this joins positions i - 1 and i: n = 3 gives {1, 2} and
        // {2, 3}.
        if (i > 0)
            bonds.push_back({i, i + 1});
    }
    return molecule(atoms, bonds);
}

void workspace()
{
    pctest::fresh_workspace();
    pctest::load_geometry();
    g_log_seen = host::log_lines().size();
}

std::vector<std::string> row16()
{
    // The transcript holds the printed lines; the log tells which came from row 16.
    std::vector<std::string> out;
    const std::vector<std::string>& log = host::log_lines();
    const std::string prefix = "8 show_text col=5 row=16 \"";
    for (size_t k = g_log_seen; k < log.size(); ++k)
        if (log[k].rfind(prefix, 0) == 0) {
            std::string text = log[k].substr(prefix.size());
            // Cutting at the last quote keeps quotes inside the text.
            text = text.substr(0, text.rfind('"'));
            if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\\n") == 0)
                text.resize(text.size() - 2);
            out.push_back(text);
        }
    g_log_seen = log.size();
    return out;
}

int16_t type_of(const ForceFieldData* s, int p)
{
    const int16_t* t = far_array(s->atom_type, uint32_t(s->n_atoms));
    return t ? t[p] : int16_t(-1);
}

}  // namespace fftest
