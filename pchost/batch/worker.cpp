// One record's work, in a worker process with its own host.
//
// The steps are the user's: `pchost import` of a file holding the record alone (the same
// size checks, the toolkit's read, the typing by IMPORT.TAB, the molecule built as getmol
// builds it), then what minsetup does to the molecule it is given (the atom limit, the
// unfilled valences removed, coincident atoms separated, ff_setup over the six tables),
// then what minim does (KOR_MATH_FUMICOG with minim's energy from the settings' limit and
// tolerance, ff_setdown, the unfilled valences restored), then `pchost export`'s reading
// of the molecule and the toolkit's SDF writer. So each record's coordinates and energies
// are those of a user's run to the bit. The molecule is removed again afterwards.
#include "pchost/batch/worker.h"

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "minim/energy.h"
#include "minim/fumicog.h"
#include "minim/minim.h"
#include "minsetup/program.h"
#include "minsetup/setup.h"
#include "minsetup/tables.h"
#include "pchost/limits/limits.h"
#include "pchost/molio/molio.h"
#include "pclib/error/error.h"
#include "pclib/ff/ff.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/host/host.h"

namespace batch {
namespace {

constexpr const char* kTables[] = {"MINBND.TAB", "MINANG.TAB",  "MINTOR.TAB",
                                   "MINOOP.TAB", "MINVDWR.TAB", "MINVDWE.TAB"};
constexpr size_t kKeptLines = 4096;

// One record of a parameter table: where its text lies, and the atom type ids its
// symbols name (-1: a symbol that names no type, kept for the set-up's message).
struct TableRecord {
    size_t begin, end;
    std::vector<int16_t> ids;
};

// A parameter table read once: its text, and its records as the set-up's own field
// readers cut them (records after a field that does not convert are never read by the
// set-up, so none is kept past it).
struct Table {
    std::string text;
    std::vector<TableRecord> records;
    bool cut = false;  // records known, so each molecule is given only those it can use
};

struct Context {
    molio::ImportRules rules;
    std::map<std::string, Table> tables;  // name -> table
    std::string table_dir;
    chem::Format format = chem::Format::kSdf;
    std::string fallback;
    int16_t limit = 0;
    float tolerance = 0;
    int16_t star = 0;                 // the wildcard's atom type id (0: none)
    std::vector<bool> present;        // atom type ids of the molecule being set up
    std::string given;                // the text handed to the set-up
};
Context ctx;

// The fields of each table's records: S a symbol, F a float, I an integer.
const char* table_shape(const std::string& name)
{
    if (name == "MINBND.TAB") return "SSFF";
    if (name == "MINANG.TAB") return "SSSFF";
    if (name == "MINTOR.TAB") return "SSSSFI";
    if (name == "MINOOP.TAB") return "SF";
    if (name == "MINVDWR.TAB") return "SF";
    return "SSF";  // MINVDWE.TAB
}

// Every field of a stream by the shape, as the set-up reads them; the records' spans
// and their fields' values (for the check below).
std::vector<TableRecord> cut_records(const std::string& text, const char* shape,
                                     std::vector<std::string>* values)
{
    std::vector<TableRecord> out;
    FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (!f)
        return out;
    for (;;) {
        long begin = ftell(f);
        TableRecord r{size_t(begin), 0, {}};
        std::string v;
        bool ok = true;
        for (const char* k = shape; ok && *k; ++k) {
            FfSymbol sym;
            float x;
            int16_t n;
            char b[64];
            if (*k == 'S' && (ok = ff_read_symbol(f, &sym))) {
                v += std::string(sym.text) + "\x1f";
                int16_t id = PC_ATYPE_ID(sym.text);
                if (UTL_ERROR_PENDING())
                    id = -1;
                UTL_ERROR_CLEAR();
                r.ids.push_back(id);
            } else if (*k == 'F' && (ok = ff_read_float(f, &x))) {
                uint32_t bits;
                std::memcpy(&bits, &x, sizeof bits);
                std::snprintf(b, sizeof b, "%08x\x1f", bits);
                v += b;
            } else if (*k == 'I' && (ok = ff_read_int(f, &n))) {
                v += std::to_string(n) + "\x1f";
            }
        }
        if (!ok)
            break;
        r.end = size_t(ftell(f));
        out.push_back(r);
        values->push_back(v);
    }
    fclose(f);
    return out;
}

// The records of a table, kept only when handing a molecule the records it can use
// gives the set-up the very fields, in order, that the whole table gives it.
void cut_table(const std::string& name, Table* t)
{
    std::vector<std::string> values, again;
    t->records = cut_records(t->text, table_shape(name), &values);
    std::string joined;
    for (const TableRecord& r : t->records)
        joined += t->text.substr(r.begin, r.end - r.begin) + "\n";
    std::vector<TableRecord> check = cut_records(joined, table_shape(name), &again);
    t->cut = !t->records.empty() && again == values;
}

// The parameter tables from memory, read once. A record naming an atom type that no atom
// of the molecule has matches none of its terms, so the set-up is handed only the others
// (and those naming no type, which it reports); what it does with them is what it does
// with the whole table.
FILE* open_table(const char* name)
{
    auto it = ctx.tables.find(name);
    if (it == ctx.tables.end() || it->second.text.empty())
        return nullptr;
    const Table& t = it->second;
    if (!t.cut)
        return fmemopen(const_cast<char*>(t.text.data()), t.text.size(), "r");
    ctx.given.clear();
    for (const TableRecord& r : t.records) {
        bool use = true;
        for (int16_t id : r.ids)
            use = use && (id < 0 || id == ctx.star ||
                          (size_t(id) < ctx.present.size() && ctx.present[size_t(id)]));
        if (use)
            ctx.given.append(t.text, r.begin, r.end - r.begin).push_back('\n');
    }
    if (ctx.given.empty())
        ctx.given = "\n";
    return fmemopen(ctx.given.data(), ctx.given.size(), "r");
}

std::string trace_line()
{
    const ErrorTrace* t = utl_error_state();
    if (!t || !UTL_ERROR_PENDING())
        return "";
    int16_t lib, fac, sev, code;
    UTL_ERROR_GET(&lib, &fac, &sev, &code);
    std::string s = UTL_ERROR_CODE_NAME(code);
    for (int k = 0; k < t->count && k < kTraceNames; ++k)
        s += std::string(k == 0 ? " in " : " < ") + t->names[k];
    return s;
}

// The message lines shown since `from` (the set-up's reasons), joined.
std::string shown_since(size_t from)
{
    const std::vector<std::string>& lines = host::transcript();
    std::string s;
    for (size_t k = from < lines.size() ? from : 0; k < lines.size(); ++k) {
        std::string l = lines[k];
        size_t b = l.find_first_not_of(' ');
        if (b == std::string::npos || l.find("SETTING UP") != std::string::npos)
            continue;
        s += (s.empty() ? "" : "; ") + l.substr(b);
    }
    return s;
}

// The last report of the run: what the record's properties give.
struct LastReport {
    double f = 0;
    float te[kTermClasses] = {0, 0, 0, 0, 0};
    double measure = 0;
    int iteration = 0;
    std::vector<float> x;
};
LastReport last;

int16_t report(int16_t n, const float* x, void* run, double f, const float*, double gg,
               int16_t iter, int16_t k)
{
    const ForceFieldData* s = static_cast<FfRun*>(run)->s;
    const float* te = far_array(s->term_energy, kTermClasses);
    last.f = f;
    for (int c = 0; c < kTermClasses; ++c)
        last.te[c] = te ? te[c] : 0.0f;
    last.measure = s->n_atoms > 0 ? gg / s->n_atoms : gg;
    last.iteration = iter + k;
    last.x.assign(x, x + (n > 0 ? n : 0));
    return 1;
}

std::string fmt(const char* f, double v)
{
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The SDF item block the batch adds to a record.
std::string added_items(long index, const Result& r)
{
    std::string s;
    auto item = [&](const char* name, const std::string& v) {
        s += std::string(">  <") + name + ">\n" + v + "\n\n";
    };
    item(kIndexItem, std::to_string(index));
    item("PC_ENERGY", fmt("%.4f", r.total));
    static const char* names[] = {"PC_BOND", "PC_ANGLE", "PC_TORSION", "PC_OOP", "PC_VDW"};
    for (int c = 0; c < 5; ++c)
        item(names[c], fmt("%.4f", double(r.terms[c])));
    item("PC_GRADIENT", fmt("%.6g", r.gradient));
    item("PC_ITERATIONS", std::to_string(r.iterations));
    item("PC_STATUS", r.status);
    return s;
}

// The record's own data items, less any the batch adds itself (a batch's output read
// again gets its items anew).
std::string own_items(const std::string& items)
{
    static const char* ours[] = {"PC_INDEX", "PC_ENERGY", "PC_BOND", "PC_ANGLE", "PC_TORSION",
                                 "PC_OOP", "PC_VDW", "PC_GRADIENT", "PC_ITERATIONS",
                                 "PC_STATUS"};
    std::istringstream in(items);
    std::string out, l;
    bool skip = false;
    while (std::getline(in, l)) {
        if (!l.empty() && l[0] == '>') {
            skip = false;
            for (const char* o : ours)
                skip = skip || l.find(std::string("<") + o + ">") != std::string::npos;
        }
        if (!skip)
            out += l + "\n";
        if (l.empty() || l == "\r")
            skip = false;
    }
    return out;
}

std::string guess_name(const std::string& text)
{
    std::string first = text.substr(0, text.find('\n'));
    if (!first.empty() && first.back() == '\r')
        first.pop_back();
    if (ctx.format == chem::Format::kSdf)
        return first.size() <= 80 ? first : "";
    if (ctx.format == chem::Format::kSmiles) {
        size_t b = first.find_first_not_of(" \t");
        size_t e = b == std::string::npos ? b : first.find_first_of(" \t", b);
        size_t nb = e == std::string::npos ? e : first.find_first_not_of(" \t", e);
        return nb == std::string::npos ? "" : first.substr(nb, 80);
    }
    return "";
}

Result failed(Result r, const std::string& why)
{
    r.ok = false;
    r.status = "failed: " + why;
    return r;
}

}  // namespace

bool prepare(const Options& o, std::string* error)
{
    host::reset();
    host::Config config;
    config.save_at_exit = false;
    host::configure(config);
    host::keep_lines(kKeptLines);
    utl_error_reset();
    if (!host::inspect(o.ws, error))
        return false;
    pc_comm = nullptr;
    if (!PC_GET_COMM_PTR(&pc_comm) || !pc_comm) {
        *error = o.ws + ": the workspace has no CommArea";
        return false;
    }
    host::Settings s = host::settings();
    if (o.iterations >= 0)
        s.iteration_limit = int16_t(o.iterations);
    if (o.tolerance > 0)
        s.tolerance = o.tolerance;
    if (!host::set_settings(s, error))
        return false;
    ctx.limit = s.iteration_limit;
    ctx.tolerance = s.tolerance;
    if (!molio::rules_read(o.table_dir + "/IMPORT.TAB", &ctx.rules, error))
        return false;
    for (const char* t : kTables) {
        std::string path = o.table_dir + "/" + t;
        std::ifstream f(path, std::ios::binary);
        std::ostringstream text;
        if (f)
            text << f.rdbuf();
        if (!f || text.str().empty()) {
            *error = "cannot read the parameter table " + path;
            return false;
        }
        ctx.tables[t].text = text.str();
        cut_table(t, &ctx.tables[t]);
    }
    ctx.star = PC_ATYPE_ID("*");
    if (UTL_ERROR_PENDING())
        ctx.star = -2;
    UTL_ERROR_CLEAR();
    ctx.table_dir = o.table_dir;
    ctx.format = o.format;
    std::string base = o.input;
    size_t slash = base.rfind('/');
    if (slash != std::string::npos)
        base = base.substr(slash + 1);
    ctx.fallback = base.substr(0, base.find('.'));
    ff_set_table_opener(open_table);
    return true;
}

Result process(const std::string& text, long index)
{
    auto t0 = std::chrono::steady_clock::now();
    Result r = [&]() -> Result {
        Result r;
        UTL_ERROR_CLEAR();
        // 1. The import of the record alone. A record that cannot be read is named by
        // its title line (SDF) or the name after its SMILES.
        r.name = guess_name(text);
        chem::ReadResult read;
        std::string why = pchost::import_precheck(text, ctx.format, 0);
        if (!why.empty())
            return failed(r, why);
        // The worker runs on the toolkit's large stack already (run.cpp).
        read = chem::read_text(text, ctx.format, {});
        if (!read.ok) {
            // The record is the file's only line: its number would be the file's, not the
            // library's.
            if (read.reason.rfind("line 1: ", 0) == 0)
                read.reason.erase(0, 8);
            return failed(r, read.reason);
        }
        if (read.molecules.size() != 1)
            return failed(r, "the record holds " + std::to_string(read.molecules.size()) +
                                 " molecules");
        r.name = read.molecules[0].name.empty() ? ctx.fallback : read.molecules[0].name;
        std::vector<int16_t> made;
        std::string error;
        if (!molio::import_molecules(read.molecules, ctx.rules, "", ctx.fallback, &made, &error))
            return failed(r, error);
        int16_t m = made[0];
        struct Remove {
            int16_t m;
            ~Remove() { molio::remove_molecule(m); }
        } remove{m};

        // 2. The set-up, as minsetup does it for the molecule picked.
        size_t shown = host::transcript().size();
        MolHeader* header = PC_MOL_FIND_HDR(m);
        if (!header)
            return failed(r, "the new molecule is not in the workspace");
        int16_t kept = minsetup_atoms_kept(m, header);
        if (kept > kFfMaxAtoms)
            return failed(r, std::to_string(kept) + " atoms: at most " +
                                 std::to_string(kFfMaxAtoms) + " can be set up");
        bool removed = false;
        if (!minsetup_remove_unfilled(m, header, &removed) || !minsetup_separate(m, header))
            return failed(r, "the molecule's records are damaged: " + trace_line());
        if (removed)
            PC_MOL_REDISPLAY(m, 1);
        ff_math_report_register();
        ctx.present.assign(size_t(pc_comm->n_atom_types) + 1, false);
        for (int i = 1; i <= header->n_atoms; ++i)
            if (const AtomRecord* a = PC_FIND_ATOM(m, int16_t(i)))
                if (a->type >= 0 && a->type <= pc_comm->n_atom_types)
                    ctx.present[size_t(a->type)] = true;
        UTL_ERROR_CLEAR();
        ForceFieldData* s = ff_setup(m);
        if (UTL_ERROR_PENDING() || !s) {
            std::string reason = shown_since(shown);
            std::string trace = trace_line();
            if (s)
                ff_release(s);
            UTL_ERROR_CLEAR();
            return failed(r, "set-up: " + (reason.empty() ? trace : reason));
        }

        // 3. The minimisation, as minim runs it.
        int n = 3 * s->n_atoms;
        Far<float> g_block = host_new<float>(n);
        float* g = far_array(g_block, uint32_t(n));
        float* x = far_array(s->coords, uint32_t(n));
        if (!g || !x) {
            ff_release(s);
            UTL_ERROR_CLEAR();
            return failed(r, "no host memory for the minimisation");
        }
        for (int i = 0; i < n; i++)
            g[i] = 0.0f;
        float fret = 0.0f;
        last = LastReport{};
        last.x.assign(x, x + n);
        FfRun run{s, {}};
        KOR_MATH_FUMICOG(int16_t(n), x, g, 0.0, minim_energy, &run, report, ctx.tolerance,
                         ctx.limit, &fret);
        bool bad = UTL_ERROR_PENDING();
        std::string trace = bad ? trace_line() : "";
        UTL_ERROR_CLEAR();
        if (bad)
            std::copy(last.x.begin(), last.x.end(), x);
        ff_setdown(s);
        add_unfilled_valences(m);
        UTL_ERROR_CLEAR();
        host_delete(g_block);
        pc_comm->ff_data = Far<ForceFieldData>{0};
        if (bad)
            return failed(r, "minimisation: " + trace);
        r.total = last.f;
        std::copy(last.te, last.te + 5, r.terms);
        r.gradient = last.measure;
        r.iterations = last.iteration;
        r.status = last.iteration >= ctx.limit ? "iteration limit" : "converged";

        // 4. The export.
        chem::Molecule out;
        int left = 0;
        std::vector<std::string> types;
        if (!molio::take_molecule(m, &out, &left, &types, &error))
            return failed(r, "export: " + error);
        std::string sdf = chem::write_sdf({out}, &error);
        if (sdf.empty())
            return failed(r, "export: " + error);
        size_t d = sdf.rfind("$$$$");
        sdf.erase(d);
        std::string items = ctx.format == chem::Format::kSdf ? own_items(sdf_data_items(text))
                                                            : std::string();
        r.ok = true;
        r.sdf = sdf + items + added_items(index, r) + "$$$$\n";
        return r;
    }();
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return r;
}

std::string encode(long index, const Result& r)
{
    char head[512];
    std::snprintf(head, sizeof head, "%ld\t%d\t%.17g\t%.9g\t%.9g\t%.9g\t%.9g\t%.9g\t%.17g\t%d\t%.6f\n",
                  index, r.ok ? 1 : 0, r.total, double(r.terms[0]), double(r.terms[1]),
                  double(r.terms[2]), double(r.terms[3]), double(r.terms[4]), r.gradient,
                  r.iterations, r.seconds);
    std::string status = r.status, name = r.name;
    for (std::string* s : {&status, &name})
        for (char& c : *s)
            if (c == '\n' || c == '\t' || c == '\r')
                c = ' ';
    return head + status + "\n" + name + "\n" + r.sdf;
}

bool decode(const std::string& b, long* index, Result* r)
{
    size_t e1 = b.find('\n');
    size_t e2 = e1 == std::string::npos ? e1 : b.find('\n', e1 + 1);
    size_t e3 = e2 == std::string::npos ? e2 : b.find('\n', e2 + 1);
    if (e3 == std::string::npos)
        return false;
    int ok = 0;
    double t[5];
    if (std::sscanf(b.c_str(), "%ld\t%d\t%lf\t%lf\t%lf\t%lf\t%lf\t%lf\t%lf\t%d\t%lf", index, &ok,
                    &r->total, &t[0], &t[1], &t[2], &t[3], &t[4], &r->gradient, &r->iterations,
                    &r->seconds) != 11)
        return false;
    for (int c = 0; c < 5; ++c)
        r->terms[c] = float(t[c]);
    r->ok = ok != 0;
    r->status = b.substr(e1 + 1, e2 - e1 - 1);
    r->name = b.substr(e2 + 1, e3 - e2 - 1);
    r->sdf = b.substr(e3 + 1);
    return true;
}

}  // namespace batch
