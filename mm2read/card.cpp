// Card reading for the MM2 files and MM2.TAB: one line as 80 blank-padded columns.
//
// Fields are then always read from text: a line that ends inside a field reads as blanks
// there, never as what an earlier, longer line left in the buffer.
#include <cstring>

#include "mm2read/mm2read.h"
#include "pclib/util/util.h"

int16_t mm2_read_card(FILE* file, char card[kMm2CardBytes], int* length)
{
    if (!UTL_READ_LINE(card, kMm2CardBytes, file)) {
        memset(card, ' ', kMm2CardChars);
        card[kMm2CardChars] = '\0';
        if (length)
            *length = 0;
        return 0;
    }
    size_t n = strnlen(card, kMm2CardChars);
    if (n > 0 && card[n - 1] == '\n')
        n--;
    if (n > 0 && card[n - 1] == '\r')
        n--;
    memset(card + n, ' ', kMm2CardChars - n);
    card[kMm2CardChars] = '\0';
    if (length)
        *length = int(n);
    return 1;
}
