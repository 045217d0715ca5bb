// The GEOMDEF.TAB reader: geometry types with their bond directions into the CommArea.
//
// Layout (columns from 1, 80 significant): "/*" comment lines, then the count line
// (1-5), then per type a symbol line (1-3 symbol, 6-37 description), a position-count
// line (1-5) and one line per position (1-5 bond type, 6-15 x, 16-25 y, 26-35 z). Here a
// field without a number is an error. A failure names its stage in the trace text
// "PC_GTAB_READ (%d)" and leaves no table behind; the clean-up runs in an error context
// of its own, so only the reading failure stays.
#include <cstdio>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/gtab/gtab.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"
#include "platform/dos/dos.h"

namespace {

const char kWho[] = "PC_GTAB_READ";

struct Field {
    int col;
    int width;
};
constexpr Field kCount{1, 5};
constexpr Field kSymbol{1, 3};
constexpr Field kDescription{6, 32};  // columns 6-37
constexpr Field kBondType{1, 5};
constexpr Field kX{6, 10};
constexpr Field kY{16, 10};
constexpr Field kZ{26, 10};

// Stages of the trace text.
enum Stage {
    kEndBeforeCount = 0,
    kCountNotNumber = 1,
    kNoArray = 2,
    kEndBeforeSymbol = 2,
    kShortSymbol = 3,
    kEndBeforePosCount = 5,
    kPosCountNotNumber = 6,
    kNoPositions = 8,
    kEndBeforePosition = 9,
    kBondNotNumber = 10,
    kOffsetNotNumber = 11,
};

struct Reader {
    FILE* file;
    GeomDescriptor* table;  // descriptor array once obtained
    int16_t n;
    char line[kCardChars + 1];
};

const char* at(const Reader& r, Field f) { return r.line + f.col - 1; }

void stage_text(char* text, size_t size, int stage)
{
    snprintf(text, size, "%s (%d)", kWho, stage);
}

// A reading failure: recorded here with FILE_READ_ERROR.
int16_t read_error(int stage)
{
    char text[32];
    stage_text(text, sizeof text, stage);
    UTL_ERROR_SET(kLibPC, kFacGtab, kSevFatal, kErrFileRead, text);
    return 0;
}

// A block the host refused: the allocation request records nothing itself, so the
// shortage is recorded here (a trace name alone would show as a mishandled warning).
int16_t no_memory(int stage)
{
    char text[32];
    stage_text(text, sizeof text, stage);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, text);
    return 0;
}

bool get_int(const Reader& r, Field f, int16_t* v) { return UTL_GET_INT(at(r, f), f.width, v) == 1; }
bool get_float(const Reader& r, Field f, float* v)
{
    return UTL_GET_FLOAT(at(r, f), f.width, v) == 1;
}

int16_t read_descriptor(Reader& r, GeomDescriptor* d, int16_t id)
{
    d->id = id;
    int len = pc_read_card(r.file, r.line);
    if (len < 0)
        return read_error(kEndBeforeSymbol);
    if (len < kSymbol.width)
        return read_error(kShortSymbol);
    memcpy(d->symbol, at(r, kSymbol), kSymbol.width);
    d->symbol[kSymbol.width] = '\0';
    UTL_TRIM(d->symbol);
    UTL_UPCASE(d->symbol, d->symbol);

    char description[kDescription.width + 1];
    memcpy(description, at(r, kDescription), kDescription.width);
    description[kDescription.width] = '\0';
    UTL_TRIM(description);
    if (description[0] != '\0') {
        char* saved = UTL_STR_SAVE(description);
        if (!saved) {
            UTL_ERROR_ADD_TRACE(kWho);
            return 0;
        }
        d->description = far_of(saved);
    }

    if (pc_read_card(r.file, r.line) < 0)
        return read_error(kEndBeforePosCount);
    int16_t m = 0;
    if (!get_int(r, kCount, &m) || m < 0)
        return read_error(kPosCountNotNumber);
    d->n_positions = m;
    if (m == 0)
        return 1;
    Far<GeomPosition> block = host_new_cleared<GeomPosition>(m);
    GeomPosition* pos = far_array(block, uint32_t(m));
    if (!pos)
        return no_memory(kNoPositions);
    d->positions = block;

    for (int i = 0; i < m; ++i) {
        if (pc_read_card(r.file, r.line) < 0)
            return read_error(kEndBeforePosition);
        // Parsed into locals: the packed entry's floats are not aligned for a float*.
        int16_t bond = 0;
        float x = 0, y = 0, z = 0;
        if (!get_int(r, kBondType, &bond))
            return read_error(kBondNotNumber);
        if (!get_float(r, kX, &x) || !get_float(r, kY, &y) || !get_float(r, kZ, &z))
            return read_error(kOffsetNotNumber);
        pos[i].bond_type = bond;
        pos[i].x = x;
        pos[i].y = y;
        pos[i].z = z;
    }
    return 1;
}

int16_t read_table(Reader& r)
{
    do {
        if (pc_read_card(r.file, r.line) < 0)
            return read_error(kEndBeforeCount);
    } while (r.line[0] == '/' && r.line[1] == '*');
    int16_t n = 0;
    if (!get_int(r, kCount, &n) || n <= 0)
        return read_error(kCountNotNumber);

    Far<GeomDescriptor> block = host_new_cleared<GeomDescriptor>(n);
    GeomDescriptor* table = far_array(block, uint32_t(n));
    if (!table)
        return no_memory(kNoArray);
    r.table = table;
    r.n = n;
    pc_comm->geom_table = block;
    pc_comm->n_geom_types = n;

    for (int16_t i = 1; i <= n; ++i)
        if (!read_descriptor(r, &table[i - 1], i))
            return 0;
    return 1;
}

// Leaves no table behind; failures of the clean-up itself are discarded.
void clean_up(Reader& r)
{
    UTL_ERROR_PUSH();
    // A failure before the descriptor array was built leaves the CommArea as it was.
    if (r.table) {
        PC_GTAB_DELETE(r.table, r.n);
        pc_comm->geom_table = Far<GeomDescriptor>{};
        pc_comm->n_geom_types = 0;
    }
    UTL_ERROR_POP();
}

}  // namespace

int16_t pc_gtab_read_stream(FILE* file)
{
    if (!pc_comm) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoCommPtr, kWho);
        return 0;
    }
    Reader r{};
    r.file = file;
    if (read_table(r))
        return 1;
    clean_up(r);
    return 0;
}

int16_t PC_GTAB_READ()
{
    FILE* file = dos::open_file("GEOMDEF.TAB", "r");
    if (!file) {
        UTL_ERROR_SET(kLibPC, kFacGtab, kSevFatal, kErrFileOpen, kWho);
        return 0;
    }
    int16_t ok = pc_gtab_read_stream(file);
    fclose(file);
    return ok;
}
