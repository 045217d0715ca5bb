// The host's dispatch: serve() attaches to the workspace at the first request, hands each
// request to its handler and writes one log line for it:
//   <code> <name> <decoded arguments> -> <result>
// (no arrow for requests without a result; remarks of the handler in parentheses). An
// unknown code is logged and answered with a zero result.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/services.h"

namespace host {

namespace {

using Handler = void (*)(Request*);

// Codes that need no work from the host still get a handler, so they are found in the table and
// logged by name instead of taking the unknown path, which would set slot 0 to zero.
void serve_nothing(Request*) {}

// How a request's arguments and result read in the log.
enum class Args {
    // Each kind stands for one layout of argument slots, not for one request. Requests with the
    // same layout share a kind, as every request that logs just an id does with kId.
    kNone, kBytes, kCountSize, kBlock, kColRowText, kMask, kAB, kMenuAdd, kMenu, kMenuZero,
    kId, kViewId, kVertex, kLineEnd, kLabel, kColour, kIdBuffer, kMax
};
// kR32 is the value in slot 0 itself, while kR16 is a 16-bit value stored at the far address in
// slot 0. The kOut kinds, kPick and kTyped likewise follow addresses held in slots.
enum class Result { kNone, kR32, kR16, kPick, kOut16, kOutFloat, kOutText, kTyped };

// Only code and handler decide what a request does; name, args and result shape its log line. A
// wrong kind here misreports the request without changing how it is served.
struct Entry {
    int16_t code;
    const char* name;
    Handler handler;
    Args args;
    Result result;
};

// Codes must be unique, since the search stops at the first match; their order does not matter.
// The list in screen.cpp of codes that change the scene is separate and has to be kept in step
// with this one.
const Entry kTable[] = {
    {1, "alloc", serve_alloc, Args::kBytes, Result::kR32},
    {2, "alloc_cleared", serve_alloc_cleared, Args::kCountSize, Result::kR32},
    {3, "release", serve_release, Args::kBlock, Result::kR16},
    {5, "new_number", serve_new_number, Args::kNone, Result::kR16},
    {7, "redraw", serve_nothing, Args::kNone, Result::kNone},
    {8, "show_text", serve_show_text, Args::kColRowText, Result::kNone},
    {10, "next_pick", serve_next_pick, Args::kMask, Result::kPick},
    {11, "menu_new", serve_menu_new, Args::kAB, Result::kR16},
    {12, "menu_add", serve_menu_add, Args::kMenuAdd, Result::kR16},
    {13, "menu_show", serve_menu_show, Args::kMenu, Result::kNone},
    {14, "menu_remove", serve_menu_remove, Args::kMenuZero, Result::kR16},
    {16, "msg_done16", serve_nothing, Args::kNone, Result::kNone},
    {18, "view_aux", serve_view_aux, Args::kNone, Result::kNone},
    {19, "view_main", serve_view_main, Args::kNone, Result::kNone},
    {20, "picture_new", serve_picture_new, Args::kId, Result::kR32},
    {21, "picture_find", serve_picture_find, Args::kId, Result::kR32},
    {23, "picture_delete", serve_picture_delete, Args::kId, Result::kNone},
    {24, "view_show", serve_view_show, Args::kViewId, Result::kR16},
    {25, "view_take_out", serve_view_take_out, Args::kViewId, Result::kNone},
    {26, "add_vertex", serve_add_vertex, Args::kVertex, Result::kNone},
    {28, "add_line_end", serve_add_line_end, Args::kLineEnd, Result::kR32},
    {30, "add_label", serve_add_label, Args::kLabel, Result::kR32},
    {33, "colour_vertex", serve_colour_vertex, Args::kColour, Result::kNone},
    {37, "msg_clear_all", serve_msg_clear, Args::kNone, Result::kNone},
    {38, "msg_done38", serve_nothing, Args::kNone, Result::kNone},
    {39, "current_view", serve_current_view, Args::kNone, Result::kR16},
    {41, "msg_done41", serve_nothing, Args::kNone, Result::kNone},
    {44, "picture_get_state", serve_get_state, Args::kIdBuffer, Result::kNone},
    {45, "picture_set_state", serve_set_state, Args::kIdBuffer, Result::kNone},
    {46, "get_selected", serve_get_selected, Args::kNone, Result::kOut16},
    {47, "set_selected", serve_set_selected, Args::kId, Result::kNone},
    {54, "get_iteration_limit", serve_settings, Args::kNone, Result::kOut16},
    {56, "get_tolerance", serve_settings, Args::kNone, Result::kOutFloat},
    {58, "get_mol_dir", serve_settings, Args::kNone, Result::kOutText},
    {62, "get_comm", serve_get_comm, Args::kNone, Result::kR32},
    {70, "read_line", serve_read_line, Args::kMax, Result::kTyped},
    {72, "picture_unmark", serve_picture_unmark, Args::kId, Result::kNone},
};

const Entry* find_entry(int16_t code)
{
    for (const Entry& e : kTable)
        if (e.code == code)
            return &e;
    return nullptr;
}

// The format must hold exactly one %ld, which the long parameter matches whatever integer type the
// caller passes. Text beyond 63 characters is cut.
std::string fmt(const char* f, long a)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, f, a);
    return buf;
}

