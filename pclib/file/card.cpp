// Fixed-column lines of the data files: one line, blank-padded to column 80.
//
// The readers of molecule, KORIX and geometry files take fields by column. Reading them
// from a padded copy means a short line can never expose what an earlier, longer line
// left in the buffer: every column past the line's end is a blank. A UTF-8 byte-order
// mark at the very start of a file is skipped.
#include <cstring>

#include "pclib/file/file.h"
#include "pclib/util/util.h"

int16_t pc_read_card(FILE* file, char line[kCardChars + 1], int* text_length)
{
    long taken = 0;
    if (!utl_read_line_counted(line, kCardChars + 1, file, &taken))
        return -1;
    line[kCardChars] = '\0';
    size_t len = strnlen(line, kCardChars);
    // A UTF-8 byte-order mark that an editor put at the start of a file is no text. Only
    // a line that begins with one asks where the stream stands (a system call a line
    // would cost as much as reading it): it began at the start when it took all bytes
    // read so far.
    if (len >= 3 && memcmp(line, "\xEF\xBB\xBF", 3) == 0 && ftell(file) == taken) {
        memmove(line, line + 3, len - 3 + 1);
        len -= 3;
    }
    // The line's text ends at its newline (a CR before it belongs to the line end too).
    size_t text = len;
    if (text > 0 && line[text - 1] == '\n')
        --text;
    if (text > 0 && line[text - 1] == '\r')
        --text;
    memset(line + text, ' ', kCardChars - text);
    line[kCardChars] = '\0';
    if (text_length)
        *text_length = int(text);
    return int16_t(len);
}
