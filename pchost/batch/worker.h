// One record's work in a worker: read by the toolkit, typed by the import's rules, set up
// and minimised by the suite's own routines, written back as an SDF record.
#pragma once

#include <string>

#include "pchost/batch/batch.h"

namespace batch {

struct Result {
    bool ok = false;
    std::string status;   // converged, iteration limit, or failed: <reason>
    std::string name;
    double total = 0;     // the last report's energy and term energies
    float terms[5] = {0, 0, 0, 0, 0};
    double gradient = 0;  // its gradient measure (squared gradient over the atoms)
    int iterations = 0;
    double seconds = 0;
    std::string sdf;      // the record written, properties and results added
};

// In the parent, before the workers start: the workspace read into this process's host
// (never saved), the settings the options override, the import rules and the six
// parameter tables read into memory. False with the reason.
bool prepare(const Options& o, std::string* error);

// One record (its index from 1) as the parent read it. Called on a stack as large as
// pchost::on_toolkit_stack gives (the toolkit's recursion on a hostile record).
Result process(const std::string& text, long index);

// The record of a result as a line and text, and back (the pipes carry it).
std::string encode(long index, const Result& r);
bool decode(const std::string& bytes, long* index, Result* r);

}  // namespace batch
