// The file-name prompt of mm2read: asks on the message line until the user gives a name
// that will do, or leaves with Ctrl-Z. Names are looked up in the current directory.
#include <cstring>

#include "mm2read/mm2read.h"
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/host/host.h"

namespace {

constexpr int16_t kColumn = 5;
constexpr int16_t kPromptRow = 23;
constexpr int16_t kMessageRow = 16;
constexpr int kBaseChars = 8;   // DOS name: 8 characters, ".", 3 characters
constexpr int kExtChars = 3;

// Copies text into out (kAnswerBytes), cut to fit.
void copy_name(char out[kAnswerBytes], const char* text)
{
    snprintf(out, kAnswerBytes, "%s", text ? text : "");
}

// Builds BASE.EXT from the answer and the extension; 0 when the answer's name part has
// not 1 to 8 characters or its extension more than 3.
int16_t with_extension(const char* answer, const char* ext, char out[kAnswerBytes])
{
    const char* dot = strchr(answer, '.');
    size_t base = dot ? size_t(dot - answer) : strlen(answer);
    if (base < 1 || base > size_t(kBaseChars))
        return 0;
    if (dot && strlen(dot + 1) > size_t(kExtChars))
        return 0;
    if (ext[0] == '.')
        ext++;
    snprintf(out, kAnswerBytes, "%.*s.%.3s", int(base), answer, ext);
    return 1;
}

}  // namespace

int16_t prompt_for_file(char out[kAnswerBytes], const char* ext, const char* prompt,
                        const char* dflt, int16_t mode, int16_t* flag)
{
    *flag = 1;
    out[0] = '\0';
    UTL_MSG_CLEAR(0);
    for (;;) {
        UTL_MSG_CLEAR(1);
        char text[2 * kAnswerBytes + 100];
        if (dflt)
            snprintf(text, sizeof text, "%s (^Z to exit) <%s> : ", prompt, dflt);
        else
            snprintf(text, sizeof text, "%s (^Z to exit) : ", prompt);
        host_show_text(kColumn, kPromptRow, text);

        char answer[kAnswerBytes];
        int16_t n = host_read_line(answer, kAnswerChars);
        if (n < 0) {
            UTL_MSG_CLEAR(0);
            *flag = 0;
            return 1;
        }
        if (n == 0) {
            if (dflt)
                copy_name(answer, dflt);
            UTL_MSG_CLEAR(3);
        }
        for (char* p = answer; *p; p++)
            if (*p == ' ')
                *p = '_';

        char name[kAnswerBytes];
        if (ext) {
            if (!with_extension(answer, ext, name)) {
                host_show_text(kColumn, kMessageRow,
                               "*INVALID FILENAME*  MAXIMUM LENGTH IS 8 CHARACTERS");
                continue;
            }
        } else {
            copy_name(name, answer);
        }

        char found[1][kFileNameBytes];
        int16_t exists = find_files(name, found, 1) > 0;
        if (mode == 0 && exists) {
            UTL_MSG_CLEAR(0);
            snprintf(text, sizeof text, "%s ALREADY EXISTS, PROCEED? (Y/N) > ", name);
            host_show_text(kColumn, kMessageRow, text);
            char yes[kAnswerBytes];
            if (host_read_line(yes, kAnswerChars) < 0 || !strchr(yes, 'Y'))
                *flag = 0;
            copy_name(out, name);
            return 1;
        }
        if (mode == 1 && !exists) {
            host_show_text(kColumn, kMessageRow, "FILE DOES NOT EXIST, TRY AGAIN");
            continue;
        }
        copy_name(out, name);
        return 1;
    }
}
