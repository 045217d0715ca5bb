// The routines of the pchost commands that read or write standard formats through the
// chemistry toolkit. They run in pchost-toolkit, the one program that links it: their
// options and help are in pchost/NAME.cpp, which pchost reads the arguments by.
#pragma once

#include "pchost/options.h"

namespace pchost {

int run_import(const Args& args);  // import.cpp
int run_export(const Args& args);  // export.cpp
int run_pairs(const Args& args);   // pairs.cpp
int run_batch(const Args& args);   // batch.cpp
int run_batch_merge(const Args& args);

}  // namespace pchost
