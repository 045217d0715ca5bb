// pchost set KEY=VALUE ...: the host settings of a workspace.
//
// Every pair is checked before anything changes: a bad key or value changes nothing.
// Keys: moldir (an existing folder, stored in DOS form, at most 63 characters: a deeper
// one is given a free drive letter; empty clears it), iterations (0..32767), tolerance (a positive number), drive.X (the folder
// that drive letter X, A to L, stands for; empty clears it). Without pairs the settings
// are listed. Pairs apply in order, so a drive mapped first can name moldir.
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pchost/commands.h"
#include "pchost/common.h"
#include "platform/dos/dos.h"
#include "platform/host/host.h"

namespace fs = std::filesystem;

namespace {


// A folder too deep for a DOS path gets a free drive letter (D to H, then A and B: the
// letters a path may name); "" when every one of them is taken.
std::string drive_for(const std::string& posix, host::Settings* s)
{
    // The error_code overloads report a failure by an empty path instead of throwing, so a folder
    // that cannot be resolved ends in the length test below and gets no letter.
    std::error_code ec;
    std::string folder = fs::weakly_canonical(fs::absolute(posix, ec), ec).string();
    if (folder.empty() || folder.size() > host::kDriveFolderMax)
        return "";
    for (int d : {3, 4, 5, 6, 7, 0, 1}) {
        if (!s->drives[size_t(d)].empty())
            continue;
        // The letter is entered twice: in the settings, to be saved with them, and in the DOS
        // layer, so that path conversions later in this run know it. The folder becomes the root
        // of the drive, so moldir is then just the root, such as D:\.
        s->drives[size_t(d)] = folder;
        dos::map_drive(char('A' + d), folder);
        return std::string(1, char('A' + d)) + ":\\";
    }
    return "";
}

// Turns the value into a POSIX path, checks that it is a folder, then converts it to DOS form for
// storing. The settings are passed as well as the target because a deep folder may take up a drive
// letter in them. On failure *out keeps its old value.
bool parse_moldir(const std::string& value, std::string* out, host::Settings* s)
{
    if (value.empty()) {
        out->clear();
        return true;
    }
    std::string posix;
    // A letter and a colon mark a DOS path, whatever follows; a relative folder whose name begins
    // that way needs ./ in front.
    if (value.size() >= 2 && value[1] == ':' && std::isalpha(static_cast<unsigned char>(value[0]))) {
        posix = dos::to_posix(value.c_str());
        if (posix.empty()) {
            pchost::fail("set: moldir %s: no such drive", value.c_str());
            return false;
        }
    } else if (value[0] == '~' && (value.size() == 1 || value[1] == '/') && std::getenv("HOME")) {
        // Dropping only the tilde keeps the slash: with HOME=/home/u, ~/mol becomes /home/u/mol. A
        // form like ~name/mol is not expanded and is taken as a relative path.
        posix = std::string(std::getenv("HOME")) + value.substr(1);
    } else {
        posix = value;
    }
    // With an error_code, a path that is missing or cannot be examined counts as no folder instead
    // of throwing.
    std::error_code ec;
    if (!fs::is_directory(posix, ec)) {
        pchost::fail("set: moldir %s is not a folder", value.c_str());
        return false;
    }
    std::string d = dos::to_dos(posix);
    if (d.empty())
        d = drive_for(posix, s);
    if (d.empty()) {
        pchost::fail("set: moldir %s does not fit 63 characters in DOS form, and no drive "
                     "letter is free for it", value.c_str());
        return false;
    }
    *out = d;
    return true;
}

// The range test comes before the cast, so the value always fits int16_t.
bool parse_iterations(const std::string& value, int16_t* out)
{
    char* end = nullptr;
    errno = 0;
    long n = value.empty() ? -1 : std::strtol(value.c_str(), &end, 10);
    // The empty test must come first, since end is still null then and *end would be read through
    // it. 12x fails because end stops at the x, and a number too big for long sets errno, which is
    // why it is cleared beforehand.
    if (value.empty() || *end || errno || n < 0 || n > 32767) {
        pchost::fail("set: iterations must be a whole number from 0 to 32767, not '%s'",
                     value.c_str());
        return false;
    }
    *out = int16_t(n);
    return true;
}

// Parsed as double and then narrowed, so both widths are checked: 1e999 becomes infinite, 1e39
// exceeds FLT_MAX, and 1e-50 is positive as a double but turns to zero as a float. All three are
// refused.
bool parse_tolerance(const std::string& value, float* out)
{
    char* end = nullptr;
    errno = 0;
    double x = value.empty() ? 0.0 : std::strtod(value.c_str(), &end);
    if (value.empty() || *end || !std::isfinite(x) || x <= 0.0 || x > FLT_MAX ||
        float(x) <= 0.0f) {
        pchost::fail("set: tolerance must be a positive number, not '%s'", value.c_str());
        return false;
    }
    *out = float(x);
    return true;
}

// drive.X=FOLDER: an existing folder, kept as an absolute path.
bool parse_drive(const std::string& key, const std::string& value, host::Settings* s)
{
    // The prefix drive. has six characters, so the letter sits at index 6 and the key is exactly
    // seven long. Any other length gives 0, which falls below A and is refused; lower case is
    // accepted.
    int letter = key.size() == 7 ? std::toupper(static_cast<unsigned char>(key[6])) : 0;
    if (letter < 'A' || letter >= 'A' + host::kDriveLetters) {
        pchost::fail("set: %s: the drive letters are A to L", key.c_str());
        return false;
    }
    // Stays empty for an empty value, which is how a mapping is cleared.
    std::string folder;
    if (!value.empty()) {
        std::string posix = value;
        if (value[0] == '~' && (value.size() == 1 || value[1] == '/') && std::getenv("HOME"))
            posix = std::string(std::getenv("HOME")) + value.substr(1);
        std::error_code ec;
        if (!fs::is_directory(posix, ec)) {
            pchost::fail("set: %s: %s is not a folder", key.c_str(), value.c_str());
            return false;
        }
        // Made absolute so that the stored mapping does not depend on the directory a later
        // command is started in.
        folder = fs::weakly_canonical(fs::absolute(posix, ec), ec).string();
        if (folder.empty() || folder.size() > host::kDriveFolderMax) {
            pchost::fail("set: %s: the folder's path is longer than %zu characters",
                         key.c_str(), host::kDriveFolderMax);
            return false;
        }
    }
    s->drives[letter - 'A'] = folder;
    dos::map_drive(char(letter), folder);  // a later moldir=X:\... finds it
    return true;
}

// history=MB: the bytes the kept generations may take, 0 to keep none.
bool parse_history(const std::string& value, uint32_t* out)
{
    char* end = nullptr;
    errno = 0;
    unsigned long v = value.empty() ? 0 : std::strtoul(value.c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the number round, so a leading one is refused by
    // hand. An accepted 0 is stored as kHistoryNone, because a stored 0 already means that the
    // default applies.
    if (value.empty() || value[0] == '-' || *end != '\0' || errno != 0 || v > 1000000) {
        pchost::fail("set: history must be a whole number of MB from 0 (keep none) to 1000000, "
                     "not '%s'", value.c_str());
        return false;
    }
    *out = v == 0 ? host::kHistoryNone : uint32_t(v);
    return true;
}

void list(const host::Settings& s)
{
    std::printf("moldir=%s\n", s.mol_dir.c_str());
    std::printf("iterations=%d\n", int(s.iteration_limit));
    std::printf("tolerance=%g\n", double(s.tolerance));
    // Undoes the coding of parse_history: kHistoryNone prints as 0, and a stored 0 prints as the
    // default size, so the output shows what is in force.
    std::printf("history=%u\n", s.history_mb == host::kHistoryNone ? 0u
                                 : s.history_mb == 0               ? host::kHistoryDefaultMb
                                                                   : s.history_mb);
    for (int k = 0; k < host::kDriveLetters; ++k)
        if (!s.drives[k].empty())
            std::printf("drive.%c=%s\n", 'A' + k, s.drives[k].c_str());
}

// Loads the workspace, applies the pairs to a local copy of the settings, and only after the last
// one has passed hands the copy to the host and saves it. Any earlier return leaves the workspace
// file unwritten.
int set(const pchost::Args& args)
{
    bool have_ws = args.has("--ws");
    std::string ws = args.value("--ws");
    const std::vector<std::string>& pairs = args.values("KEY=VALUE");
    ws = pchost::absolute(have_ws ? ws : pchost::kWorkspaceName);
    if (!pchost::workspace_usable("set", ws, have_ws))
        return 1;

    std::string error;
    if (!pchost::attach_unsaved(ws, &error))
        return pchost::fail("set: %s", error.c_str());
    // A copy, not a reference: pairs that passed before a bad one are dropped with it.
    host::Settings s = host::settings();
    if (pairs.empty()) {
        list(s);
        return 0;
    }
    for (const std::string& p : pairs) {
        // Splits at the first equals sign, so a folder name may contain more of them: moldir=/a=b
        // gives the value /a=b.
        size_t eq = p.find('=');
        if (eq == std::string::npos)
            return args.usage_error("'%s' is not KEY=VALUE", p.c_str());
        std::string key = p.substr(0, eq), value = p.substr(eq + 1);
        bool ok;
        if (key == "moldir")
            ok = parse_moldir(value, &s.mol_dir, &s);
        else if (key == "iterations")
            ok = parse_iterations(value, &s.iteration_limit);
        else if (key == "tolerance")
            ok = parse_tolerance(value, &s.tolerance);
        else if (key == "history")
            ok = parse_history(value, &s.history_mb);
        else if (key.compare(0, 6, "drive.") == 0)
            ok = parse_drive(key, value, &s);
        else
            return pchost::fail("set: unknown key '%s': the keys are moldir, iterations, "
                                "tolerance, history and drive.X", key.c_str());
        // The parser has already reported the reason, so only the exit status is left to give.
        if (!ok)
            return 1;
    }
    if (!host::set_settings(s, &error))
        return pchost::fail("set: %s", error.c_str());
    if (!host::save(ws, &error))
        return pchost::fail("set: cannot write %s: %s", ws.c_str(), error.c_str());
    // Lists the result, which also shows a drive letter that moldir was given on its own.
    list(s);
    return 0;
}

// The name KEY=VALUE is also the key by which set() fetches the words, so the two must stay the
// same.
constexpr pchost::Option kOptions[] = {
    pchost::kWorkspaceOption,
    {"KEY=VALUE", pchost::Takes::kWords, nullptr, ""},
};

}  // namespace

// The help text repeats limits that the parsers enforce, such as 32767 and the letters A to L; a
// change to one needs the other changed too.
const pchost::Command pchost::command_set = {
    "set",
    "change host settings (alone: list them)",
    kOptions,
    "Changes host settings of the workspace here (./WORKSPACE.PCW, or --ws FILE);\n"
    "without KEY=VALUE lists them. A bad key or value changes nothing.\n",
    set,
    nullptr,
    "The keys:\n"
    "  moldir=FOLDER     where getmol, getkor and fit find molecule files: a folder\n"
    "                    (relative, absolute, or in DOS form C:\\...); one deeper than\n"
    "                    63 characters in DOS form gets a free drive letter of its own;\n"
    "                    moldir= clears it (the current folder)\n"
    "  iterations=N      the minimizer's iteration limit, 0 to 32767\n"
    "  tolerance=X       the minimizer's tolerance, a positive number\n"
    "  history=MB        how much the generations kept for 'pchost undo' may take, in\n"
    "                    MB (default 64; at most the last ten are kept); 0 keeps none\n"
    "  drive.X=FOLDER    the folder that drive letter X (A to L) stands for, so that\n"
    "                    moldir=X:\\... names a folder below it; drive.X= clears it\n"
    "                    (C: is the whole file system unless mapped)\n",
};
