// Helpers of the mm2read tests.
#include "tests/mm2read/helpers.h"

#include <gtest/gtest.h>

#include <cstring>

#include "mm2read/mm2read.h"
#include "pclib/error/error.h"
#include "pclib/mol/mol.h"
#include "tests/support/support.h"

namespace mm2test {

// The stream reads straight from the buffer of the member text, so text must stay unchanged and in
// place while file is open. That is why the class can't be copied.
MemFile::MemFile(std::string t) : text(std::move(t))
{
    // fmemopen refuses an empty buffer; an empty file is /dev/null.
    file = text.empty() ? fopen("/dev/null", "r") : fmemopen(text.data(), text.size(), "r");
}

MemFile::~MemFile()
{
    if (file)
        fclose(file);
}

std::string title(const std::string& name, int n)
{
    char card[128];
    // The name is cut or padded to 20 columns and 43 blanks follow, so n ends in column 20 + 43 +
    // 2 = 65.
    snprintf(card, sizeof card, "%-20.20s%43s%2d\n", name.c_str(), "", n);
    return card;
}

std::string control(int nc, int np)
{
    char card[64];
    snprintf(card, sizeof card, "%5d%5d%5d%5d%5d%5d\n", nc, 0, 0, 0, 0, np);
    return card;
}

std::string fields(const std::vector<int>& values)
{
    std::string card;
    char f[16];
    for (int v : values) {
        snprintf(f, sizeof f, "%5d", v);
        card += f;
    }
    return card + "\n";
}

std::string atom85(float x, float y, float z, int type)
{
    char card[64];
    snprintf(card, sizeof card, "%10.5f%10.5f%10.5f  %3d\n", x, y, z, type);
    return card;
}

std::string atom77(float x1, float y1, float z1, int type1, float x2, float y2, float z2,
                   int type2)
{
    char card[128];
    // The first atom ends at column 35 and five blanks follow, so the second atom's coordinates
    // start at column 41 and its type stands in 73-75.
    if (type2 < 0)
        snprintf(card, sizeof card, "%10.5f%10.5f%10.5f  %3d\n", x1, y1, z1, type1);
    else
        snprintf(card, sizeof card, "%10.5f%10.5f%10.5f  %3d     %10.5f%10.5f%10.5f  %3d\n",
                 x1, y1, z1, type1, x2, y2, z2, type2);
    return card;
}

std::string bonds(int16_t n)
{
    MolHeader* h = PC_MOL_FIND_HDR(n);
    std::string out;
    // Bond numbers start at 1. A molecule that isn't found gives an empty string, the same as one
    // without bonds.
    for (int16_t k = 1; h && k <= h->n_bonds; k++) {
        BondRecord* b = PC_FIND_BOND(n, k);
        if (!b)
            return out + " (missing bond)";
        if (!out.empty())
            out += " ";
        out += std::to_string(b->atom1) + "-" + std::to_string(b->atom2) + ":" +
               std::to_string(b->type);
    }
    return out;
}

std::string mol_name(const MolHeader* h)
{
    char text[64];
    if (!h || pc_copy_far_text(h->name, text, sizeof text) < 0)
        return "(none)";
    return text;
}

int16_t atype(const char* name)
{
    // An unknown name is reported without stopping the test, and 0 is returned to the caller.
    int16_t id = PC_ATYPE_ID(name);
    EXPECT_NE(id, 0) << name;
    return id;
}

void load_table(const std::string& file)
{
    FILE* f = fopen((pctest::data_dir() + "/" + file).c_str(), "r");
    // ASSERT returns from this function only; the calling test carries on after a failure here.
    ASSERT_NE(f, nullptr) << file;
    ASSERT_EQ(mm2_read_atypes_stream(f), 1) << file;
    fclose(f);
}

}  // namespace mm2test
