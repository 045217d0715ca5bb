// Inside the stand-in host: the services behind requests other than memory and settings
// (messages, menus, views and pictures, picks, typed lines), the request log and the
// event source, shared between their files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/internal.h"
#include "platform/host/layout.h"

namespace host {

// ---- request log (log.cpp) ----------------------------------------------------------

// Writes one finished line to the log file (when one is configured) and keeps it.
void log_write(const std::string& line);
// Whether a line written now would go anywhere: a log file is named, or lines are kept.
bool log_wanted();
// A remark the current handler adds to its log line ("not a picture", ...).
void log_note(const std::string& note);
// Takes the remarks of the current request (and forgets them).
std::string log_take_notes();
// Quotes a text with C escapes.
std::string log_quote(const std::string& text);
// "0x%08X" of a far address.
std::string log_hex(uint32_t off);
// Forgets the log lines and closes the file.
void log_reset();
// Adds a line to a list kept for tests, within the bound keep_lines() set.
void keep_line(std::vector<std::string>* lines, const std::string& line);

// ---- messages (messages.cpp) --------------------------------------------------------

void serve_show_text(Request* rq);   // 8
void serve_msg_clear(Request* rq);   // 37
// The non-blank message rows, top to bottom (for the terminal prompt).
std::string message_rows_text();
void messages_reset();

// ---- menus (menus.cpp) --------------------------------------------------------------

void serve_menu_new(Request* rq);     // 11
void serve_menu_add(Request* rq);     // 12
void serve_menu_show(Request* rq);    // 13
void serve_menu_remove(Request* rq);  // 14
HostMenu* menu_find(int16_t handle);
HostMenuItem* menu_item(HostMenu* menu, int k);  // item k from 1, nullptr when none
int menu_item_named(HostMenu* menu, const std::string& text);  // its number, 0 = none

// ---- views and pictures (views.cpp, pictures.cpp, picture_index.cpp, numbers.cpp) ---

void serve_view_aux(Request* rq);         // 18
void serve_view_main(Request* rq);        // 19
void serve_picture_new(Request* rq);      // 20
void serve_picture_find(Request* rq);     // 21
void serve_picture_delete(Request* rq);   // 23
void serve_view_show(Request* rq);        // 24
void serve_view_take_out(Request* rq);    // 25
void serve_add_vertex(Request* rq);       // 26
void serve_add_line_end(Request* rq);     // 28
void serve_add_label(Request* rq);        // 30
void serve_colour_vertex(Request* rq);    // 33
void serve_current_view(Request* rq);     // 39
void serve_get_state(Request* rq);        // 44
void serve_set_state(Request* rq);        // 45
void serve_get_selected(Request* rq);     // 46
void serve_set_selected(Request* rq);     // 47
void serve_picture_unmark(Request* rq);   // 72

// The picture record with number id, nullptr when none.
HostPicture* picture_find(int16_t id);
// The picture record at far address off when it is one of the host's, else nullptr.
HostPicture* picture_at(uint32_t off);
// Vertex k (from 0) of a picture, nullptr when it has no such vertex.
HostVertex* picture_vertex(HostPicture* pic, int32_t k);
// numbers.cpp: the molecule header with number id in the CommArea's table, nullptr when
// none.
HostMolHeader* molecule_find(int16_t id);
// The molecules shown in a view, a line each ("  mol     1  BUTANEA  main, 14 atoms"), the
// first twelve: for the terminal's pick prompt, so that the person knows the numbers a
// pick names. Empty when none is shown.
std::string shown_molecules_text();

// ---- the screen pchost serves (screen.cpp) -----------------------------------------

// True while a screen is configured and pchost is there.
bool screen_on();
// The socket to watch for the page's answers, -1 when none.
int screen_fd();
// A request changed what is shown (screen_changed_by: the request with this code ran).
void screen_changed();
void screen_changed_by(int16_t code);
// What the program waits for now ("pick", "menu", "typed", "key"), published.
void screen_ask(const char* prompt);
// An answer was taken (its one-line echo) or one from the page refused (why), published.
void screen_answered(const std::string& echo);
void screen_refused(const std::string& note);
// Publishes the scene when it changed since it was last published.
void screen_publish();
// The page's next event line, waiting up to timeout_ms (-1: until one comes); false when
// none came or pchost has gone. screen_peek looks at the next without waiting or taking
// it; screen_drop takes it.
bool screen_line(std::string* line, int timeout_ms);
bool screen_peek(std::string* line);
void screen_drop();
// True when a line from the page is already read and waits.
bool screen_waiting();
void screen_reset();

// ---- events, picks and typed lines (events.cpp, terminal.cpp, picks.cpp) ------------

enum class EventKind {
    kItem, kQuit, kPick, kMiss, kNone, kType, kCancel, kKey, kXkey, kPolls, kBad, kEnd
};

struct Event {
    EventKind kind = EventKind::kEnd;
    int32_t a = 0;      // item, molecule, view, key character, extended code, poll count
    int32_t b = 0;      // atom
    std::string text;   // typed text
    std::string raw;    // the line as written (for messages)
    int line = 0;       // line number in the script, 0 at the terminal
    bool from_page = false;  // answered on the screen's page
    const char* why = nullptr;  // kBad: what is wrong with the line, if more than its words
};

// Longest event line; a longer one is a wrong event (so an endless source cannot grow the
// host's memory without bound).
constexpr size_t kEventLineMax = 4096;

// Parses one event line (without its line end); blank lines and comments give kEnd.
Event event_parse(const std::string& line);

// What a request asks the event source for.
enum class Ask { kMenu, kPick, kTyped };

// The next event for a request (consumed): scripts and standard input read a line; the
// terminal asks the person. kEnd when the script has ended.
Event events_next(Ask ask);
// Reports a wrong event on standard error. At the terminal the person is asked again; a
// wrong event in a script ends the run at once with kExitWrongEvent, without saving the
// workspace, so that a batch job notices.
void events_wrong(const Event& ev, const std::string& why, Ask ask);
// True when events come from the person at the terminal or the screen's page (wrong
// answers are asked again).
bool events_interactive();
// True when the screen's page answers (the terminal or the page, not a script).
bool events_from_page();
// The one line that tells what an answer did, for the person ("picked molecule 1 atom 7
// (C3)"): printed and shown on the page for answers from the terminal or the page.
void events_echo(const std::string& text, const Event& ev);
void events_reset();

// terminal.cpp: one line from the person at the terminal for the request, false at the
// end of input; the console key poll in raw mode.
// A line the screen's page sent while the person was asked is taken in the same way
// (*from_page set), whichever comes first.
bool terminal_read(Ask ask, std::string* line, bool* from_page);
// One line of standard input without its line end (LF or CR-LF); false at end of input.
// At most kEventLineMax + 1 characters are taken: a longer line is cut there (and is then
// too long for an event). With dos_eof_ends, a Ctrl-Z also ends the line and is kept in it.
bool stdin_line(std::string* line, bool dos_eof_ends = false);
int terminal_poll();

void serve_next_pick(Request* rq);  // 10
void serve_read_line(Request* rq);  // 70

}  // namespace host
