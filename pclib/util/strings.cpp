// Line, field and string helpers for the fixed-column data files: read one line into a
// bounded buffer, parse a number out of a fixed field, copy a fixed field padded with
// blanks, trim and upper-case names, keep a copy of a text in host memory.
//
// Lines are read as at most 132 characters (newline included); a longer line is read on
// by the next call. A CR-LF line end reads as a newline, as text files did on the
// machine the data files come from. Fields are at most 131 characters wide.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/host/far.h"
#include "pclib/host/host.h"
#include "pclib/util/util.h"

namespace {

constexpr int kFieldChars = 131;         // widest field parsed
constexpr int kLongestSaved = 32766;     // length + 1 must fit the int16 size of request 2

// Copies at most `width` characters of `field` (stopping at its end) and terminates.
void copy_field(char (&work)[kFieldChars + 1], const char* field, int width)
{
    if (width > kFieldChars)
        width = kFieldChars;
    if (width < 0)
        width = 0;
    size_t n = strnlen(field, size_t(width));
    memcpy(work, field, n);
    work[n] = '\0';
}

}  // namespace

int16_t UTL_READ_LINE(char* buffer, int length, FILE* file)
{
    return utl_read_line_counted(buffer, length, file, nullptr);
}

int16_t utl_read_line_counted(char* buffer, int length, FILE* file, long* consumed)
{
    if (consumed)
        *consumed = 0;
    if (buffer == nullptr || length < 1 || file == nullptr)
        return 0;
    char work[kLineChars + 1];
    int n = 0;
    long taken = 0;
    bool got = false;
    while (n < kLineChars) {
        int c = getc(file);
        if (c == EOF)
            break;
        got = true;
        ++taken;
        if (c == '\r') {
            int next = getc(file);
            if (next == '\n') {
                c = '\n';
                ++taken;
            } else if (next != EOF) {
                ungetc(next, file);
            }
        }
        work[n++] = char(c);
        if (c == '\n')
            break;
    }
    if (consumed)
        *consumed = taken;
    if (!got || ferror(file))
        return 0;
    work[n] = '\0';
    int keep = n < length - 1 ? n : length - 1;
    memcpy(buffer, work, size_t(keep));
    buffer[keep] = '\0';
    return 1;
}

int16_t UTL_GET_FLOAT(const char* field, int width, float* out)
{
    float value = 0.0f;
    int16_t ok = 0;
    if (field != nullptr) {
        char work[kFieldChars + 1];
        copy_field(work, field, width);
        ok = sscanf(work, "%f", &value) == 1 ? 1 : 0;
    }
    if (out)
        *out = ok ? value : 0.0f;
    return ok;
}

int16_t UTL_GET_INT(const char* field, int width, int16_t* out)
{
    // Scanned as "%d" would (blanks, sign, digits, stop at the first other character),
    // but a number outside int16 is a failure, not a wrapped value.
    int16_t ok = 0;
    long value = 0;
    if (field != nullptr) {
        char work[kFieldChars + 1];
        copy_field(work, field, width);
        char* end = nullptr;
        errno = 0;
        value = strtol(work, &end, 10);
        ok = (end != work && errno == 0 && value >= INT16_MIN && value <= INT16_MAX) ? 1 : 0;
    }
    if (out)
        *out = ok ? int16_t(value) : int16_t(0);
    return ok;
}

int16_t UTL_PAD_COPY(const char* source, int count, char* destination)
{
    if (destination == nullptr)
        return 0;
    if (count < 0)
        count = 0;
    int i = 0;
    if (source)
        for (; i < count && source[i] != '\0' && source[i] != '\n'; i++)
            destination[i] = source[i];
    int copied = i;
    for (; i < count; i++)
        destination[i] = ' ';
    destination[count] = '\0';
    return copied == count ? 1 : 0;
}

int16_t UTL_TRIM(char* text)
{
    if (text == nullptr)
        return -1;
    size_t len = strlen(text);
    while (len > 0 && text[len - 1] == ' ')
        len--;
    text[len] = '\0';
    if (len > size_t(INT16_MAX))
        return INT16_MAX;  // beyond what the int16 result can say
    return int16_t(int(len) - 1);
}

void UTL_UPCASE(const char* source, char* destination)
{
    if (source == nullptr || destination == nullptr)
        return;
    size_t i = 0;
    for (; source[i] != '\0'; i++) {
        char c = source[i];
        destination[i] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    }
    destination[i] = '\0';
}

char* UTL_STR_SAVE(const char* text)
{
    if (text == nullptr) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "UTL_STR_SAVE");
        return nullptr;
    }
    size_t len = strlen(text);
    char* copy = nullptr;
    if (len <= size_t(kLongestSaved)) {
        int16_t size = int16_t(len + 1);
        copy = far_array(host_new_cleared_bytes<char>(size), uint32_t(size));
    }
    if (copy == nullptr) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "UTL_STR_SAVE");
        return nullptr;
    }
    memcpy(copy, text, len + 1);
    return copy;
}
