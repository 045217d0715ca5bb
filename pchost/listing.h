// Shared by pchost list and show: opening a workspace file read-only for a listing.
#pragma once

#include <cstdint>
#include <string>

namespace pchost {

// Attaches to the workspace file (never saving it again) and obtains the CommArea into
// pc_comm. False after printing a message naming the file and the reason.
bool open_listing(const char* command, const std::string& path);

// The number of the molecule that a word names in the workspace open_listing opened: a
// molecule number the workspace holds, or (a word that is not all digits) the name of
// exactly one molecule, compared without trailing blanks and in any case. 0 when the
// word names none, after a message ("<command>: ..."), with the status to end with in
// *status (2 for digits out of range, 1 for no such molecule or a name several share).
int16_t named_molecule(const char* command, const std::string& word, int* status);

}  // namespace pchost
