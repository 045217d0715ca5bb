// The MM2 atom type table: MM2.TAB read once into host memory, kept in pc_comm->mm2_types.
//
// "*" in column 1 marks a comment line anywhere. The first three other lines hold the
// layout value, header value 2 and header value 3 in columns 1-4; every further line is
// a type line, MM2 type k being the k-th of them. A failure leaves no table loaded, so
// the next run reads the file again; everything allocated on the way is released.
#include <cctype>
#include <cstring>

#include "mm2read/mm2read.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"
#include "platform/dos/dos.h"

namespace {

// Columns of the table file, counted from 1 as the file counts them.
constexpr CardField kHeader{1, 4};
constexpr CardField kNumber{1, 3};
constexpr CardField kLabel{5, 20};     // the line must reach its last column
constexpr CardField kTypeName{47, 20};
constexpr int kWordBytes = 21;         // a label or type name and its NUL

constexpr const char* kRoutine = "mm2_read_atypes";

// Releases a descriptor with its records and their texts.
void release_table(Far<Mm2TypeTable> d)
{
    Mm2TypeTable* t = far_ptr(d);
    if (t && !t->records.null()) {
        Mm2TypeRecord* rec = t->count > 0 ? far_array(t->records, uint32_t(t->count)) : nullptr;
        for (int i = 0; rec && i < t->count; i++) {
            host_delete(rec[i].label);
            host_delete(rec[i].type_name);
        }
        host_delete(t->records);
    }
    host_delete(d);
    if (pc_comm && pc_comm->mm2_types.off == d.off)
        pc_comm->mm2_types = Far<Mm2TypeTable>{0};
}

// A failure at a stage: the stage text joins the trace of the cause; a stage that no
// called routine explains (a field without a number, a short line) is a read error.
int16_t fail_stage(Far<Mm2TypeTable> d, int stage)
{
    char text[kTraceNameChars + 1];
    snprintf(text, sizeof text, "%s (%d)", kRoutine, stage);
    if (UTL_ERROR_PENDING())
        UTL_ERROR_ADD_TRACE(text);
    else
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileRead, text);
    release_table(d);
    return 0;
}

// The first word of a field (leading blanks skipped, cut at the first white space),
// upper-cased, into out.
void field_word(const MolBuild& r, CardField f, char out[kWordBytes])
{
    char field[kWordBytes];
    UTL_PAD_COPY(card_at(r, f), f.width, field);
    const char* p = field;
    while (*p == ' ' || *p == '\t')
        p++;
    size_t n = 0;
    while (p[n] != '\0' && !std::isspace(static_cast<unsigned char>(p[n])))
        n++;
    memmove(out, p, n);
    out[n] = '\0';
    UTL_UPCASE(out, out);
}

// The next line that is no comment; false at end of file.
bool next_line(MolBuild& r)
{
    while (card_next(r))
        if (r.line[0] != '*')
            return true;
    return false;
}

}  // namespace

void mm2_free_atypes()
{
    if (pc_comm && !pc_comm->mm2_types.null())
        release_table(pc_comm->mm2_types);
}

int16_t mm2_read_atypes()
{
    if (!pc_comm) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoCommPtr, kRoutine);
        return 0;
    }
    if (!pc_comm->mm2_types.null())
        return 1;
    FILE* file = dos::open_file(kMm2TableFile, "r");
    if (!file) {
        char text[kTraceNameChars + 1];
        snprintf(text, sizeof text, "%s(%s)", kRoutine, kMm2TableFile);
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileOpen, text);
        return 0;
    }
    int16_t ok = mm2_read_atypes_stream(file);
    fclose(file);
    return ok;
}

int16_t mm2_read_atypes_stream(FILE* file)
{
    if (!pc_comm) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoCommPtr, kRoutine);
        return 0;
    }
    if (!pc_comm->mm2_types.null())
        return 1;
    Far<Mm2TypeTable> d = host_new_cleared<Mm2TypeTable>(1);
    Mm2TypeTable* table = far_ptr(d);
    if (!table) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, kRoutine);
        return 0;
    }

    // First pass: the three header values, then count the type lines.
    MolBuild r{};
    r.file = file;
    int16_t header[3] = {0, 0, 0};
    int headers = 0;
    int count = 0;
    while (next_line(r)) {
        if (headers < 3) {
            if (!UTL_GET_INT(card_at(r, kHeader), kHeader.width, &header[headers]))
                return fail_stage(d, headers + 1);
            headers++;
        } else if (++count > kMm2MaxTypes) {
            break;
        }
    }
    table->layout = header[0];
    table->header2 = header[1];
    table->header3 = header[2];
    if (count == 0 || count > kMm2MaxTypes) {
        char text[kTraceNameChars + 1];
        snprintf(text, sizeof text, "%s (%d)", kRoutine, count);
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileRead, text);
        release_table(d);
        return 0;
    }

    Far<Mm2TypeRecord> records = host_new_cleared<Mm2TypeRecord>(count);
    Mm2TypeRecord* rec = far_array(records, uint32_t(count));
    if (!rec) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, kRoutine);
        host_delete(records);
        release_table(d);
        return 0;
    }
    pc_comm->mm2_types = d;
    table->count = int16_t(count);
    table->records = records;
    rewind(file);
    r.line_no = 0;

    // Second pass: skip the header lines, fill one record per type line.
    for (int i = 0; i < 3; i++)
        if (!next_line(r))
            return fail_stage(d, 4);
    for (int k = 0; k < count; k++) {
        if (!next_line(r))
            return fail_stage(d, 4);  // the file has fewer lines than the first pass saw
        Mm2TypeRecord& e = rec[k];
        if (!UTL_GET_INT(card_at(r, kNumber), kNumber.width, &e.mm2_number))
            return fail_stage(d, 4);
        if (!card_reaches(r, kLabel))
            return fail_stage(d, 5);
        char word[kWordBytes];
        field_word(r, kLabel, word);
        e.label = far_of(UTL_STR_SAVE(word));
        if (e.label.null())
            return fail_stage(d, 5);
        field_word(r, kTypeName, word);
        e.type_name = far_of(UTL_STR_SAVE(word));
        if (e.type_name.null())
            return fail_stage(d, 6);
        e.atom_type = PC_ATYPE_ID(word);
        if (e.atom_type == 0)
            return fail_stage(d, 6);
    }
    return 1;
}
