// The host's atom type table and pair table: read from their text files and placed in
// host memory under a fresh CommArea.
//
// ATOMTYPE.TAB: one type a line, in type-number order: name (up to 7 characters), colour
// (0 to 15), geometry symbol, KORIX number, atomic number, then free text. BONDTYPE.TAB:
// two type names and a bond type name a line; unlisted pairs are SINGLE. In both, lines
// whose first non-blank character is "#" and blank lines are comments. Every problem is
// reported as "<file>, line N: <problem>".
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/internal.h"
#include "platform/host/layout.h"

namespace host {
namespace {

// At the limit the pair table has 4096 * 4097 / 2 = 8390656 entries. The limit also keeps the type
// count within int16_t.
constexpr int kMaxTypes = 4096;  // keeps the pair table under the largest block
// The order matters: a bond type's number is its index here plus one, so SINGLE is 1 and AROMATIC
// is 5.
constexpr const char* kBondNames[] = {"SINGLE", "DOUBLE", "TRIPLE", "AMIDE", "AROMATIC"};

// Line-by-line reading with the file name and line number for messages.
struct TableFile {
    std::string name;
    std::ifstream in;
    int line_no = 0;
    std::string line;
};

bool open_table(TableFile* f, const std::string& name, std::string* error)
{
    f->name = name;
    f->in.open(name, std::ios::binary);
    if (!f->in) {
        *error = name + ": cannot open: " + std::strerror(errno);
        return false;
    }
    return true;
}

// The next line that is not a comment, split into fields; false at the end of the file.
bool next_fields(TableFile* f, std::vector<std::string>* fields)
{
    while (std::getline(f->in, f->line)) {
        ++f->line_no;
        if (!f->line.empty() && f->line.back() == '\r')
            f->line.pop_back();
        std::istringstream s(f->line);
        fields->clear();
        std::string w;
        while (s >> w)
            fields->push_back(w);
        // The empty test guards the [0][0] access. Only a "#" that starts the first field makes a
        // comment; later in a line it is an ordinary field.
        if (fields->empty() || (*fields)[0][0] == '#')
            continue;
        return true;
    }
    return false;
}

// Returns false in every case, so a reader can report and leave in one statement. The line named
// is the last one read.
bool fail(const TableFile& f, const std::string& problem, std::string* error)
{
    *error = f.name + ", line " + std::to_string(f.line_no) + ": " + problem;
    return false;
}

// A whole decimal integer in [lo, hi].
bool parse_int(const std::string& text, long lo, long hi, long* out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    // Text with anything after the digits is refused, as "12x" stops at the x, and errno catches
    // values too large for a long. On failure *out keeps its value.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < lo || v > hi)
        return false;
    *out = v;
    return true;
}

// Appends each type to the records, the geometry symbols and the names together, so one index fits
// all three and a type's number is that index plus one. On failure t and names may be partly
// filled; tables_read then drops them.
bool read_atom_types(const std::string& file, TypeTables* t, std::vector<std::string>* names,
                     std::string* error)
{
    TableFile f;
    if (!open_table(&f, file, error))
        return false;
    static const char* kField[] = {"type name", "colour", "geometry symbol", "KORIX number",
                                   "atomic number"};
    std::vector<std::string> w;
    while (next_fields(&f, &w)) {
        // The field count is also the index of the first missing field: a line with two fields
        // reports "missing geometry symbol". Fields after the fifth are ignored as free text.
        if (w.size() < 5)
            return fail(f, std::string("missing ") + kField[w.size()], error);
        const std::string& name = w[0];
        if (name.size() > 7)
            return fail(f, "type name '" + name + "' is longer than 7 characters", error);
        for (size_t k = 0; k < names->size(); ++k)
            if ((*names)[k] == name)
                return fail(f, "type name '" + name + "' given twice (type " +
                                   std::to_string(k + 1) + ")", error);
        long colour = 0, korix = 0, element = 0;
        if (!parse_int(w[1], 0, 15, &colour))
            return fail(f, "bad colour '" + w[1] + "' (0 to 15)", error);
        if (!parse_int(w[3], 0, 32767, &korix))
            return fail(f, "bad KORIX number '" + w[3] + "'", error);
        if (!parse_int(w[4], 0, 255, &element))
            return fail(f, "bad atomic number '" + w[4] + "'", error);
        // Tested before the type is added, so 4096 types are accepted and the next one is refused.
        if (int(names->size()) >= kMaxTypes)
            return fail(f, "more than " + std::to_string(kMaxTypes) + " atom types", error);
        HostAtomType r;
        // Zeroing the whole record gives the bytes after a short name, and any padding, a fixed
        // value before the record is copied out as raw bytes.
        std::memset(&r, 0, sizeof r);
        r.element = int16_t(element);
        r.color = int8_t(colour);
        std::memcpy(r.name, name.data(), name.size());
        r.kor_type = int16_t(korix);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&r);
        t->atom_records.insert(t->atom_records.end(), b, b + sizeof r);
        t->geom_symbols.push_back(w[2]);
        names->push_back(name);
    }
    // next_fields returns false both at the end of the file and on a read error; only bad() tells
    // a failed read from a complete table.
    if (f.in.bad())
        return fail(f, "read error", error);
    if (names->empty()) {
        *error = file + ": no atom types";
        return false;
    }
    t->n_types = int16_t(names->size());
    return true;
}

// The match is exact, including case. Numbers start at 1, which leaves 0 free to mean an unknown
// name.
int type_number(const std::vector<std::string>& names, const std::string& name)
{
    for (size_t k = 0; k < names.size(); ++k)
        if (names[k] == name)
            return int(k) + 1;
    return 0;
}

bool read_bond_types(const std::string& file, const std::vector<std::string>& names,
                     TypeTables* t, std::string* error)
{
    TableFile f;
    if (!open_table(&f, file, error))
        return false;
    size_t nt = names.size();
    // One entry for each unordered pair, a type with itself included: 3 types give 3 * 4 / 2 = 6
    // entries. Each starts as 1, SINGLE, so unlisted pairs need no further step.
    t->pair_bond.assign(nt * (nt + 1) / 2, 1);
    // Holds the line that gave each pair. Lines count from 1, so 0 means not given yet.
    std::vector<int> given_on(t->pair_bond.size(), 0);
    static const char* kField[] = {"first atom type", "second atom type", "bond type"};
    std::vector<std::string> w;
    while (next_fields(&f, &w)) {
        if (w.size() < 3)
            return fail(f, std::string("missing ") + kField[w.size()], error);
        // Unlike the atom type table, no free text is allowed here, so a trailing "# note" is an
        // error too.
        if (w.size() > 3)
            return fail(f, "unexpected '" + w[3] + "' after the bond type", error);
        int a = type_number(names, w[0]);
        if (!a)
            return fail(f, "unknown atom type '" + w[0] + "'", error);
        int b = type_number(names, w[1]);
        if (!b)
            return fail(f, "unknown atom type '" + w[1] + "'", error);
        std::string bond = w[2];
        // Only the copy is put in upper case, so "double" matches DOUBLE while the message still
        // quotes the word as written.
        for (char& c : bond)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        int type = 0;
        for (int k = 0; k < 5; ++k)
            if (bond == kBondNames[k])
                type = k + 1;
        if (!type)
            return fail(f, "unknown bond type '" + w[2] +
                               "' (SINGLE, DOUBLE, TRIPLE, AMIDE or AROMATIC)", error);
        size_t entry = host_pair_index(uint32_t(a), uint32_t(b));
        // The check is on the table entry rather than the two names, so any two lines that lead to
        // the same entry conflict.
        if (given_on[entry])
            return fail(f, "pair " + w[0] + " " + w[1] + " already given on line " +
                               std::to_string(given_on[entry]), error);
        given_on[entry] = f.line_no;
        t->pair_bond[entry] = int16_t(type);
    }
    if (f.in.bad())
        return fail(f, "read error", error);
    return true;
}

}  // namespace

