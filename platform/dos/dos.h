// DOS services on a POSIX file system.
//
// The file system is drive C: with "\" as separator; other drive letters can be mapped to
// directories by a host setting. A program started in a folder too deep for C: starts on
// a drive letter that holds it in a short path (one free letter is mapped to the folder
// for the run when no mapped one does). The directory search by pattern reports names
// that fit 8.3, in upper case, sorted by name; a name that the search reported opens whatever
// its case on disk. A path that does not fit a 64-byte buffer is an error, never an
// overflow. DOS error codes are returned as DOS gave them (2 file not found, 3 path not
// found, 15 invalid drive, ...).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace dos {

constexpr int kPathBytes = 64;  // DOS path buffers, terminator included

enum Error : int {
    kOk = 0,
    kFileNotFound = 2,
    kPathNotFound = 3,
    kAccessDenied = 5,
    kInvalidDrive = 15,
    kNoMoreFiles = 18,
    kBufferTooSmall = 0x7A,  // the path does not fit the caller's buffer
};

// Current drive, 0 = A.
int current_drive();
// Select a drive (0 = A); kInvalidDrive for a drive that is not mapped.
int select_drive(int drive);
// Current directory of a drive (1 = A, 0 = the current drive), without drive and leading
// backslash ("" at the root), into buf of size bytes.
int current_directory(int drive1, char* buf, size_t size);
// Change the current directory of the current drive, or of the drive the path names.
int change_directory(const char* path);

// Directory search by file control block: an 11-character name (8 + 3, blank padded,
// "?" matches any character) in the current directory of the current drive. A match is
// written as 11 characters, blank padded, upper case. 0 = found, kNoMoreFiles = none.
int find_first(const char pattern[11], char match[11]);
int find_next(char match[11]);

// True when a file name fits DOS 8.3 (1 to 8 characters, optionally "." and 1 to 3 more,
// all of them characters DOS allows): the names the directory search reports.
bool fits_8_3(const std::string& name);

// Opens a file of the current directory by a DOS name, case-insensitively (like fopen).
FILE* open_file(const char* name, const char* mode);
// True when the current directory holds an entry of that DOS name (any case, any kind: a
// link counts as itself, whatever it points to). Opens nothing, so a FIFO cannot block it.
bool file_exists(const char* name);
// Opens a file of that DOS name for reading only when it is a regular file (a link is
// followed to it): a FIFO, a device or a directory is never read, so a reader neither
// waits for a writer nor reads without end. Null with errno set otherwise; *kind then says
// what the name is when it is there but no regular file ("a FIFO", "a directory", "a
// device"), "" when it is missing or cannot be opened.
FILE* open_regular_file(const char* name, std::string* kind);
// The same for a POSIX path.
FILE* open_regular_path(const std::string& path, std::string* kind);
// Creates a file of that DOS name anew for writing (like fopen "w"), without following a
// link in its last component: a link or a file there is replaced, never written through,
// and another name of the old file keeps its content. Null (errno set) when the name is
// a directory or another kind of entry, or the file cannot be made.
FILE* create_file(const char* name);

// Console character input without waiting and without echo: the waiting character (0 for
// the first byte of an extended key), or -1 when none waits.
int console_poll();

// Drive mapping (host setting): letter A-L to a POSIX directory. C: is "/" unless mapped.
void map_drive(char letter, const std::string& posix_dir);
// The POSIX path of a DOS path (for the host and pchost); empty when it cannot be mapped.
std::string to_posix(const char* dos_path);
// The DOS form of a POSIX path ("C:\..."), empty when it does not fit 63 characters.
std::string to_dos(const std::string& posix_path);

}  // namespace dos
