// The parameter tables: the opener, fields, type symbols and the set-up's message line.
//
// A table is a stream of fields separated by white space, line ends included. Symbols
// are read character by character so a long run never overruns its buffer; numbers are
// converted as the standard formatted input converts them, so "1.5x" gives 1.5 and
// leaves "x" as the next field. A field that does not convert ends the table, and so does
// a number that is not a finite float ("nan", "inf", or 1e39, past the float range): no
// parameter of the force field is ever infinite or not a number.
#include "minsetup/tables.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <string>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/dos/dos.h"

namespace {

constexpr int16_t kMsgColumn = 5;
constexpr int16_t kSetupRow = 16;

char g_message[kLineChars + 1];

// What the default opener found where a table should be, when it was no file to read.
std::string g_not_a_file;

// A table is read only from a regular file: a FIFO would hang the set-up, a link to a
// device would read for ever, and a directory would read as an empty table.
FILE* open_here(const char* name)
{
    return dos::open_regular_file(name, &g_not_a_file);
}

FfTableOpener g_opener = open_here;

}  // namespace

void ff_message(const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vsnprintf(g_message, sizeof g_message, format, ap);
    va_end(ap);
    host_show_text(kMsgColumn, kSetupRow, g_message);
}

FfTableOpener ff_set_table_opener(FfTableOpener opener)
{
    FfTableOpener previous = g_opener;
    g_opener = opener ? opener : open_here;
    return previous;
}

FILE* ff_table_open(const char* name)
{
    g_not_a_file.clear();
    FILE* file = g_opener(name);
    if (!file && !g_not_a_file.empty())
        ff_message("error reading %s: %s, not a table file\n", name, g_not_a_file.c_str());
    else if (!file)
        ff_message("error reading %s\n", name);
    return file;
}

bool ff_read_symbol(FILE* file, FfSymbol* out)
{
    int c = getc(file);
    while (c != EOF && std::isspace(c))
        c = getc(file);
    if (c == EOF)
        return false;
    int len = 0;
    for (; c != EOF && !std::isspace(c); c = getc(file))
        if (len < kFfSymbolChars)
            out->text[len++] = char(c);
    out->text[len] = '\0';
    return true;
}

bool ff_read_float(FILE* file, float* out)
{
    float v = 0.0f;
    if (fscanf(file, "%f", &v) != 1 || !std::isfinite(v))
        return false;
    *out = v;
    return true;
}

bool ff_read_int(FILE* file, int16_t* out)
{
    long v = 0;
    if (fscanf(file, "%ld", &v) != 1 || v < INT16_MIN || v > INT16_MAX)
        return false;
    *out = int16_t(v);
    return true;
}

int16_t ff_symbol_type(const ForceFieldData* s, const FfSymbol& symbol, const char* undefined)
{
    int16_t id = PC_ATYPE_ID(symbol.text);
    if (UTL_ERROR_PENDING()) {
        ff_message(undefined, symbol.text);
        UTL_ERROR_CLEAR();
        return kFfUndefined;
    }
    int16_t nt = pc_comm ? pc_comm->n_atom_types : 0;
    const int16_t* atype_type = far_array(s->atype_type, uint32_t(nt + 1));
    if (!atype_type || id < 0 || id > nt)
        return kFfAbsent;
    return atype_type[id] < 0 ? kFfAbsent : atype_type[id];
}

void ff_clear_pending(const char* message)
{
    if (UTL_ERROR_PENDING()) {
        ff_message("%s", message);
        UTL_ERROR_CLEAR();
    }
}
