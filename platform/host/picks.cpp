// Request 10 (the next pick: a menu item, a quit, an atom picked in a view, a click that
// hits nothing, or another event) and request 70 (a typed line), answered from the event
// source. An event of the wrong kind is reported with its line and taken as a quit or a
// cancel; at the terminal the person is asked again.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/services.h"

namespace host {

namespace {

constexpr int16_t kMaskPicks = 4;  // mask bit: picks in the views are answers too

// What request 10 writes into its seven result places.
struct Answer {
    int16_t kind = 0;     // 1 menu item or quit, 2 pick, 3 click on nothing, 4 other event
    int16_t button = 0;   // 1 for a click in a view
    int16_t item = 0;
    int16_t view = 0;
    int16_t picture = 0;
    int32_t vertex = 0;
    int16_t other = 0;
};

void put(const Request* rq, int k, const void* v, uint32_t n)
{
    if (void* p = resolve(rq->slot[k], n))
        std::memcpy(p, v, n);
}

void write_answer(const Request* rq, const Answer& a)
{
    put(rq, 1, &a.kind, 2);
    put(rq, 2, &a.button, 2);
    put(rq, 3, &a.item, 2);
    put(rq, 4, &a.view, 2);
    put(rq, 5, &a.picture, 2);
    put(rq, 6, &a.vertex, 4);
    put(rq, 7, &a.other, 2);
}

Answer quit()
{
    Answer a;
    a.kind = 1;
    a.item = -1;
    return a;
}

// The answer an event gives, or false with the reason it is not one.
bool answer_of(const Event& ev, bool picks, Answer* out, std::string* why)
{
    Answer a;
    const char* not_answer = picks ? "is not an answer to a pick" : "is not an answer to a menu";
    switch (ev.kind) {
    case EventKind::kEnd:
    case EventKind::kQuit:
        *out = quit();
        return true;
    case EventKind::kItem: {
        HostRoot* r = root();
        HostMenu* m = r ? menu_find(r->active_menu) : nullptr;
        int k = ev.a != 0 ? ev.a : menu_item_named(m, ev.text);
        if (!menu_item(m, k)) {
            *why = m ? "names no item of the menu" : "is not an answer: no menu is shown";
            return false;
        }
        a.kind = 1;
        a.item = int16_t(k);
        *out = a;
        return true;
    }
    case EventKind::kPick: {
        if (!picks)
            break;
        HostMolHeader* h = molecule_find(int16_t(ev.a));
        HostPicture* pic = h ? picture_find(h->picture) : nullptr;
        if (!h) {
            *why = "names no molecule";
            return false;
        }
        if (!pic || pic->view == 0) {
            *why = "names a molecule that is not shown";
            return false;
        }
        // The host sees the picture, not the molecule: any vertex shown can be hit, also
        // one the molecule no longer has an atom for (the program must judge that).
        if (!picture_vertex(pic, ev.b - 1)) {
            *why = "names no atom of the molecule";
            return false;
        }
        a.kind = 2;
        a.button = 1;
        a.view = pic->view;
        a.picture = pic->id;
        a.vertex = ev.b - 1;
        *out = a;
        return true;
    }
    case EventKind::kMiss:
        if (!picks)
            break;
        if (ev.a != 1 && ev.a != 2) {
            *why = "names no view";
            return false;
        }
        a.kind = 3;
        a.button = 1;
        a.view = int16_t(ev.a);
        *out = a;
        return true;
    case EventKind::kNone:
        if (!picks)
            break;
        a.kind = 4;
        a.other = 1;
        *out = a;
        return true;
    case EventKind::kBad:
        *why = "is not an event";
        return false;
    default:
        break;
    }
    *why = not_answer;
    return false;
}

// The label the picture shows at vertex k, "" when none.
std::string vertex_label(HostPicture* pic, int32_t k)
{
    uint32_t off = pic ? pic->labels : 0;
    for (uint32_t guard = 0, limit = walk_limit(); off && guard < limit; ++guard) {
        auto* l = static_cast<HostLabel*>(arena_block(off, sizeof(HostLabel)));
        if (!l)
            break;
        if (l->vertex == k)
            return std::string(l->text, strnlen(l->text, kHostLabelChars));
        off = l->next;
    }
    return "";
}

// The one line that tells the person what an answer was taken as.
std::string answer_echo(const Event& ev, const Answer& a)
{
    char text[160];
    if (a.kind == 2) {
        std::string label = vertex_label(picture_find(a.picture), a.vertex);
        std::snprintf(text, sizeof text, "picked molecule %d atom %d%s%s%s", ev.a, ev.b,
                      label.empty() ? "" : " (", label.c_str(), label.empty() ? "" : ")");
    } else if (a.kind == 1 && a.item > 0) {
        HostRoot* r = root();
        HostMenuItem* it = menu_item(r ? menu_find(r->active_menu) : nullptr, a.item);
        std::snprintf(text, sizeof text, "chose item %d (%s)", a.item, it ? it->text : "");
    } else if (a.kind == 1) {
        std::snprintf(text, sizeof text, "quit");
    } else if (a.kind == 3) {
        std::snprintf(text, sizeof text, "clicked on nothing in the %s",
                      a.view == 2 ? "AUXILIARY WINDOW" : "MAIN WINDOW");
    } else {
        std::snprintf(text, sizeof text, "answered with another event");
    }
    return text;
}

}  // namespace

void serve_next_pick(Request* rq)
{
    int16_t mask = arg16(rq, 10);
    bool picks = (mask & kMaskPicks) != 0;
    Ask ask = picks ? Ask::kPick : Ask::kMenu;
    for (;;) {
        Event ev = events_next(ask);
        Answer a;
        std::string why;
        if (answer_of(ev, picks, &a, &why)) {
            events_echo(answer_echo(ev, a), ev);
            write_answer(rq, a);
            return;
        }
        events_wrong(ev, why, ask);
        if (!events_interactive()) {
            write_answer(rq, quit());
            return;
        }
    }
}

void serve_read_line(Request* rq)
{
    int16_t max = arg16(rq, 2);
    if (max < 0)
        max = 0;
    auto* buf = static_cast<char*>(resolve(rq->slot[1], uint32_t(max) + 1));
    if (!buf) {
        log_note("bad buffer");
        put_r16(rq, -1);
        return;
    }
    for (;;) {
        Event ev = events_next(Ask::kTyped);
        if (ev.kind == EventKind::kType) {
            size_t n = ev.text.size() < size_t(max) ? ev.text.size() : size_t(max);
            std::memcpy(buf, ev.text.data(), n);
            buf[n] = '\0';
            events_echo("typed '" + std::string(buf, n) + "'", ev);
            put_r16(rq, int16_t(n));
            return;
        }
        if (ev.kind == EventKind::kCancel || ev.kind == EventKind::kEnd) {
            if (ev.kind == EventKind::kCancel)
                events_echo("cancelled the typed line", ev);
            put_r16(rq, -1);
            return;
        }
        events_wrong(ev, ev.kind == EventKind::kBad ? "is not an event" : "is not a typed line",
                     Ask::kTyped);
        if (!events_interactive()) {
            put_r16(rq, -1);
            return;
        }
    }
}

}  // namespace host
