// The message lines: texts at column 5 on rows 23, 16, 9 and 2 of the host's message area.
// UTL_MSG_SHOW writes on row 9 and tells the host a message went out; UTL_MSG_CLEAR
// blanks one line, or the whole area for any k other than 1 to 4.
#include "pclib/error/error.h"
#include "pclib/host/host.h"

namespace {

constexpr int16_t kMsgColumn = 5;
constexpr int16_t kShowRow = 9;
constexpr int16_t kRows[] = {23, 16, 9, 2};  // rows of k = 1 .. 4
constexpr char kBlankLine[] = "                                                   ";  // 51 blanks
static_assert(sizeof kBlankLine == 52);

}  // namespace

void UTL_MSG_SHOW(const char* text)
{
    host_show_text(kMsgColumn, kShowRow, text ? text : "");
    host_msg_done38();
}

void UTL_MSG_CLEAR(int16_t k)
{
    if (k >= 1 && k <= 4)
        host_show_text(kMsgColumn, kRows[k - 1], kBlankLine);
    else
        host_msg_clear_all();
}
