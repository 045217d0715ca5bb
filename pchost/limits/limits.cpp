// The counts a file states, checked against its own lines and the workspace's limits.
#include "pchost/limits/limits.h"

#include <pthread.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace pchost {
namespace {

// The lines of a text (without their line ends), as views into it.
struct Line {
    // Byte offsets into the text, end exclusive. They mean something only together with the same,
    // unchanged text, which is why each helper takes both.
    size_t begin, end;
};

// A final line without a newline still counts, and a newline at the very end adds no empty line.
// "a\r\nb" gives {0, 1} and {3, 4}: the '\r' is left out of the first line, and the end > at test
// keeps an empty line from looking at the character before it.
std::vector<Line> lines_of(const std::string& text)
{
    std::vector<Line> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        size_t end = nl == std::string::npos ? text.size() : nl;
        size_t e = end > at && text[end - 1] == '\r' ? end - 1 : end;
        out.push_back({at, e});
        at = nl == std::string::npos ? text.size() : nl + 1;
    }
    return out;
}

bool starts(const std::string& text, const Line& l, const char* prefix)
{
    size_t n = std::char_traits<char>::length(prefix);
    // The length test keeps the comparison inside the line; without it a short line could match
    // with characters of the next one.
    return l.end - l.begin >= n && text.compare(l.begin, n, prefix) == 0;
}