// Reads a result back through the far address in slot k. An address that does not resolve reads as
// 0, so the log cannot tell it from a real zero. The memcpy makes no demand on the address's
// alignment.
int16_t out16(const Request* rq, int k)
{
    int16_t v = 0;
    if (const void* p = resolve(rq->slot[k], 2))
        std::memcpy(&v, p, 2);
    return v;
}

int32_t out32(const Request* rq, int k)
{
    int32_t v = 0;
    if (const void* p = resolve(rq->slot[k], 4))
        std::memcpy(&v, p, 4);
    return v;
}

// Every piece begins with a space, so the text can follow the request's name directly: a count of
// 3 and a size of 8 give " count=3 size=8".
std::string args_text(const Request* rq, Args kind)
{
    switch (kind) {
    case Args::kNone: return "";
    case Args::kBytes: return fmt(" bytes=%ld", arg16(rq, 1));
    case Args::kCountSize:
        return fmt(" count=%ld", arg16(rq, 1)) + fmt(" size=%ld", arg16(rq, 2));
    case Args::kBlock: return " block=" + log_hex(rq->slot[1]);
    case Args::kColRowText:
        return fmt(" col=%ld", arg16(rq, 1)) + fmt(" row=%ld", arg16(rq, 2)) + " " +
               log_quote(arg_text(rq, 3));
    // The mask sits in slot 10; lower slots of this request carry the addresses through which
    // kPick later reads the answer.
    case Args::kMask: return fmt(" mask=%ld", arg16(rq, 10));
    case Args::kAB: return fmt(" a=%ld", arg16(rq, 1)) + fmt(" b=%ld", arg16(rq, 2));
    case Args::kMenuAdd:
        // Slot 4 is logged as its raw value, not through arg16. A zero in slot 5 means no help
        // text and is logged as an empty quoted string.
        return fmt(" menu=%ld", arg16(rq, 1)) + fmt(" b=%ld", arg16(rq, 2)) + " " +
               log_quote(arg_text(rq, 3)) + fmt(" zero=%ld", long(rq->slot[4])) + " help=" +
               log_quote(rq->slot[5] ? arg_text(rq, 5) : "");
    case Args::kMenu: return fmt(" menu=%ld", arg16(rq, 1));
    case Args::kMenuZero: return fmt(" menu=%ld", arg16(rq, 1)) + fmt(" zero=%ld", arg16(rq, 2));
    case Args::kId: return fmt(" id=%ld", arg16(rq, 1));
    case Args::kViewId: return fmt(" view=%ld", arg16(rq, 1)) + fmt(" id=%ld", arg16(rq, 2));
    case Args::kVertex:
        return " record=" + log_hex(rq->slot[1]) + fmt(" x=%ld", arg16(rq, 2)) +
               fmt(" y=%ld", arg16(rq, 3)) + fmt(" z=%ld", arg16(rq, 4));
    case Args::kLineEnd:
        return " record=" + log_hex(rq->slot[1]) + fmt(" flags=%ld", arg16(rq, 2)) +
               fmt(" vertex=%ld", arg32(rq, 3));
    case Args::kLabel:
        return " record=" + log_hex(rq->slot[1]) + fmt(" colour=%ld", arg16(rq, 2)) +
               fmt(" vertex=%ld", arg32(rq, 3)) + " " + log_quote(arg_text(rq, 4));
    case Args::kColour:
        return " record=" + log_hex(rq->slot[1]) + fmt(" colour=%ld", arg16(rq, 2)) +
               fmt(" vertex=%ld", arg32(rq, 3)) + fmt(" mode=%ld", arg16(rq, 4));
    case Args::kIdBuffer: return fmt(" id=%ld", arg16(rq, 1)) + " buffer=" + log_hex(rq->slot[2]);
    // The limit is in slot 2; slot 1 is the text buffer, which has content worth logging only
    // after the handler has run.
    case Args::kMax: return fmt(" max=%ld", arg16(rq, 2));
    }
    // The switch has no default, so a compiler can warn when a new kind lacks a case.
    return "";
}

