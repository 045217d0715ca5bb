// The minimiser program's own routines: the status file MINIM.STA and the report that
// KOR_MATH_FUMICOG calls after every iteration.
//
// One run has one status file, opened by minim_status_open and closed either by the report
// (when a key stopped the run) or by minim_status_close at the end. Each report's lines are
// flushed at once, so the file can be read while the run goes on.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pclib/ff/ffdata.h"

constexpr const char* kStatusFile = "MINIM.STA";

// The run's status file, null once closed; the start time in whole seconds.
struct MinimStatus {
    FILE* file;
    int32_t start;
};
extern MinimStatus minim_status;

// Creates the status file in the current folder and writes title, date, molecule and rule.
// 0 (with FILE_OPEN recorded under MINIM_STATUS_OPEN) when the file cannot be created.
int16_t minim_status_open(const char* mol_name, int16_t atoms, int16_t bonds);
// Writes the end banner (Complete, or Terminated when `stopped`), the end date and the
// length of the run, and closes the file; nothing when it is already closed.
void minim_status_close(bool stopped);
// The date text of a time: "Www Mmm dd hh:mm:ss yyyy\n", local time, English names.
void minim_date_text(int32_t when, char out[32]);

// The report routine handed to KOR_MATH_FUMICOG; data is the ForceFieldData.
int16_t minim_report(int16_t n, const float* x, void* data, double f, const float* g, double gg,
                     int16_t iter, int16_t k);

// The whole program (main calls it); the exit status.
int minim_main();
