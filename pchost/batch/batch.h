// pchost batch: a library of molecules minimised on every core, record by record, each as
// a user's import, minsetup and minim would leave it; and the merge of the shards of one
// library run on several machines.
//
// The parent reads the input as a stream of records and hands them to worker processes
// (each its own host, forked once the workspace and the tables are read, so they are read
// once); the results come back over pipes and are written in input order. Memory stays
// bounded: at most a window of records is in flight or waiting for its turn.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pchost/chem/chem.h"

namespace batch {

struct Options {
    std::string input, output, log;
    std::string ws;          // the workspace whose types, tables and settings are used
    std::string table_dir;   // where MIN*.TAB and IMPORT.TAB are read (the workspace's folder)
    chem::Format format = chem::Format::kSdf;
    int jobs = 0;            // 0: the cores
    int iterations = -1;     // -1: the workspace's setting
    float tolerance = -1.0f; // < 0: the workspace's setting
    bool resume = false;
    int shard_k = 0, shard_n = 1;
};

// The whole command; its exit status (0 done, 1 failure to start, 130 interrupted).
int run(const Options& o);

// Merges shard outputs (each in input order, every record carrying PC_INDEX) into one
// file in input order; its exit status.
int merge(const std::string& output, const std::vector<std::string>& parts);

// --- the pieces, for the command's own files and tests ---

// Reads the records of a molecule file one at a time: SDF records end at a "$$$$" line,
// MOL2 records start at "@<TRIPOS>MOLECULE" (text before the first is dropped), a SMILES
// file has one record a line (blank lines and lines starting '#' are none). A record
// longer than `max_bytes` is not kept: it comes back as too_long with its text empty.
class RecordReader {
public:
    RecordReader(FILE* f, chem::Format format, size_t max_bytes);
    // The next record into *text; false at the end of the file.
    bool next(std::string* text, bool* too_long);

private:
    bool line(std::string* out);
    FILE* f_;
    chem::Format format_;
    size_t max_;
    std::string pending_;  // a MOL2 record's first line, read with the record before
    bool have_pending_ = false;
};

// The data items of an SDF record: what follows its "M  END" line ("" when none).
std::string sdf_data_items(const std::string& record);
// The value of data item `name` of an SDF record, false when it has none.
bool sdf_item(const std::string& record, const std::string& name, std::string* value);

// The property the batch gives every record it writes: its index in the input, from 1.
constexpr const char* kIndexItem = "PC_INDEX";

}  // namespace batch
