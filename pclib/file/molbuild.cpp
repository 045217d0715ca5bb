// A molecule being built from a fixed-column file: fields, lines, start and discard.
#include "pclib/file/molbuild.h"

#include <cmath>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "pclib/util/util.h"

int16_t card_int(const MolBuild& b, CardField f)
{
    // The zero set here is the field's result unless the conversion stores a number.
    int16_t v = 0;
    UTL_GET_INT(card_at(b, f), f.width, &v);
    return v;
}

float card_float(const MolBuild& b, CardField f)
{
    float v = 0.0f;
    UTL_GET_FLOAT(card_at(b, f), f.width, &v);
    return v;
}

bool card_next(MolBuild& b)
{
    if (pc_read_card(b.file, b.line, &b.text_length) < 0)
        return false;
    // Counted only after a successful read, so the number belongs to the line now in b.line: the
    // first line is 1, and a failed read leaves the count at the last line read.
    ++b.line_no;
    return true;
}

bool molbuild_start(MolBuild& b, const char* file_name, const char* who)
{
    b.mol = PC_MOL_CREATE();
    // molbuild_fail returns 0, so the comparison is false here: it discards, adds the trace and
    // yields this function's result in one step.
    if (b.mol == 0)
        return molbuild_fail(b, who) != 0;
    b.header = PC_MOL_FIND_HDR(b.mol);
    if (!b.header)
        return molbuild_fail(b, who) != 0;
    pc_comm->cur_mol = b.mol;
    const char* name = file_name ? file_name : "";
    // "BENZENE.MOL" gives length 7 and a block of 8 bytes; a name that begins with "." gives an
    // empty text in a block of 1. The cap keeps the block within 256 bytes.
    size_t len = strcspn(name, ".");
    if (len > 255)
        len = 255;
    Far<char> block = host_new<char>(int32_t(len + 1));
    char* text = far_array(block, uint32_t(len + 1));
    if (!text) {
        // Detected here: recorded once under the reader's name.
        molbuild_discard(b);
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, who);
        return false;
    }
    memcpy(text, name, len);
    text[len] = '\0';
    // From here the header holds the block, and molbuild_discard finds it there to release it.
    b.header->name = block;
    return true;
}

void molbuild_discard(MolBuild& b)
{
    if (b.mol == 0)
        return;
    // The name is released here, so whatever PC_MOL_DELETE does with names, the block is
    // released exactly once.
    if (b.header && !b.header->name.null()) {
        host_delete(b.header->name);
        b.header->name = Far<char>{};
    }
    PC_MOL_DELETE(b.mol);
    // With the number and header cleared, a second discard returns at once.
    b.mol = 0;
    b.header = nullptr;
}

int16_t molbuild_fail(MolBuild& b, const char* who)
{
    molbuild_discard(b);
    UTL_ERROR_ADD_TRACE(who);
    return 0;
}

bool molbuild_bond_atoms(MolBuild& b, int16_t a1, int16_t a2, const char* prefix)
{
    // Without a header the limit is 0 and each pair is refused. With 6 atoms, 1 to 6 pass, while 7
    // or the 0 of a blank field is refused.
    int16_t n = b.header ? b.header->n_atoms : 0;
    if (a1 >= 1 && a2 >= 1 && a1 <= n && a2 <= n)
        return true;
    char text[48];
    snprintf(text, sizeof text, "%s (bond line %d)", prefix, b.line_no);
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileRead, text);
    UTL_ERROR_SET_TEXT(": ATOM NUMBER NOT IN MOLECULE");
    return false;
}

bool molbuild_bond_new(MolBuild& b, int16_t a1, int16_t a2, const char* prefix)
{
    // The range check comes first: a pair it refuses never enters the set, and one bad line
    // records one error.
    return molbuild_bond_atoms(b, a1, a2, prefix) &&
           pc_check_bond_pair(b.bonded, a1, a2, prefix, b.line_no);
}

// ---- checks of what a line holds ------------------------------------------------------

namespace {

// Returns false so that a check can record the error and leave in a single return statement.
bool refuse(const char* who, int line, const char* what)
{
    char text[kTraceNameChars + 1];
    snprintf(text, sizeof text, "%s (line %d)", who, line);
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileRead, text);
    UTL_ERROR_SET_TEXT(what);
    return false;
}

}  // namespace

bool pc_check_coords(const float xyz[3], const char* who, int line)
{
    for (int i = 0; i < 3; ++i)
        if (!std::isfinite(xyz[i]))
            return refuse(who, line, ": COORDINATE IS NOT A FINITE NUMBER");
    return true;
}

bool pc_check_count(int16_t count, const char* who, int line)
{
    // Zero passes here; a molecule left without atoms is caught by pc_check_has_atoms.
    return count >= 0 || refuse(who, line, ": NEGATIVE COUNT");
}

bool pc_check_bond_pair(std::unordered_set<uint32_t>& bonded, int16_t a1, int16_t a2,
                        const char* who, int line)
{
    if (a1 == a2)
        return refuse(who, line, ": BOND FROM AN ATOM TO ITSELF");
    // The smaller number goes in the high half, so direction does not matter: 7-3 and 3-7 both
    // give 3 * 65536 + 7 = 196615. The unsigned 16-bit halves cannot overlap. insert() reports
    // false in .second when the key was already there.
    uint16_t lo = uint16_t(a1 < a2 ? a1 : a2), hi = uint16_t(a1 < a2 ? a2 : a1);
    if (!bonded.insert(uint32_t(lo) << 16 | hi).second)
        return refuse(who, line, ": THE SAME ATOMS ARE BONDED TWICE");
    return true;
}

bool pc_check_has_atoms(int16_t mol, const char* who)
{
    MolHeader* h = PC_MOL_FIND_HDR(mol);
    if (!h) {
        UTL_ERROR_ADD_TRACE(who);
        return false;
    }
    if (h->n_atoms > 0)
        return true;
    // After this the number names no molecule, so a caller must drop it on false, as GET_MOL does
    // by setting its copy to 0.
    PC_MOL_DELETE(mol);
    char text[kTraceNameChars + 1];
    snprintf(text, sizeof text, "%s (no atoms)", who);
    UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileRead, text);
    UTL_ERROR_SET_TEXT(": FILE HOLDS NO MOLECULE");
    return false;
}