// Meaningful only after the handler has run, because it reads what the handler left in the slots
// and in the memory they address.
std::string result_text(const Request* rq, Result kind)
{
    switch (kind) {
    case Result::kNone: return "";
    case Result::kR32: return " -> " + log_hex(rq->slot[0]);
    case Result::kR16: return fmt(" -> %ld", out16(rq, 0));
    case Result::kPick:
        // The vertex is the one 32-bit field of a pick; the others are read as 16 bits.
        return fmt(" -> kind=%ld", out16(rq, 1)) + fmt(" item=%ld", out16(rq, 3)) +
               fmt(" view=%ld", out16(rq, 4)) + fmt(" picture=%ld", out16(rq, 5)) +
               fmt(" vertex=%ld", out32(rq, 6)) + fmt(" other=%ld", out16(rq, 7));
    case Result::kOut16: return fmt(" -> %ld", out16(rq, 1));
    case Result::kOutFloat: {
        float f = 0.0f;
        if (const void* p = resolve(rq->slot[1], 4))
            std::memcpy(&f, p, 4);
        char buf[48];
        // %g keeps six significant digits, so a tolerance of 0.001f is logged as 0.001 and not
        // with its binary rounding error.
        std::snprintf(buf, sizeof buf, " -> %g", double(f));
        return buf;
    }
    case Result::kOutText: return " -> " + log_quote(arg_text(rq, 1, 64));
    case Result::kTyped: {
        int16_t n = out16(rq, 0);
        std::string s = fmt(" -> %ld", n);
        // A negative count is logged alone, as in " -> -1". Converted to size_t it would become an
        // enormous length for arg_text.
        if (n >= 0)
            s += " " + log_quote(arg_text(rq, 1, size_t(n)));
        return s;
    }
    }
    return "";
}

}  // namespace

// Dropping the screen's state also discards answers already read but not yet taken, and lets the
// screen setting be read again at its next use.
void services_reset()
{
    events_reset();
    log_reset();
    messages_reset();
    screen_reset();
}

void serve(Request* rq)
{
    if (!rq)
        return;
    // Comes before the lookup, so even an unknown code attaches the workspace; the argument text
    // and the handlers may already need it to resolve far addresses.
    ensure_attached();
    const Entry* e = find_entry(rq->code);
    char head[48];
    if (!e) {
        // Clears the slot itself, not memory it might point to, since nothing is known about the
        // layout of an unknown request.
        rq->slot[0] = 0;
        std::snprintf(head, sizeof head, "%d unknown -> 0", rq->code);
        log_write(head);
        return;
    }
    if (!log_wanted()) {
        // Nobody reads the line: the request is served without writing it out.
        e->handler(rq);
        // Remarks are taken and thrown away here, or they would pile up and turn up in the line of
        // a later request.
        log_take_notes();
        return;
    }
    std::snprintf(head, sizeof head, "%d %s", e->code, e->name);
    // The arguments must be written out before the handler runs, as it may overwrite slots or
    // release the very block that is being logged.
    std::string line = head + args_text(rq, e->args);
    // Empties remarks left from before this point, so that those taken after the handler belong to
    // this request alone.
    log_take_notes();
    e->handler(rq);
    line += result_text(rq, e->result);
    std::string notes = log_take_notes();
    if (!notes.empty())
        line += " (" + notes + ")";
    log_write(line);
    screen_changed_by(e->code);
}

}  // namespace host