bool blank(const std::string& text, const Line& l)
{
    for (size_t i = l.begin; i < l.end; ++i)
        if (!std::isspace(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The words of a line.
std::vector<std::string> words(const std::string& text, const Line& l)
{
    std::vector<std::string> out;
    size_t i = l.begin;
    while (i < l.end) {
        while (i < l.end && std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        size_t b = i;
        while (i < l.end && !std::isspace(static_cast<unsigned char>(text[i])))
            ++i;
        if (i > b)
            out.push_back(text.substr(b, i - b));
    }
    return out;
}

// A stated count: an optional sign and digits. False when it is not a number at all.
bool count_of(const std::string& word, int64_t* out)
{
    // An empty word yields the terminating null here, so i is 0, equals the size and the word is
    // refused. A lone sign is refused by the same test.
    size_t i = word[0] == '-' || word[0] == '+' ? 1 : 0;
    if (i == word.size() || word.size() > 19)
        return false;
    int64_t v = 0;
    for (size_t k = i; k < word.size(); ++k) {
        if (!std::isdigit(static_cast<unsigned char>(word[k])))
            return false;
        v = v * 10 + (word[k] - '0');
    }
    *out = word[0] == '-' ? -v : v;
    return true;
}

// Why a stated count of `what` (atoms, bonds) cannot be: negative, more than a molecule
// holds, more than the `room` lines the record gives it; "" when it can.
std::string count_problem(int64_t n, const char* what, size_t limit, size_t room,
                          const char* where)
{
    // The sign has to be tested first: the casts below would turn -1 into a huge unsigned number
    // and give the wrong reason.
    if (n < 0)
        return "the counts line states " + std::to_string(n) + " " + what + ", a negative count";
    if (uint64_t(n) > limit)
        return "the counts line states " + std::to_string(n) + " " + what + ", more than a "
               "molecule can hold (" + std::to_string(limit) + ")";
    if (uint64_t(n) > room)
        return "the counts line states " + std::to_string(n) + " " + what + " but " + where +
               " holds " + std::to_string(room) + " lines";
    return "";
}

std::string megabytes(size_t bytes)
{
    // Rounds up, so 1048577 bytes, one more than a full megabyte, show as 2 MB.
    return std::to_string((bytes + (1u << 20) - 1) >> 20) + " MB";
}

// The entries of a V3000 block ("M  V30 BEGIN ATOM" to "M  V30 END ATOM"; a line ending
// in '-' goes on in the next) against the count the COUNTS line states: the reader takes
// exactly that many, and a record it gives up on halfway costs memory it never returns.
std::string v3000_block(const std::string& text, const std::vector<Line>& ls, size_t b,
                        size_t e, const char* block, int64_t stated)
{
    const std::string begin = std::string("M  V30 BEGIN ") + block;
    const std::string end = std::string("M  V30 END ") + block;
    size_t k = b;
    while (k < e && !starts(text, ls[k], begin.c_str()))
        ++k;
    // A missing block is fine when the counts line states 0 of its kind; a record of one atom
    // needs no BOND block.
    if (k == e)
        return stated == 0 ? "" : "the V3000 counts line states " + std::to_string(stated) +
                                      " " + (block[0] == 'A' ? "atoms" : "bonds") +
                                      " but the record has no " + block + " block";
    int64_t entries = 0;
    bool continued = false;
    // The first ++k steps over the BEGIN line. A line counts as an entry only when the line before
    // it did not end in '-', so an atom spread over two lines counts once.
    for (++k; k < e && !starts(text, ls[k], end.c_str()); ++k) {
        if (!continued)
            ++entries;
        continued = ls[k].end > ls[k].begin && text[ls[k].end - 1] == '-';
    }
    // The loop ran to the end of the record without an END line, so the number of entries means
    // nothing and is not compared.
    if (k == e)
        return std::string("the V3000 ") + block + " block has no END " + block + " line";
    if (entries != stated)
        return "the V3000 counts line states " + std::to_string(stated) + " " +
               (block[0] == 'A' ? "atoms" : "bonds") + " but the " + block + " block holds " +
               std::to_string(entries);
    return "";
}

// An SDF record (lines [b, e) of the text).
std::string sdf_record(const std::string& text, const std::vector<Line>& ls, size_t b, size_t e)
{
    if (e - b < 4)
        return "";  // no counts line: the toolkit says what is missing
    // Three header lines come first in a record, so the counts line is the fourth. In a V3000
    // record it only carries the version tag, and the real counts stand on a line of their own
    // further down.
    const Line& counts = ls[b + 3];
    std::string line = text.substr(counts.begin, counts.end - counts.begin);
    if (line.find("V3000") != std::string::npos) {
        for (size_t k = b + 4; k < e; ++k) {
            if (!starts(text, ls[k], "M  V30 COUNTS"))
                continue;
            std::vector<std::string> w = words(text, ls[k]);
            int64_t na = 0, nb = 0;
            // The words are M, V30, COUNTS, atoms, bonds: "M  V30 COUNTS 9 8 0 0 0" gives na = 9
            // and nb = 8.
            if (w.size() < 5 || !count_of(w[3], &na) || !count_of(w[4], &nb))
                return "the V3000 counts line is not two numbers of atoms and bonds";
            // All lines after the counts line, a generous bound used for atoms and bonds alike;
            // v3000_block then compares the exact numbers.
            size_t room = e - k - 1;
            std::string why = count_problem(na, "atoms", kMaxMoleculeAtoms, room, "the record");
            if (why.empty())
                why = count_problem(nb, "bonds", kMaxMoleculeAtoms, room, "the record");
            if (why.empty())
                why = v3000_block(text, ls, k + 1, e, "ATOM", na);
            if (why.empty())
                why = v3000_block(text, ls, k + 1, e, "BOND", nb);
            return why;
        }
        return "";
    }
    // V2000: atoms and bonds in the first two three-character fields.
    auto field = [&](size_t at, int64_t* out) {
        // Fields are cut by column, not at blanks, because full ones touch: "120130" is 120 atoms
        // and 130 bonds. A field that is blank or past the end of the line counts as 0, and the
        // size test keeps substr from throwing on a short line.
        std::string f = line.size() > at ? line.substr(at, 3) : "";
        size_t s = f.find_first_not_of(' ');
        if (s == std::string::npos) {
            *out = 0;
            return true;
        }
        f = f.substr(s);
        while (!f.empty() && f.back() == ' ')
            f.pop_back();
        return count_of(f, out);
    };
    int64_t na = 0, nb = 0;
    if (!field(0, &na) || !field(3, &nb))
        return "the counts line '" + line.substr(0, 40) + "' does not begin with the numbers "
               "of atoms and bonds";
    // Cannot wrap, since records under four lines have returned above. It includes closing lines
    // such as "$$$$", so it is an upper bound.
    size_t room = e - b - 4;
    std::string why = count_problem(na, "atoms", kMaxMoleculeAtoms, room, "the record");
    // Reached with an empty why only, so na is between 0 and room and the subtraction below cannot
    // wrap.
    if (why.empty())
        why = count_problem(nb, "bonds", kMaxMoleculeAtoms, room - size_t(na), "the record");
    // Lines too short for their fields, which the reader gives up on halfway.
    for (size_t k = 0; why.empty() && k < size_t(na + nb); ++k) {
        // Inside the record, because the two checks above made na + nb at most room. An atom line
        // needs three coordinates of 10 characters, a blank and a symbol of 3, together 34; a bond
        // line needs three fields of 3. With na = 2, k = 2 is reported as bond 1.
        const Line& l = ls[b + 4 + k];
        size_t need = k < size_t(na) ? 34 : 9;
        if (l.end - l.begin < need)
            why = std::string(k < size_t(na) ? "atom " : "bond ") +
                  std::to_string(k < size_t(na) ? k + 1 : k + 1 - size_t(na)) + "'s line is " +
                  std::to_string(l.end - l.begin) + " characters, shorter than its fields (" +
                  std::to_string(need) + ")";
    }
    return why;
}

// The lines of a MOL2 section that starts after line k (up to the next "@<TRIPOS>").
size_t mol2_section(const std::string& text, const std::vector<Line>& ls, size_t b, size_t e,
                    const char* name)
{
    // Only the first section of that name is counted, without its blank lines. A missing section
    // gives 0, so any stated count above 0 is then refused.
    for (size_t k = b; k < e; ++k) {
        if (!starts(text, ls[k], name))
            continue;
        size_t n = 0;
        for (size_t j = k + 1; j < e && !starts(text, ls[j], "@<TRIPOS>"); ++j)
            n += blank(text, ls[j]) ? 0 : 1;
        return n;
    }
    return 0;
}

std::string mol2_record(const std::string& text, const std::vector<Line>& ls, size_t b, size_t e)
{
    // The counts are on the third line of a record, after the "@<TRIPOS>MOLECULE" line and the
    // name. Records without that line, or with it blank, pass here.
    if (e - b < 3)
        return "";
    std::vector<std::string> w = words(text, ls[b + 2]);
    if (w.empty())
        return "";
    int64_t na = 0, nb = 0;
    // The number of bonds may be left out; nb then stays 0.
    if (!count_of(w[0], &na) || (w.size() > 1 && !count_of(w[1], &nb)))
        return "the counts line is not the numbers of atoms and bonds";
    std::string why = count_problem(na, "atoms", kMaxMoleculeAtoms,
                                    mol2_section(text, ls, b, e, "@<TRIPOS>ATOM"),
                                    "its ATOM section");
    if (why.empty())
        why = count_problem(nb, "bonds", kMaxMoleculeAtoms,
                            mol2_section(text, ls, b, e, "@<TRIPOS>BOND"), "its BOND section");
    return why;
}

// Every record of the text: [first line, end line) pairs.
std::vector<std::pair<size_t, size_t>> records(const std::string& text, const std::vector<Line>& ls,
                                               chem::Format format)
{
    std::vector<std::pair<size_t, size_t>> out;
    if (format == chem::Format::kSdf) {
        size_t b = 0;
        for (size_t k = 0; k < ls.size(); ++k)
            if (starts(text, ls[k], "$$$$")) {
                // The "$$$$" line belongs to the record it closes, so the next one starts right
                // after it.
                out.push_back({b, k + 1});
                b = k + 1;
            }
        // What follows the last "$$$$" is a record only if some line of it is not blank; otherwise
        // blank lines at the end of a file would count as one more molecule.
        bool rest = false;
        for (size_t k = b; k < ls.size() && !rest; ++k)
            rest = !blank(text, ls[k]);
        if (rest)
            out.push_back({b, ls.size()});
    } else if (format == chem::Format::kMol2) {
        // ls.size() stands for no record begun yet. Lines before the first MOLECULE line thus
        // belong to no record, and a text without such a line has none.
        size_t b = ls.size();
        for (size_t k = 0; k < ls.size(); ++k)
            if (starts(text, ls[k], "@<TRIPOS>MOLECULE")) {
                if (b < k)
                    out.push_back({b, k});
                b = k;
            }
        if (b < ls.size())
            out.push_back({b, ls.size()});
    } else if (format == chem::Format::kPdb) {
        out.push_back({0, ls.size()});
    } else {
        // One record per line; blank lines and lines starting with '#' are passed over, yet the
        // index remains the line's place in the file.
        for (size_t k = 0; k < ls.size(); ++k) {
            size_t i = ls[k].begin;
            while (i < ls[k].end && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            if (i < ls[k].end && text[i] != '#')
                out.push_back({k, k + 1});
        }
    }
    return out;
}

std::string pdb_file(const std::string& text, const std::vector<Line>& ls)
{
    // Counting stops at the first ENDMDL, so in a file of several models only the first one is
    // held against the limit.
    size_t atoms = 0;
    for (const Line& l : ls) {
        if (starts(text, l, "ENDMDL"))
            break;
        if (starts(text, l, "ATOM  ") || starts(text, l, "HETATM"))
            ++atoms;
    }
    if (atoms > kMaxMoleculeAtoms)
        return "the file holds " + std::to_string(atoms) + " atoms, more than a molecule can "
               "hold (" + std::to_string(kMaxMoleculeAtoms) + ")";
    return "";
}

bool organic(char c)
{
    // First letters are enough for two-letter elements: Cl and Br are counted by their C and B,
    // and smiles_precheck steps over the second letter. Lower case stands for aromatic atoms.
    return c == 'B' || c == 'C' || c == 'N' || c == 'O' || c == 'P' || c == 'S' || c == 'F' ||
           c == 'I' || c == 'b' || c == 'c' || c == 'n' || c == 'o' || c == 'p' || c == 's' ||
           c == '*';
}

}  // namespace

// Returns the first problem found, or "" when there is none. The number of molecules is checked
// before any record is looked into, counting those the workspace already holds.
std::string import_precheck(const std::string& text, chem::Format format, size_t molecules_held)
{
    std::vector<Line> ls = lines_of(text);
    std::vector<std::pair<size_t, size_t>> recs = records(text, ls, format);
    if (recs.size() + molecules_held > kMaxMolecules)
        return "the file holds " + std::to_string(recs.size()) + " molecules and the "
               "workspace " + std::to_string(molecules_held) + ": a workspace holds at most " +
               std::to_string(kMaxMolecules) + " molecules";
    for (size_t r = 0; r < recs.size(); ++r) {
        auto [b, e] = recs[r];
        std::string why;
        // Runs from the record's first character to the start of the line after it, so line ends
        // count too. An oversized record is refused by this number alone, without its lines being
        // examined.
        size_t bytes = (e < ls.size() ? ls[e].begin : text.size()) - ls[b].begin;
        if (bytes > kMaxRecordBytes) {
            why = "a record of " + megabytes(bytes) + ", more than any molecule the workspace "
                  "can hold takes (" + megabytes(kMaxRecordBytes) + ")";
        } else {
            switch (format) {
            case chem::Format::kSdf: why = sdf_record(text, ls, b, e); break;
            case chem::Format::kMol2: why = mol2_record(text, ls, b, e); break;
            case chem::Format::kPdb: why = pdb_file(text, ls); break;
            case chem::Format::kSmiles: {
                // The first word is the SMILES string; anything after it is the name and is not
                // checked.
                std::vector<std::string> w = words(text, ls[b]);
                why = w.empty() ? "" : smiles_precheck(w[0]);
                break;
            }
            }
        }
        if (!why.empty()) {
            // A SMILES record is named by its line in the file, skipped lines included. Other
            // formats give the record's number, and only when there is more than one.
            if (format == chem::Format::kSmiles)
                return "line " + std::to_string(b + 1) + ": " + why;
            return recs.size() > 1 ? "record " + std::to_string(r + 1) + ": " + why : why;
        }
    }
    return "";
}

namespace {

// Gives the work the signature pthread_create asks for; the pointer is the caller's function
// object, not a copy.
void* run_work(void* work)
{
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

// Runs the work on a thread with a stack of kToolkitStackBytes and waits for it, so the call
// behaves like a plain one and the borrowed work outlives the thread. If the thread cannot be
// made, the work runs on the caller's own stack. Work has to handle its own exceptions, as one
// leaving the new thread would not reach the caller.
void on_toolkit_stack(const std::function<void()>& work)
{
    pthread_attr_t attr;
    pthread_t thread;
    bool made = pthread_attr_init(&attr) == 0;
    made = made && pthread_attr_setstacksize(&attr, kToolkitStackBytes) == 0 &&
           pthread_create(&thread, &attr, run_work,
                          const_cast<std::function<void()>*>(&work)) == 0;
    pthread_attr_destroy(&attr);
    if (made)
        pthread_join(thread, nullptr);
    else
        work();
}

std::string smiles_precheck(const std::string& smiles)
{
    // A string over the reader's 1000 characters is refused by the reader for its length.
    if (smiles.size() > 1000)
        return "";
    // One pass over the characters, without building the molecule. ring_labels counts both ends of
    // each ring closure, so it is halved at the end.
    size_t atoms = 0, depth = 0, deepest = 0, ring_labels = 0;
    for (size_t i = 0; i < smiles.size(); ++i) {
        char c = smiles[i];
        if (c == '[') {
            ++atoms;
            size_t close = smiles.find(']', i);
            if (close == std::string::npos)
                break;  // the toolkit names the fault
            // Jumps to the closing bracket, so a bracket atom counts once whatever it holds: the
            // digits of "[13CH4]" are not taken for ring labels.
            i = close;
        } else if (c == '(') {
            deepest = ++depth > deepest ? depth : deepest;
        } else if (c == ')') {
            // Held at 0 for an unmatched ')', because the unsigned depth would otherwise wrap to a
            // huge value.
            depth = depth > 0 ? depth - 1 : 0;
        } else if (c == '%') {
            ++ring_labels;
            // Steps over the two digits of a label such as "%12", which would otherwise count as
            // two more labels.
            i += 2;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            ++ring_labels;
        } else if (organic(c)) {
            ++atoms;
            if ((c == 'C' && i + 1 < smiles.size() && smiles[i + 1] == 'l') ||
                (c == 'B' && i + 1 < smiles.size() && smiles[i + 1] == 'r'))
                ++i;
        }
    }
    const std::string tail = ": import a molecule that large as SDF or PDB";
    if (atoms > kMaxSmilesAtoms)
        return "a SMILES string of " + std::to_string(atoms) + " atoms: its 3D embedding "
               "takes at most " + std::to_string(kMaxSmilesAtoms) + " (hydrogens aside)" + tail;
    if (deepest > kMaxSmilesBranchDepth)
        return "a SMILES string with branches nested " + std::to_string(deepest) + " deep: its "
               "3D embedding takes at most " + std::to_string(kMaxSmilesBranchDepth) + tail;
    // "c1ccccc1" has two labels and so one ring. An odd number is rounded up: 3 labels count as 2
    // rings.
    if ((ring_labels + 1) / 2 > kMaxSmilesRings)
        return "a SMILES string with " + std::to_string((ring_labels + 1) / 2) + " ring "
               "closures: its 3D embedding takes at most " + std::to_string(kMaxSmilesRings) + tail;
    return "";
}

}  // namespace pchost
