// Records of a molecule file read one at a time, and the data items of an SDF record.
#include <cstring>

#include "pchost/batch/batch.h"

namespace batch {

// Cuts a stream into records by the rules of its format and picks data items out of the text of an
// SDF record. The reader borrows the FILE and does not close it; it also keeps a MOL2 header line
// between calls, so one reader must take a stream from start to end. The text of an SDF record
// within the limit is passed on byte for byte, so a caller can add up record sizes to get file
// offsets.
RecordReader::RecordReader(FILE* f, chem::Format format, size_t max_bytes)
    : f_(f), format_(format), max_(max_bytes)
{
}

// One line with its '\n' (the last line of a file may lack it); false at the end.
bool RecordReader::line(std::string* out)
{
    out->clear();
    int c;
    while ((c = getc_unlocked(f_)) != EOF) {
        out->push_back(char(c));
        if (c == '\n')
            break;
    }
    // A blank line still holds its '\n', so an empty string means the end of the file.
    return !out->empty();
}

namespace {

bool blank(const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; }

bool starts(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

}  // namespace

bool RecordReader::next(std::string* text, bool* too_long)
{
    text->clear();
    *too_long = false;
    size_t size = 0;
    std::string l;
    auto add = [&](const std::string& s) {
        size += s.size();
        // size keeps growing once the limit is passed, so no later line can start the text again.
        // The rest of the record is still read, and the next call begins at the next record.
        if (size > max_) {
            *too_long = true;
            text->clear();
            text->shrink_to_fit();
        } else {
            *text += s;
        }
    };
    if (format_ == chem::Format::kSmiles) {
        while (line(&l)) {
            size_t b = l.find_first_not_of(" \t\r\n");
            if (b == std::string::npos || l[b] == '#')
                continue;
            add(l);
            return true;
        }
        return false;
    }
    if (format_ == chem::Format::kMol2) {
        bool started = false;
        if (have_pending_) {
            add(pending_);
            have_pending_ = false;
            started = true;
        }
        while (line(&l)) {
            if (starts(l, "@<TRIPOS>MOLECULE")) {
                if (started) {
                    // The header of the next molecule is what ends this one, so it is kept for the
                    // following call.
                    pending_ = l;
                    have_pending_ = true;
                    return true;
                }
                started = true;
            }
            if (started)
                add(l);
        }
        return started;
    }
    // SDF (and anything cut at "$$$$").
    bool any = false;
    while (line(&l)) {
        add(l);
        // Blank lines after the last "$$$$" do not make a record.
        any = any || !blank(l);
        if (starts(l, "$$$$"))
            return true;
    }
    return any;  // a last record without its "$$$$" line
}

std::string sdf_data_items(const std::string& record)
{
    size_t at = 0;
    while (at < record.size()) {
        size_t e = record.find('\n', at);
        size_t end = e == std::string::npos ? record.size() : e + 1;
        if (record.compare(at, 6, "M  END") == 0) {
            std::string rest = record.substr(end);
            // The end mark counts only at the start of a line; the same characters at the end of a
            // value stay.
            size_t d = rest.rfind("$$$$");
            if (d != std::string::npos && (d == 0 || rest[d - 1] == '\n'))
                rest.erase(d);
            return blank(rest) ? std::string() : rest;
        }
        at = end;
    }
    return "";
}

// The first matching header wins, and only the first line of its value is given: ">  <PC_INDEX>"
// followed by "12\r" gives "12". The value may be empty with a true result, so callers test for
// that too.
bool sdf_item(const std::string& record, const std::string& name, std::string* value)
{
    std::string tag = "<" + name + ">";
    size_t at = 0;
    while (at < record.size()) {
        size_t e = record.find('\n', at);
        size_t end = e == std::string::npos ? record.size() : e + 1;
        std::string l = record.substr(at, end - at);
        if (l.size() > 0 && l[0] == '>' && l.find(tag) != std::string::npos) {
            size_t ve = record.find('\n', end);
            *value = record.substr(end, (ve == std::string::npos ? record.size() : ve) - end);
            while (!value->empty() && (value->back() == '\r' || value->back() == ' '))
                value->pop_back();
            return true;
        }
        at = end;
    }
    return false;
}

}  // namespace batch