// Works on a local table and moves it to *out only when both files were read, so a failure leaves
// *out as it was. The atom types must come first, because the bond file's names are looked up
// among them.
bool tables_read(const std::string& atom_types_file, const std::string& bond_types_file,
                 TypeTables* out, std::string* error)
{
    TypeTables t;
    std::vector<std::string> names;
    if (!read_atom_types(atom_types_file, &t, &names, error) ||
        !read_bond_types(bond_types_file, names, &t, error))
        return false;
    *out = std::move(t);
    return true;
}

// Places the tables for the current root; workspace_new creates a fresh one just before. On
// failure the blocks already allocated are not released here, and workspace_new creates the root
// again.
bool tables_place(const TypeTables& t, std::string* error)
{
    HostRoot* r = root();
    uint32_t comm = arena_alloc(sizeof(HostComm), true);
    uint32_t types = arena_alloc(uint32_t(t.atom_records.size()), false);
    uint32_t pairs = arena_alloc(uint32_t(t.pair_bond.size() * sizeof(HostPairEntry)), true);
    if (!r || !comm || !types || !pairs) {
        *error = "no host memory for the type tables";
        return false;
    }
    std::memcpy(arena_ptr(types, uint32_t(t.atom_records.size())), t.atom_records.data(),
                t.atom_records.size());
    uint32_t pair_bytes = uint32_t(t.pair_bond.size() * sizeof(HostPairEntry));
    auto* pair = static_cast<HostPairEntry*>(arena_ptr(pairs, pair_bytes));
    // The order of pair_bond is kept, so an index from host_pair_index is valid in the placed
    // table as well.
    for (size_t k = 0; k < t.pair_bond.size(); ++k)
        pair[k] = HostPairEntry{0, t.pair_bond[k]};
    auto* c = static_cast<HostComm*>(arena_ptr(comm, sizeof(HostComm)));
    // The CommArea keeps the arena's own 32-bit references, not pointers; arena_ptr turns them
    // into addresses.
    c->atom_types = types;
    c->n_atom_types = t.n_types;
    c->pair_table = pairs;
    // Set last, so the root never refers to a CommArea that is only partly filled.
    r->comm = comm;
    return true;
}

}  // namespace host
