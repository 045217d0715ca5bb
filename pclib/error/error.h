// Error trace and report, and the message line helpers.
//
// The routine that detects a failure records it with UTL_ERROR_SET and its own name;
// every caller that gives up adds its name with UTL_ERROR_ADD_TRACE and returns its own
// failure value; the program's top level shows everything with UTL_ERROR_REPORT on the
// host's message lines. One ErrorTrace per program, never saved.
#pragma once

#include <cstdint>

// Library, facility, severity and code numbers.
enum : int16_t {
    kLibPC = 1,
    kFacGeneric = 2,
    kFacEfile = 4,
    kFacMol = 5,
    kFacGtab = 30,
    kFacUtl = 33,
    kFacSet = 37,
    kSevNone = 1,  // "S": nothing recorded
    kSevInfo = 2,
    kSevWarning = 3,
    kSevFatal = 4,
};

enum ErrCode : int16_t {
    kErrNoMemory = 3,
    kErrNullPtr = 9,
    kErrNoCurrMol = 10,
    kErrNoMolTable = 11,
    kErrNotKorAtype = 12,
    kErrNotKorBtype = 13,
    kErrBadColor = 14,
    kErrBadAtype = 15,
    kErrBadBtype = 16,
    kErrInpError = 17,
    kErrNoAtypes = 18,
    kErrCantFree = 19,
    kErrNoCommPtr = 20,
    kErrNotImplem = 21,
    kErrFileOpen = 22,
    kErrFileClose = 23,
    kErrFileEof = 24,
    kErrFileRead = 25,
    kErrFileWrite = 26,
    kErrFileNotFound = 27,
    kErrFileRo = 28,
    kErrMishandled = 29,
    kErrInvalidGtype = 31,
    kErrNoGtypes = 32,
    kErrSmallDist = 34,
    kErrColinear = 35,
    kErrZeroLengthVector = 36,
    kErrDiffSize = 38,
    kErrOutRange = 39,
    kErrIllegalValue = 40,
};

constexpr int kErrorLevels = 6;
constexpr int kTraceNames = 23;
constexpr int kTraceNameChars = 37;
constexpr int kFrameTextChars = 80;

struct ErrorFrame {
    int16_t library;
    int16_t facility;
    int16_t severity;      // 1 = nothing recorded
    int16_t code;
    int16_t trace_count;   // trace entries of this frame
    int16_t context;       // nonzero on a frame opened by UTL_ERROR_PUSH
    int16_t first_trace;   // names count when the failure was recorded
    char text[kFrameTextChars + 1];
};

struct ErrorTrace {
    int16_t mode;   // 0, 1 or 2
    int16_t level;  // current frame, 0-5
    ErrorFrame frames[kErrorLevels];
    char names[kTraceNames][kTraceNameChars + 1];
    int16_t count;  // names in use
};

void UTL_ERROR_SET(int16_t library, int16_t facility, int16_t severity, int16_t code,
                   const char* routine);
void UTL_ERROR_ADD_TRACE(const char* routine);
int16_t UTL_ERROR_PENDING();
int16_t UTL_ERROR_FATAL();
int16_t UTL_ERROR_CODE();
void UTL_ERROR_GET(int16_t* library, int16_t* facility, int16_t* severity, int16_t* code);
void UTL_ERROR_SET_SEVERITY(int16_t severity);
void UTL_ERROR_SET_TEXT(const char* text);
void UTL_ERROR_SET_MODE(int16_t mode);
void UTL_ERROR_CLEAR();
void UTL_ERROR_PUSH();
void UTL_ERROR_POP();
void UTL_ERROR_REPORT();
void UTL_ERROR_REPORT_MSG(const char* text, const char* routine);

const char* UTL_ERROR_LIBRARY_NAME(int16_t library);
const char* UTL_ERROR_FACILITY_NAME(int16_t facility);
const char* UTL_ERROR_SEVERITY_NAME(int16_t severity);
const char* UTL_ERROR_CODE_NAME(int16_t code);
const char* UTL_ERROR_MESSAGE(int16_t library, int16_t facility, int16_t code);

// Message lines: column 5, rows 23, 16, 9, 2.
void UTL_MSG_SHOW(const char* text);
void UTL_MSG_CLEAR(int16_t k);

// The program's trace, read-only, for its tests and diagnostics.
const ErrorTrace* utl_error_state();
// Back to the state at program start (mode 2, level 0, nothing recorded).
void utl_error_reset();
