// The molecules directory: the two remembered paths, reading, changing and testing the
// current drive and directory, and the directory search for files of one extension.
//
// Paths are DOS paths in 64-byte buffers ("C:\DIR\SUB"). A current directory that does
// not fit is an error returned by get_cur_path, never an overflow. The search lists at
// most the number of entries the caller's table holds, in the directory's order.
#include <cstring>

#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/host/host.h"
#include "platform/dos/dos.h"

char mol_path[kPathBytes];
char saved_path[kPathBytes];
char file_table[kFileTableSize][kFileNameBytes];

namespace {

// Drive letters A to L, the drives the host can map (pchost set drive.X=...): a path
// is written and set with the same letters.
constexpr char kDriveLetters[] = "ABCDEFGHIJKL";
constexpr int kDrives = sizeof kDriveLetters - 1;
constexpr int kNameChars = 8;
constexpr int kExtChars = 3;

void show_path_error(const char* text)
{
    host_show_text(5, 16, text);
    host_msg_done41();
}

// Writes one search match (8 + 3 characters, blank padded) as "NAME.EXT".
void write_entry(const char match[kNameChars + kExtChars], char* entry)
{
    int n = 0;
    for (int i = 0; i < kNameChars && match[i] != ' '; ++i)
        entry[n++] = match[i];
    entry[n++] = '.';
    for (int i = 0; i < kExtChars && match[kNameChars + i] != ' '; ++i)
        entry[n++] = match[kNameChars + i];
    entry[n] = '\0';
}

}  // namespace

int16_t get_cur_path(char* buffer)
{
    int drive = dos::current_drive();
    buffer[0] = (drive >= 0 && drive < kDrives) ? kDriveLetters[drive] : '?';
    buffer[1] = ':';
    buffer[2] = '\\';
    buffer[3] = '\0';
    int err = dos::current_directory(drive + 1, buffer + 3, kPathBytes - 3);
    if (err != 0)
        buffer[3] = '\0';
    return int16_t(err);
}

int16_t set_path(const char* path)
{
    if (path[0] != '\0' && path[1] == ':') {
        char c = path[0];
        int drive;
        if (c >= 'A' && c < 'A' + kDrives)
            drive = c - 'A';
        else if (c >= 'a' && c < 'a' + kDrives)
            drive = c - 'a';
        else
            return -1;
        dos::select_drive(drive);
    }
    int err = dos::change_directory(path);
    if (err != 0) {
        show_path_error("*** ERROR SETTING PATH ***");
        return int16_t(err);
    }
    return 0;
}

int16_t test_path(const char* path)
{
    char here[kPathBytes];
    memset(here, 0, sizeof here);
    get_cur_path(here);
    int16_t r = set_path(path);
    if (set_path(here) != 0)
        show_path_error("*** ERROR RESTORING PATH ***");
    return r;
}

int16_t find_files(const char* pattern, char (*table)[kFileNameBytes], int16_t max)
{
    char fcb[kNameChars + kExtChars];
    memset(fcb, ' ', sizeof fcb);
    const char* dot = strchr(pattern, '.');
    size_t base = dot ? size_t(dot - pattern) : strlen(pattern);
    memcpy(fcb, pattern, base < kNameChars ? base : kNameChars);
    if (dot) {
        size_t ext = strlen(dot + 1);
        memcpy(fcb + kNameChars, dot + 1, ext < kExtChars ? ext : kExtChars);
    }
    memset(table[0], ' ', kFileNameBytes - 1);
    if (max <= 0)
        return 0;

    char match[kNameChars + kExtChars];
    if (dos::find_first(fcb, match) != 0)
        return 0;
    int16_t count = 0;
    write_entry(match, table[count++]);
    while (--max > 0) {
        if (dos::find_next(match) != 0)
            break;
        write_entry(match, table[count++]);
    }
    return count;
}

int16_t FIND_FILE_EXT(const char* ext, char (*table)[kFileNameBytes], int16_t max)
{
    size_t n = strlen(ext);
    if (n == 0)
        return 0;
    if (n > 12) {
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileNotFound, "FIND_FILE_EXT");
        return 0;
    }
    if (n == 12)
        return find_files(ext, table, max);
    char pattern[13];
    memset(pattern, '?', 12 - n);
    memcpy(pattern + 12 - n, ext, n + 1);
    return find_files(pattern, table, max);
}
