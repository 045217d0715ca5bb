// Atom and bond types: name lookups in both directions and the MM2 type table lookup.
//
// Atom type names are significant to 4 characters and compared as stored (case counts);
// bond type labels are upper-cased and must match one of the five names exactly.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/mol/mol.h"

const char* const pc_bond_type_names[5] = {"SINGLE", "DOUBLE", "TRIPLE", "AMIDE", "AROMATIC"};

// The atom type table of the workspace, or nullptr when there is none.
static AtomTypeRecord* atom_type_table()
{
    if (!pc_comm || pc_comm->atom_types.null() || pc_comm->n_atom_types <= 0)
        return nullptr;
    return far_array(pc_comm->atom_types, uint32_t(pc_comm->n_atom_types));
}

int16_t PC_ATYPE_ID(const char* name)
{
    AtomTypeRecord* table = atom_type_table();
    if (!table) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoCommPtr, "PC_ATYPE_ID");
        return 0;
    }
    // Key: the first 4 characters (up to a newline or the end), padded with blanks, then
    // cut at the first white space.
    char key[5] = "    ";
    for (int i = 0; i < 4 && name && name[i] != '\0' && name[i] != '\n'; ++i)
        key[i] = name[i];
    for (int i = 0; i < 4; ++i)
        if (std::isspace(static_cast<unsigned char>(key[i]))) {
            key[i] = '\0';
            break;
        }
    for (int16_t k = 1; k <= pc_comm->n_atom_types; ++k)
        if (std::strncmp(key, table[k - 1].name, 4) == 0)
            return k;
    char text[kFrameTextChars + 1];
    snprintf(text, sizeof text, "PC_ATYPE_ID: atom type (%s)", key);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrBadAtype, text);
    return 0;
}

AtomTypeRecord* find_atype(int16_t k)
{
    AtomTypeRecord* table = atom_type_table();
    if (table && k >= 1 && k <= pc_comm->n_atom_types)
        return &table[k - 1];
    char text[kFrameTextChars + 1];
    snprintf(text, sizeof text, "find_atype : ATYPE = (%d)", k);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrBadAtype, text);
    return nullptr;
}

int16_t PC_BTYPE_ID(const char* label)
{
    if (!label)
        label = "";
    // Key: up to the first white space, at most 9 characters, upper case.
    char key[10];
    int len = 0;
    while (len < 9 && label[len] != '\0' && !std::isspace(static_cast<unsigned char>(label[len]))) {
        key[len] = char(std::toupper(static_cast<unsigned char>(label[len])));
        ++len;
    }
    key[len] = '\0';
    for (int i = 0; i < 5; ++i)
        if (std::strcmp(key, pc_bond_type_names[i]) == 0)
            return int16_t(i + 1);
    // The whole label goes into the text; the trace keeps what fits.
    char text[2 * kFrameTextChars + 2];
    snprintf(text, sizeof text, "PC_BTYPE_ID : blabel= (%s)", label);
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevWarning, kErrBadBtype, text);
    return 0;
}

Mm2TypeRecord* find_mm2type(int16_t k)
{
    if (!pc_comm || pc_comm->mm2_types.null())
        return nullptr;
    Mm2TypeTable* t = far_ptr(pc_comm->mm2_types);
    if (!t || t->records.null() || k < 1 || k > t->count)
        return nullptr;
    // Entry k sits at 12 * (k - 1); far_ptr refuses it when it lies past the block.
    return far_ptr(far_element(t->records, uint32_t(k - 1)));
}
