// The host settings kept under the host root (pchost set): the molecules directory,
// the iteration limit, the tolerance and the folders the drive letters stand for.
#include <cmath>
#include <cstring>

#include "platform/host/workspace.h"

namespace host {
namespace {

// The drive folders: kDriveLetters slots of kDriveSlot bytes, each NUL-terminated.
constexpr uint32_t kDriveSlot = kDriveFolderMax + 1;

// Null while r->drives is zero, which means no folder was ever stored. Callers check r first,
// since it is dereferenced here.
char* drive_folders(HostRoot* r)
{
    return r->drives ? static_cast<char*>(arena_ptr(r->drives, kDriveLetters * kDriveSlot))
                     : nullptr;
}

// Why the settings cannot be kept, nullptr when they can.
const char* settings_problem(const HostRoot* r, const Settings& s)
{
    if (!r)
        return "no host memory";
    if (s.mol_dir.size() > sizeof r->mol_dir - 1)
        return "molecules directory is longer than 63 characters";
    if (s.mol_dir.find('\0') != std::string::npos)
        return "molecules directory holds a NUL character";
    if (s.iteration_limit < 0)
        return "iteration limit is negative";
    // The finite test turns away NaN and infinities, the comparison zero and negative values.
    if (!std::isfinite(s.tolerance) || !(s.tolerance > 0.0f))
        return "tolerance is not a positive number";
    // An empty string passes, as it stands for a drive without a folder; testing that first also
    // makes d[0] valid to read.
    for (const std::string& d : s.drives)
        if (!d.empty() && (d[0] != '/' || d.size() > kDriveFolderMax ||
                           d.find('\0') != std::string::npos))
            return "a drive folder must be an absolute path of at most 255 characters";
    return nullptr;
}

}  // namespace

Settings settings()
{
    ensure_attached();
    // These values are what the caller gets when there is no root.
    Settings s{500, 0.001f, "", {}};
    if (HostRoot* r = root()) {
        s.iteration_limit = r->iteration_limit;
        s.tolerance = r->tolerance;
        s.history_mb = r->history_mb;
        // The length is bounded by the array, so the read stops at its end even without a NUL.
        s.mol_dir.assign(r->mol_dir, strnlen(r->mol_dir, sizeof r->mol_dir));
        if (const char* d = drive_folders(r))
            for (int k = 0; k < kDriveLetters; ++k)
                s.drives[k].assign(d + k * kDriveSlot, strnlen(d + k * kDriveSlot, kDriveSlot));
    }
    return s;
}

bool set_settings(const Settings& s, std::string* error)
{
    ensure_attached();
    HostRoot* r = root();
    const char* why = settings_problem(r, s);
    bool any_drive = false;
    for (const std::string& d : s.drives)
        any_drive = any_drive || !d.empty();
    char* folders = r ? drive_folders(r) : nullptr;
    // The folder block is allocated only when a first folder is set. If the allocation gives 0,
    // drive_folders returns nullptr and the call fails before any other setting changes.
    if (!why && any_drive && !folders) {
        r->drives = arena_alloc(kDriveLetters * kDriveSlot, true);
        folders = drive_folders(r);
        if (!folders)
            why = "no host memory for the drive folders";
    }
    if (why) {
        if (error)
            *error = why;
        return false;
    }
    r->iteration_limit = s.iteration_limit;
    r->tolerance = s.tolerance;
    r->history_mb = s.history_mb;
    // Clearing first leaves a NUL after the copied text and no tail of a longer old name.
    std::memset(r->mol_dir, 0, sizeof r->mol_dir);
    std::memcpy(r->mol_dir, s.mol_dir.data(), s.mol_dir.size());
    // An existing block is rewritten even when all folders are empty, which is how old folders are
    // removed.
    if (folders) {
        std::memset(folders, 0, kDriveLetters * kDriveSlot);
        for (int k = 0; k < kDriveLetters; ++k)
            std::memcpy(folders + k * kDriveSlot, s.drives[k].data(), s.drives[k].size());
    }
    return true;
}

}  // namespace host
