// Names and messages of the error trace: library, facility, severity and code names, and
// the message of each code under its own facility. A value outside the tables is
// formatted into a static buffer of its lookup, valid until the next call of that lookup.
#include <cstdio>

#include "pclib/error/error.h"

namespace {

struct FacilityName {
    int16_t facility;
    const char* name;
};

constexpr FacilityName kFacilities[] = {
    {kFacGeneric, "GENERIC"}, {kFacEfile, "EFILE"}, {kFacMol, "MOL"},
    {kFacGtab, "GTAB"},       {kFacUtl, "UTL"},     {kFacSet, "SET"},
};

struct CodeEntry {
    int16_t code;
    const char* name;
    int16_t facility;  // the message belongs to this facility only
    const char* message;
};

constexpr CodeEntry kCodes[] = {
    {3, "NO_MEMORY", 2, "INSUFFICIENT MEMORY AVAILABLE TO FULFILL ALLOCATION REQUEST"},
    {9, "NULL_PTR", 2, "ATTEMPT TO ACCESS NONEXISTENT MEMORY"},
    {10, "NO_CURRMOL", 2, "CURRENT MOLECULE NOT SPECIFIED"},
    {11, "NO_MOLTABLE", 2, "MOLECULE TABLE NOT FOUND"},
    {12, "NOT_KOR_ATYPE", 2, "NOT A VALID KORIX ATOM TYPE"},
    {13, "NOT_KOR_BTYPE", 2, "NOT A VALID KORIX BONDTYPE"},
    {14, "BAD_COLOR", 2, "NOT A VALID COLOR"},
    {15, "BAD_ATYPE", 2, "INVALID ATOM TYPE"},
    {16, "BAD_BTYPE", 2, "INVALID BOND TYPE"},
    {17, "INP_ERROR", 2, "ERROR READING STRING FROM TERMINAL"},
    {18, "NO_ATYPES", 2, "ATOM TYPE FILE NOT READ YET"},
    {19, "CANT_FREE", 2, "UNABLE TO DEALLOCATE DYNAMIC MEMORY"},
    {20, "NO_COMMPTR", 2, "UNABLE TO ACCESS APPLICATION AREA OF MEMORY"},
    {21, "NOT_IMPLEM", 2, "THIS FEATURE NOT IMPLEMENTED YET"},
    {22, "FILE_OPEN_ERROR", 4, "ERROR OPENING FILE"},
    {23, "FILE_CLOSE_ERROR", 4, "ERROR CLOSING FILE"},
    {24, "FILE_EOF", 4, "ERROR READING FILE, PREMATURE EOF ENCOUNTERED"},
    {25, "FILE_READ_ERROR", 4, "ERROR READING FILE"},
    {26, "FILE_WRITE_ERROR", 4, "ERROR WRITING TO FILE"},
    {27, "FILE_NOT_FOUND", 4, "UNABLE TO LOCATE SPECIFIED FILE"},
    {28, "FILE_RO", 4, "ATTEMPT TO WRITE TO FILE OPENED IN READ ONLY MODE"},
    {29, "MISHANDLED_ERROR", 2, "MISHANDLED ERROR CONDITION IN PROGRAM CODE"},
    {31, "INVALID_GTYPE", 30, "INTERNAL GEOMETRY TYPE NOT FOUND"},
    {32, "NO_GTYPES", 30, "GEOMETRY FILE NOT READ YET"},
    {34, "SMALL_DIST", 33, "ANGLE DEFINED WITH NEAR ZERO LENGTH VECTOR."},
    {35, "COLINEAR", 33, "ATTEMPT TO COMPUTE A PLANE OR ANGLE BASED ON COLINEAR VECTORS."},
    {36, "ZERO_LENGTH_VECTOR", 33, "ATTEMPT TO NORMALIZE A VECTOR OF ZERO LENGTH."},
    {38, "DIFF_SIZE", 37, "Set sizes do not match"},
    {39, "OUT_RANGE", 37, "element out of range"},
    {40, "ILLEGAL_VALUE", 37, "illegal value"},
};

constexpr const char* kSeverities[] = {"S", "I", "W", "F"};  // severities 1 to 4
constexpr const char* kNoMessage = "<No Message Available>";

// Fallback texts; "(Facility FFFF)" is the longest any int16 can give.
char g_library_buf[24];
char g_facility_buf[24];
char g_code_buf[24];

const CodeEntry* find_code(int16_t code)
{
    for (const CodeEntry& e : kCodes)
        if (e.code == code)
            return &e;
    return nullptr;
}

// Hex fallbacks show the 16-bit value, as the numbers are int16.
unsigned hex16(int16_t v) { return static_cast<uint16_t>(v); }

}  // namespace

const char* UTL_ERROR_LIBRARY_NAME(int16_t library)
{
    if (library == kLibPC)
        return "PC";
    snprintf(g_library_buf, sizeof g_library_buf, "(Library %X)", hex16(library));
    return g_library_buf;
}

const char* UTL_ERROR_FACILITY_NAME(int16_t facility)
{
    for (const FacilityName& f : kFacilities)
        if (f.facility == facility)
            return f.name;
    snprintf(g_facility_buf, sizeof g_facility_buf, "(Facility %X)", hex16(facility));
    return g_facility_buf;
}

const char* UTL_ERROR_SEVERITY_NAME(int16_t severity)
{
    if (severity >= kSevNone && severity <= kSevFatal)
        return kSeverities[severity - 1];
    return "*";
}

const char* UTL_ERROR_CODE_NAME(int16_t code)
{
    if (const CodeEntry* e = find_code(code))
        return e->name;
    snprintf(g_code_buf, sizeof g_code_buf, "(Error %X)", hex16(code));
    return g_code_buf;
}

const char* UTL_ERROR_MESSAGE(int16_t library, int16_t facility, int16_t code)
{
    const CodeEntry* e = find_code(code);
    if (e && library == kLibPC && facility == e->facility)
        return e->message;
    return kNoMessage;
}
