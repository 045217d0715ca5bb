// Shared by pchost list and show: opening a workspace file read-only for a listing.
#pragma once

#include <string>

namespace pchost {

// Attaches to the workspace file (never saving it again) and obtains the CommArea into
// pc_comm. False after printing a message naming the file and the reason.
bool open_listing(const char* command, const std::string& path);

}  // namespace pchost
