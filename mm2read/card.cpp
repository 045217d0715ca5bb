// Card reading for the MM2 files and MM2.TAB: one line as 80 blank-padded columns, on the
// library's fixed-column line reader.
//
// Fields are then always read from text: a line that ends inside a field reads as blanks
// there, never as what an earlier, longer line left in the buffer.
#include <cstring>

#include "mm2read/mm2read.h"
#include "pclib/file/file.h"

static_assert(kMm2CardChars == kCardChars, "MM2 cards are the library's fixed-column lines");

int16_t mm2_read_card(FILE* file, char card[kMm2CardBytes], int* length)
{
    if (pc_read_card(file, card, length) < 0) {
        memset(card, ' ', kMm2CardChars);
        card[kMm2CardChars] = '\0';
        if (length)
            *length = 0;
        return 0;
    }
    return 1;
}
