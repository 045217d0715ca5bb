// Card reading for the MM2 files and MM2.TAB: one line as 80 blank-padded columns, on the
// library's fixed-column line reader.
//
// Fields are then always read from text: a line that ends inside a field reads as blanks
// there, never as what an earlier, longer line left in the buffer.
#include <cstring>

#include "mm2read/mm2read.h"
#include "pclib/file/file.h"

static_assert(kMm2CardChars == kCardChars, "MM2 cards are the library's fixed-column lines");

namespace {

// Lines read so far from each of the few files a run has open, for the messages that name
// a line: counted from the start of the file (a rewind starts again).
struct LineCount {
    FILE* file;
    int lines;
};
LineCount g_counts[4];
int g_next_slot;

LineCount& count_of(FILE* file)
{
    for (LineCount& c : g_counts)
        if (c.file == file)
            return c;
    LineCount& c = g_counts[g_next_slot++ % 4];
    c = LineCount{file, 0};
    return c;
}

}  // namespace

int mm2_card_line(FILE* file) { return file ? count_of(file).lines : 0; }

int16_t mm2_read_card(FILE* file, char card[kMm2CardBytes], int* length)
{
    LineCount& count = count_of(file);
    if (file && ftell(file) == 0)
        count.lines = 0;
    ++count.lines;
    if (pc_read_card(file, card, length) < 0) {
        memset(card, ' ', kMm2CardChars);
        card[kMm2CardChars] = '\0';
        if (length)
            *length = 0;
        return 0;
    }
    return 1;
}
