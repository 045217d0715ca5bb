// IMPORT.TAB: reading the import rules and matching an atom against them.
//
// Columns are whitespace-separated words, in the order of kColumns; "#" starts a comment
// line, and words after the type name are free text. Every word is checked, so a typing
// slip in the table is reported with its line instead of silently matching nothing.
#include "pchost/molio/rules.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace molio {
namespace {

// The first six columns are matched against an atom and the seventh is the type name the rule
// gives; column() numbers them from 0 in this order.
constexpr int kColumns = 7;  // element aromatic hybridisation neighbours amide charge type
constexpr int kTypeChars = 7;

struct HybridName {
    const char* name;
    chem::Hybrid value;
};
// Used both ways: column() looks up a word after upper-casing it, so the names here must be in
// capitals, and hybrid_name() turns a value back into its word.
constexpr HybridName kHybrids[] = {
    {"S", chem::Hybrid::kS},       {"SP", chem::Hybrid::kSp},       {"SP2", chem::Hybrid::kSp2},
    {"SP3", chem::Hybrid::kSp3},   {"SP3D", chem::Hybrid::kSp3d},   {"SP3D2", chem::Hybrid::kSp3d2},
    {"OTHER", chem::Hybrid::kOther},
};

std::string upper(std::string s)
{
    // The cast matters because toupper is undefined for a negative char, which a byte above 127
    // can be.
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool yes_no(const std::string& w, int* out)
{
    std::string u = upper(w);
    if (u == "YES" || u == "Y") {
        *out = 1;
        return true;
    }
    if (u == "NO" || u == "N") {
        *out = 0;
        return true;
    }
    return false;
}

// The whole word must be a number within lo to hi: "3x" fails on the leftover text, a huge value
// on errno or the range. "+1" is accepted as 1. The range is tested on the long, before it is
// narrowed to int.
bool integer(const std::string& w, long lo, long hi, int* out)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(w.c_str(), &end, 10);
    if (w.empty() || *end || errno || v < lo || v > hi)
        return false;
    *out = int(v);
    return true;
}

// One column's word into *out; "*" is kAny. False with the reason.
bool column(int k, const std::string& w, int* out, std::string* reason)
{
    if (w == "*") {
        *out = kAny;
        return true;
    }
    switch (k) {
    // Element 0 stands for an unknown symbol, so it can never be a rule's element.
    case 0:
        *out = chem::element_number(w);
        if (*out == 0)
            *reason = "'" + w + "' is not an element symbol";
        return *out != 0;
    case 1:
    case 4:
        if (yes_no(w, out))
            return true;
        *reason = "'" + w + "' is not yes, no or *";
        return false;
    case 2:
        for (const HybridName& h : kHybrids)
            if (upper(w) == h.name) {
                *out = int(h.value);
                return true;
            }
        *reason = "'" + w + "' is not a hybridisation (S, SP, SP2, SP3, SP3D, SP3D2, OTHER)";
        return false;
    case 3:
        if (integer(w, 0, 16, out))
            return true;
        *reason = "'" + w + "' is not a number of neighbours (0 to 16)";
        return false;
    default:
        if (integer(w, -8, 8, out))
            return true;
        *reason = "'" + w + "' is not a charge (-8 to 8)";
        return false;
    }
}

// kAny is INT_MIN, far outside the ranges the numeric columns accept, so a parsed number cannot be
// mistaken for a wildcard.
bool matches(int rule, int value) { return rule == kAny || rule == value; }

const char* hybrid_name(chem::Hybrid h)
{
    for (const HybridName& n : kHybrids)
        if (n.value == h)
            return n.name;
    return "OTHER";
}

}  // namespace

bool rules_parse(const std::string& text, const std::string& file, ImportRules* out,
                 std::string* error)
{
    out->file = file;
    out->rules.clear();
    std::istringstream in(text);
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        // Splitting on whitespace also drops the carriage return of a CRLF line, which would
        // otherwise stick to the type name.
        std::istringstream words(line);
        std::vector<std::string> w;
        std::string word;
        // Reading stops at the seventh word, so free text after it is never checked.
        while (w.size() < size_t(kColumns) && words >> word)
            w.push_back(word);
        if (w.empty() || w[0][0] == '#')
            continue;
        std::string reason;
        ImportRule r;
        r.line = line_no;
        // The order must follow the case numbers in column(). For "N yes SP2 3 * +1 NX", aromatic
        // becomes 1, neighbours 3, amide kAny and charge 1, and NX is left for the type.
        int* fields[] = {&r.element, &r.aromatic, &r.hybrid, &r.neighbours, &r.amide, &r.charge};
        if (w.size() < size_t(kColumns)) {
            reason = "a rule has 7 columns (element aromatic hybridisation neighbours amide "
                     "charge type)";
        } else {
            // Stops at the first bad column, so the message names the leftmost mistake.
            for (int k = 0; k < kColumns - 1 && reason.empty(); ++k)
                column(k, w[size_t(k)], fields[k], &reason);
            // "*" is refused here because the type is the rule's result, not a condition.
            if (reason.empty() && (w[6].size() > size_t(kTypeChars) || w[6] == "*"))
                reason = "'" + w[6] + "' is not an atom type name";
        }
        if (!reason.empty()) {
            *error = file + " line " + std::to_string(line_no) + ": " + reason;
            // Rules already read are dropped, so a caller never gets part of a table after a
            // failure.
            out->rules.clear();
            return false;
        }
        r.type = w[6];
        out->rules.push_back(r);
    }
    // A table holding just blank and comment lines is an error too, since it could match no atom.
    if (out->rules.empty()) {
        *error = file + ": no rules";
        return false;
    }
    return true;
}

bool rules_read(const std::string& path, ImportRules* out, std::string* error)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        *error = path + ": cannot open it: " + std::strerror(errno);
        return false;
    }
    std::ostringstream text;
    text << f.rdbuf();
    return rules_parse(text.str(), path, out, error);
}

// The pointer refers into rules.rules, so it holds only while that vector lives unchanged.
// Specific rules must stand above general ones, as the search stops at the first match.
const ImportRule* rules_match(const ImportRules& rules, const chem::Atom& a)
{
    for (const ImportRule& r : rules.rules)
        if (matches(r.element, a.element) && matches(r.aromatic, a.aromatic ? 1 : 0) &&
            matches(r.hybrid, int(a.hybrid)) && matches(r.neighbours, a.neighbours) &&
            matches(r.amide, a.amide ? 1 : 0) && matches(r.charge, a.charge))
            return &r;
    return nullptr;
}

std::string describe_atom(const chem::Atom& a)
{
    std::string s = a.symbol.empty() ? "element " + std::to_string(a.element) : a.symbol;
    s += a.aromatic ? ", aromatic" : ", not aromatic";
    s += std::string(", ") + hybrid_name(a.hybrid);
    s += ", " + std::to_string(a.neighbours) + (a.neighbours == 1 ? " neighbour" : " neighbours");
    if (a.amide)
        s += ", amide";
    // to_string writes the minus sign itself, so only a positive charge needs one added: 1 gives
    // "+1", -1 gives "-1".
    if (a.charge != 0)
        s += ", charge " + std::string(a.charge > 0 ? "+" : "") + std::to_string(a.charge);
    return s;
}

}  // namespace molio
