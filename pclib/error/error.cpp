// The error trace of one program run: six frames of recorded failures, the routine names
// of their tracebacks, contexts that isolate a nested piece of work, and the report that
// shows everything on the message lines and clears it.
//
// Limits: level 0..5 (nothing is recorded at level 5, so a seventh failure is lost),
// 23 trace names of 37 characters, frame texts of 80 characters; longer input is cut,
// never overrun. The state starts as mode 2, level 0, nothing recorded, and is never saved.
#include <cstdio>
#include <cstring>

#include "pclib/error/error.h"

namespace {

constexpr int kTopLevel = kErrorLevels - 1;
constexpr int kLineBufChars = 162;  // 80 + 80 + newline + NUL

// The state at program start: mode 2, level 0, every frame clear (severity 1), no names.
constexpr ErrorTrace initial_trace()
{
    ErrorTrace t{};
    t.mode = 2;
    for (ErrorFrame& f : t.frames)
        f.severity = kSevNone;
    return t;
}

ErrorTrace g_trace = initial_trace();
char g_line[kLineBufChars];

ErrorFrame& current() { return g_trace.frames[g_trace.level]; }

void reset_frame(ErrorFrame& f)
{
    f.library = 0;
    f.facility = 0;
    f.severity = kSevNone;
    f.code = 0;
    f.trace_count = 0;
    f.first_trace = 0;
    f.text[0] = '\0';
}

bool pending() { return current().severity != kSevNone; }

// Copies at most `max` characters of `src` into `dst` (which holds max + 1) and terminates.
void copy_cut(char* dst, const char* src, size_t max)
{
    size_t n = src ? strnlen(src, max) : 0;
    memcpy(dst, src ? src : "", n);
    dst[n] = '\0';
}

// Records a failure in the current frame, or in a new one above it when the current
// frame already holds one. Returns false when nothing could be recorded (level 5).
bool record(int16_t library, int16_t facility, int16_t severity, int16_t code)
{
    if (g_trace.level >= kTopLevel)
        return false;
    if (pending())
        g_trace.level++;
    ErrorFrame& f = current();
    f.library = library;
    f.facility = facility;
    f.severity = severity;
    f.code = code;
    f.text[0] = '\0';
    f.first_trace = g_trace.count;
    return true;
}

// Stores one trace name for the pending failure; the 24th and later are dropped.
void store_name(const char* routine)
{
    if (g_trace.count >= kTraceNames)
        return;
    copy_cut(g_trace.names[g_trace.count], routine, kTraceNameChars);
    g_trace.count++;
    current().trace_count++;
}

void show_line(const char* fmt, const char* a, const char* b = "", const char* c = "",
               const char* d = "")
{
    snprintf(g_line, sizeof g_line, fmt, a, b, c, d);
    UTL_MSG_SHOW(g_line);
}

void show_frame(int level)
{
    const ErrorFrame& f = g_trace.frames[level];
    // The lookups keep their fallbacks in separate buffers, so all four can be held at once.
    show_line("\n%s-%s-%s-%s\n", UTL_ERROR_LIBRARY_NAME(f.library),
              UTL_ERROR_FACILITY_NAME(f.facility), UTL_ERROR_SEVERITY_NAME(f.severity),
              UTL_ERROR_CODE_NAME(f.code));
    const char* message = UTL_ERROR_MESSAGE(f.library, f.facility, f.code);
    if (f.text[0] != '\0')
        show_line("%.80s%.80s\n", message, f.text);
    else
        show_line("%.80s\n", message);
    if (g_trace.mode != 2)
        return;
    UTL_MSG_SHOW("\n");
    for (int i = 0; i < f.trace_count; i++) {
        int entry = f.first_trace + i;
        if (entry < 0 || entry >= kTraceNames)
            break;
        const char* fmt = (level == 0 && i == 0) ? "Traceback:  %s\n" : "            %s\n";
        show_line(fmt, g_trace.names[entry]);
    }
}

}  // namespace

void UTL_ERROR_SET(int16_t library, int16_t facility, int16_t severity, int16_t code,
                   const char* routine)
{
    record(library, facility, severity, code);
    UTL_ERROR_ADD_TRACE(routine);
}

void UTL_ERROR_ADD_TRACE(const char* routine)
{
    if (!pending()) {
        // A caller gave up without a failure to pass on: record that misuse instead. At
        // level 5 nothing can be recorded, and the name is dropped (no endless recursion).
        if (!record(kLibPC, kFacGeneric, kSevWarning, kErrMishandled))
            return;
        if (!pending())
            return;
        store_name("UTL_ERROR_ADD_TRACE");
    }
    store_name(routine);
}

int16_t UTL_ERROR_PENDING() { return pending() ? 1 : 0; }

int16_t UTL_ERROR_FATAL() { return current().severity == kSevFatal ? 1 : 0; }

int16_t UTL_ERROR_CODE() { return current().code; }

void UTL_ERROR_GET(int16_t* library, int16_t* facility, int16_t* severity, int16_t* code)
{
    const ErrorFrame& f = current();
    if (library)
        *library = f.library;
    if (facility)
        *facility = f.facility;
    if (severity)
        *severity = f.severity;
    if (code)
        *code = f.code;
}

void UTL_ERROR_SET_SEVERITY(int16_t severity)
{
    if (pending() && severity >= kSevInfo && severity <= kSevFatal)
        current().severity = severity;
}

void UTL_ERROR_SET_TEXT(const char* text)
{
    if (pending())
        copy_cut(current().text, text, kFrameTextChars);
}

void UTL_ERROR_SET_MODE(int16_t mode)
{
    if (mode >= 0 && mode <= 2)
        g_trace.mode = mode;
}

void UTL_ERROR_CLEAR()
{
    if (!pending())
        return;
    for (;;) {
        ErrorFrame& f = current();
        g_trace.count = f.first_trace;
        reset_frame(f);
        if (f.context != 0 || g_trace.level == 0)
            break;
        g_trace.level--;
    }
}

void UTL_ERROR_PUSH()
{
    if (g_trace.level >= kTopLevel)
        return;
    g_trace.level++;
    ErrorFrame& f = current();
    reset_frame(f);
    f.first_trace = g_trace.count;
    f.context = 1;
}

void UTL_ERROR_POP()
{
    bool marked = false;
    for (int l = g_trace.level; l >= 0 && !marked; l--)
        marked = g_trace.frames[l].context != 0;
    if (!marked)
        return;
    UTL_ERROR_CLEAR();
    current().context = 0;
    if (g_trace.level > 0)
        g_trace.level--;
}

void UTL_ERROR_REPORT()
{
    if (g_trace.count == 0)
        return;
    if (g_trace.mode != 0) {
        int start = 0;
        for (int l = g_trace.level; l >= 0; l--)
            if (g_trace.frames[l].context != 0) {
                start = l;
                break;
            }
        for (int l = start; l <= g_trace.level; l++)
            show_frame(l);
    }
    UTL_ERROR_CLEAR();
}

void UTL_ERROR_REPORT_MSG(const char* text, const char* routine)
{
    UTL_MSG_SHOW(text);
    UTL_MSG_SHOW("\n");
    if (routine)
        UTL_ERROR_ADD_TRACE(routine);
    UTL_ERROR_REPORT();
    UTL_MSG_SHOW("\n");
}

const ErrorTrace* utl_error_state() { return &g_trace; }

void utl_error_reset() { g_trace = initial_trace(); }
