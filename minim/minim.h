// The minimiser program's own routines: the status file MINIM.STA and the report that
// KOR_MATH_FUMICOG calls after every iteration.
//
// One run has one status file, opened by minim_status_open and closed either by the report
// (when a key stopped the run) or by minim_status_close at the end. Each report's lines are
// flushed at once, so the file can be read while the run goes on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "pclib/ff/ffdata.h"

constexpr const char* kStatusFile = "MINIM.STA";

// The run's status file, null once closed; the start time in whole seconds. A write that
// fails (a full disk) closes the file and keeps its errno in write_error: the protocol is
// cut there, and the program says so at its end.
struct MinimStatus {
    FILE* file;
    int32_t start;
    int write_error = 0;
};
extern MinimStatus minim_status;

// How a run ended, for the end banner.
enum class MinimEnd { kComplete, kStopped, kFailed };

// Creates the status file in the current folder anew (a link there is replaced, never
// followed) and writes title, date, molecule and rule. 0 (with FILE_OPEN recorded under
// MINIM_STATUS_OPEN) when the file cannot be created.
int16_t minim_status_open(const char* mol_name, int16_t atoms, int16_t bonds);
// Writes the end banner, the end date and the length of the run, and closes the file;
// nothing when it is already closed. A failed run's banner gives `why` when there is one.
void minim_status_close(MinimEnd how, const char* why = nullptr);
// Closes the file as it stands, with no banner; a close that fails (the last of the file
// not written) keeps its errno in write_error. Nothing when it is already closed.
void minim_status_shut();

// The last point a report showed (the start point before the first), and its iteration
// number (-1 before the first report): what the molecule gets when the run fails.
struct MinimLastPoint {
    std::vector<float> x;
    int iteration = -1;
};
extern MinimLastPoint minim_last_point;

// ff_energy of an FfRun (its structure, with the work kept from one call to the next), and
// a check that the energy and every gradient component are finite: when one is not,
// FF_ENERGY_NOT_FINITE is recorded so the driver stops at once.
double minim_energy(const float* x, float* g, void* run);
// The date text of a time: "Www Mmm dd hh:mm:ss yyyy\n", local time, English names.
void minim_date_text(int32_t when, char out[32]);

// The report routine handed to KOR_MATH_FUMICOG; data is the ForceFieldData.
int16_t minim_report(int16_t n, const float* x, void* data, double f, const float* g, double gg,
                     int16_t iter, int16_t k);

// The whole program (main calls it); the exit status.
int minim_main();
