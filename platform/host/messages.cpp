// Message lines: request 8 shows a text on a message row and prints it to standard output,
// one line per non-blank line of the text; request 37 clears the rows; 16, 38 and 41 are
// the acknowledgements a program issues after a message and only appear in the log.
//
// The rows (23, 16, 9, 2) are kept in the host root, so the terminal prompt can show what
// the screen would; a text for another row is kept in the nearest of them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/host/services.h"

namespace host {

namespace {

constexpr int kRowNumbers[kMessageRows] = {23, 16, 9, 2};

std::vector<std::string>& printed()
{
    static std::vector<std::string> lines;
    return lines;
}

int row_index(int row)
{
    int best = 0;
    for (int i = 1; i < kMessageRows; ++i)
        if (std::abs(row - kRowNumbers[i]) < std::abs(row - kRowNumbers[best]))
            best = i;
    return best;
}

bool blank(const std::string& s)
{
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r')
            return false;
    return true;
}

// Keeps the first line of the text at the column of the row, as the screen would show it
// (the rest of the row is cleared).
void store(int column, int row, const std::string& text)
{
    HostRoot* r = root();
    if (!r)
        return;
    char* line = r->message[row_index(row)];
    size_t start = text.find_first_not_of('\n');
    std::string first = start == std::string::npos ? "" : text.substr(start);
    first = first.substr(0, first.find('\n'));
    if (column < 0)
        column = 0;
    if (column > kMessageChars)
        column = kMessageChars;
    std::string cur(line, strnlen(line, kMessageChars));
    cur.resize(size_t(column), ' ');
    for (char c : first)
        cur += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    if (cur.size() > size_t(kMessageChars))
        cur.resize(kMessageChars);
    std::memset(line, 0, kMessageChars + 1);
    std::memcpy(line, cur.data(), cur.size());
}

// Prints the non-blank lines of the text (leading and trailing line ends dropped).
void print(const std::string& text)
{
    size_t b = text.find_first_not_of('\n');
    if (b == std::string::npos)
        return;
    size_t e = text.find_last_not_of('\n');
    std::string body = text.substr(b, e - b + 1);
    size_t pos = 0;
    while (pos <= body.size()) {
        size_t nl = body.find('\n', pos);
        std::string piece = body.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        if (!blank(piece)) {
            std::fputs(piece.c_str(), stdout);
            std::fputc('\n', stdout);
            keep_line(&printed(), piece);
        }
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    std::fflush(stdout);
}

}  // namespace

void serve_show_text(Request* rq)
{
    int16_t column = arg16(rq, 1), row = arg16(rq, 2);
    std::string text = arg_text(rq, 3);
    store(column, row, text);
    print(text);
}

void serve_msg_clear(Request*)
{
    HostRoot* r = root();
    if (r)
        std::memset(r->message, 0, sizeof r->message);
}

std::string message_rows_text()
{
    std::string out;
    HostRoot* r = root();
    if (!r)
        return out;
    for (int i = kMessageRows - 1; i >= 0; --i) {
        std::string row(r->message[i], strnlen(r->message[i], kMessageChars));
        if (!blank(row)) {
            out += row;
            out += '\n';
        }
    }
    return out;
}

void messages_reset() { printed().clear(); }

const std::vector<std::string>& transcript() { return printed(); }

}  // namespace host
