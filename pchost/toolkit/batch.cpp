// pchost batch INPUT OUTPUT.sdf and pchost batch-merge OUTPUT.sdf PART.sdf...: the reading
// of the arguments (their tables: pchost/batch.cpp); the work is in batch/.
#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "pchost/batch/batch.h"
#include "pchost/common.h"
#include "pchost/toolkit/toolkit.h"

namespace fs = std::filesystem;

namespace {

// Takes a --format word or a file extension without its dot, in any case. On false *f is left as
// it was.
bool format_of(const std::string& word, chem::Format* f)
{
    std::string w = word;
    // The cast keeps bytes above 127 from reaching tolower as negative values, which it does not
    // accept.
    for (char& c : w)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (w == "sdf" || w == "sd")
        *f = chem::Format::kSdf;
    else if (w == "mol2")
        *f = chem::Format::kMol2;
    else if (w == "smi" || w == "smiles")
        *f = chem::Format::kSmiles;
    else
        return false;
    return true;
}

bool whole_number(const std::string& s, long lo, long hi, long* out)
{
    // Digits only, so signs, blanks and decimals are refused. At most nine of them keeps the value
    // at or below 999999999, which fits even a 32-bit long, so atol cannot overflow.
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    *out = std::atol(s.c_str());
    // The number is stored before the range test, so *out may be used only after a true result.
    return *out >= lo && *out <= hi;
}

}  // namespace

// Options are checked before the workspace, so a mistyped command is reported as a usage error
// even where no workspace is usable. An option not given keeps the default in batch::Options.
int pchost::run_batch(const pchost::Args& args)
{
    batch::Options o;
    if (!args.has("INPUT") || !args.has("OUTPUT"))
        return args.usage_error("give INPUT and OUTPUT.sdf");
    o.input = args.value("INPUT");
    o.output = args.value("OUTPUT");
    o.log = args.value("--log");
    o.resume = args.has("--resume");
    std::string ext = fs::path(o.output).extension().string();
    if (strcasecmp(ext.c_str(), ".sdf") != 0 && strcasecmp(ext.c_str(), ".sd") != 0)
        return args.usage_error("%s: the output is an SDF file (name it .sdf)",
                                o.output.c_str());
    // An explicit --format wins over the extension of INPUT. The leading dot is dropped from
    // either, so "data.SDF" gives "SDF" and ".sdf" is also accepted as a format word.
    std::string fmt = args.has("--format") ? args.value("--format")
                                           : fs::path(o.input).extension().string();
    if (!fmt.empty() && fmt[0] == '.')
        fmt.erase(0, 1);
    // An INPUT without an extension arrives here as an empty word, matches nothing and gets the
    // message that asks for --format.
    if (!format_of(fmt, &o.format))
        return args.usage_error(args.has("--format")
                                    ? "unknown format '%s': sdf, mol2 or smi"
                                    : "%s: the name does not tell the format: give --format "
                                      "sdf, mol2 or smi",
                                args.has("--format") ? fmt.c_str() : o.input.c_str());
    long v = 0;
    if (args.has("--jobs")) {
        if (!whole_number(args.value("--jobs"), 1, 1024, &v))
            return args.usage_error("--jobs takes a number of workers from 1 to 1024, not '%s'",
                                    args.value("--jobs").c_str());
        o.jobs = int(v);
    }
    if (args.has("--iterations")) {
        if (!whole_number(args.value("--iterations"), 0, 32767, &v))
            return args.usage_error("--iterations takes a number from 0 to 32767, not '%s'",
                                    args.value("--iterations").c_str());
        o.iterations = int(v);
    }
    if (args.has("--tolerance")) {
        char* end = nullptr;
        const std::string& t = args.value("--tolerance");
        float x = std::strtof(t.c_str(), &end);
        // *end catches trailing text, as in "0.05x". The negated comparison also refuses NaN,
        // which is not greater than zero, and isfinite refuses infinity, including a number too
        // large for a float.
        if (t.empty() || *end != '\0' || !(x > 0.0f) || !std::isfinite(x))
            return args.usage_error("--tolerance takes a positive number, not '%s'", t.c_str());
        o.tolerance = x;
    }
    if (args.has("--shard")) {
        const std::string& s = args.value("--shard");
        size_t slash = s.find('/');
        long k = 0, n = 0;
        // N is read first because it bounds K: "0/4" gives n = 4 and then allows K from 0 to 3, so
        // "4/4" is refused. Swapping the two calls would test K against n = 0.
        if (slash == std::string::npos || !whole_number(s.substr(slash + 1), 1, 1000000, &n) ||
            !whole_number(s.substr(0, slash), 0, n - 1, &k))
            return args.usage_error("--shard takes K/N with 0 <= K < N (e.g. 0/4), not '%s'",
                                    s.c_str());
        o.shard_k = int(k);
        o.shard_n = int(n);
    }
    std::string ws = args.has("--ws") ? args.value("--ws") : pchost::kWorkspaceName;
    if (!pchost::workspace_usable("batch", ws, args.has("--ws")))
        return 1;
    // The path is made absolute before its folder is taken, since a bare file name has an empty
    // parent path.
    o.ws = pchost::absolute(ws);
    o.table_dir = fs::path(o.ws).parent_path().string();
    // Comparing absolute paths also catches one file given once by a relative and once by a full
    // path.
    if (pchost::absolute(o.input) == pchost::absolute(o.output))
        return args.usage_error("OUTPUT would replace INPUT");
    return batch::run(o);
}

int pchost::run_batch_merge(const pchost::Args& args)
{
    const std::vector<std::string>& words = args.values("FILES");
    // The first word is the output and the rest are parts, kept in the order given.
    if (words.size() < 2)
        return args.usage_error("give OUTPUT.sdf and at least one PART.sdf");
    std::vector<std::string> parts(words.begin() + 1, words.end());
    for (const std::string& p : parts)
        if (pchost::absolute(p) == pchost::absolute(words[0]))
            return args.usage_error("OUTPUT %s is also a PART", words[0].c_str());
    return batch::merge(words[0], parts);
}
