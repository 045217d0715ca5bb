// One stub per host request: fills the 46-byte block as the request table says and
// passes it through the gate.
//
// Value slots ("=v") hold the value; slots for the caller's variables ("->v") hold the
// far address of a copy in the gate's scratch block of host memory, and outputs are
// copied back from there after the call. An R16 result is written by the host through
// slot 0, which points to an int16 place in the scratch. Texts that do not fit the
// scratch are cut, never overrun. The host serves one request at a time, so every stub
// lays its places out afresh from the start of the scratch.
#include <cstring>

#include "pclib/host/host.h"
#include "platform/host/host.h"

namespace {

// The caller's variables laid out in the scratch block for one request.
struct Marshal {
    uint8_t* base;   // native address of the scratch block, nullptr when there is none
    uint32_t far;    // its far address
    uint32_t size;   // its size in bytes
    uint32_t used;   // bytes laid out so far
};

Marshal marshal_begin()
{
    Marshal m{nullptr, 0, 0, 0};
    uint32_t size = 0;
    uint32_t far = host::scratch(&size);
    if (far && size)
        m.base = static_cast<uint8_t*>(far_resolve(far, size));
    if (m.base) {
        m.far = far;
        m.size = size;
    }
    return m;
}

// Room for n bytes (4-byte aligned, zero-filled); far address 0 when it does not fit.
uint32_t place(Marshal& m, uint32_t n)
{
    uint32_t at = (m.used + 3u) & ~3u;
    if (!m.base || n == 0 || at > m.size || m.size - at < n)
        return 0;
    std::memset(m.base + at, 0, n);
    m.used = at + n;
    return m.far + at;
}

void* native(Marshal& m, uint32_t far) { return far ? m.base + (far - m.far) : nullptr; }

// A copy of n bytes of the caller's in the scratch.
uint32_t put(Marshal& m, const void* src, uint32_t n)
{
    uint32_t f = place(m, n);
    if (f && src)
        std::memcpy(native(m, f), src, n);
    return f;
}

uint32_t put16(Marshal& m, int16_t v) { return put(m, &v, sizeof v); }
uint32_t put32(Marshal& m, int32_t v) { return put(m, &v, sizeof v); }

// A copy of a text in the scratch, cut to what is left of it (at least the NUL).
uint32_t put_text(Marshal& m, const char* text)
{
    uint32_t at = (m.used + 3u) & ~3u;  // where place() will put it
    if (!m.base || at >= m.size)
        return 0;
    uint32_t room = m.size - at;  // bytes left, terminator included
    size_t len = text ? strnlen(text, room - 1) : 0;
    uint32_t f = place(m, uint32_t(len) + 1);
    if (f && len)
        std::memcpy(native(m, f), text, len);
    return f;
}

int16_t get16(Marshal& m, uint32_t far)
{
    int16_t v = 0;
    if (far)
        std::memcpy(&v, native(m, far), sizeof v);
    return v;
}

// A request block with the R16 place in slot 0.
HostRequest block(int16_t code)
{
    HostRequest rq;
    std::memset(&rq, 0, sizeof rq);
    rq.code = code;
    return rq;
}

// Requests with no arguments and no result.
void plain(int16_t code)
{
    HostRequest rq = block(code);
    host_call(&rq);
}

// Requests whose arguments are int16 variables and whose result is R16 (or none).
int16_t with16(int16_t code, bool r16, std::initializer_list<int16_t> args)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(code);
    uint32_t result = r16 ? place(m, 2) : 0;
    rq.slot[0] = result;
    int k = 1;
    for (int16_t a : args)
        rq.slot[k++] = put16(m, a);
    host_call(&rq);
    return r16 ? get16(m, result) : 0;
}

}  // namespace

uint32_t host_alloc(int16_t bytes)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(1);
    rq.slot[1] = put16(m, bytes);
    host_call(&rq);
    return rq.slot[0];
}

uint32_t host_alloc_cleared(int16_t count, int16_t size)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(2);
    rq.slot[1] = put16(m, count);
    rq.slot[2] = put16(m, size);
    host_call(&rq);
    return rq.slot[0];
}

int16_t host_release(uint32_t block_far)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(3);
    uint32_t result = place(m, 2);
    rq.slot[0] = result;
    rq.slot[1] = block_far;
    host_call(&rq);
    return get16(m, result);
}

int16_t host_new_number() { return with16(5, true, {}); }

void host_redraw() { plain(7); }

void host_show_text(int16_t column, int16_t row, const char* text)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(8);
    rq.slot[1] = put16(m, column);
    rq.slot[2] = put16(m, row);
    rq.slot[3] = put_text(m, text);
    host_call(&rq);
}

void host_next_pick(HostPick* out, int16_t mask)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(10);
    uint32_t kind = place(m, 2), button = place(m, 2), item = place(m, 2), view = place(m, 2),
             picture = place(m, 2), vertex = place(m, 4), other = place(m, 2);
    rq.slot[1] = kind;
    rq.slot[2] = button;
    rq.slot[3] = item;
    rq.slot[4] = view;
    rq.slot[5] = picture;
    rq.slot[6] = vertex;
    rq.slot[7] = other;
    rq.slot[10] = put16(m, mask);
    host_call(&rq);
    if (!out)
        return;
    out->kind = get16(m, kind);
    out->button = get16(m, button);
    out->item = get16(m, item);
    out->view = get16(m, view);
    out->picture = get16(m, picture);
    out->vertex = 0;
    if (vertex)
        std::memcpy(&out->vertex, native(m, vertex), sizeof out->vertex);
    out->other = get16(m, other);
}

int16_t host_menu_new(int16_t a, int16_t b) { return with16(11, true, {a, b}); }

int16_t host_menu_add(int16_t menu, int16_t b, const char* text, uint32_t zero,
                      const char* help_file)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(12);
    uint32_t result = place(m, 2);
    rq.slot[0] = result;
    rq.slot[1] = put16(m, menu);
    rq.slot[2] = put16(m, b);
    rq.slot[3] = put_text(m, text);
    rq.slot[4] = zero;
    rq.slot[5] = put_text(m, help_file);
    host_call(&rq);
    return get16(m, result);
}

void host_menu_show(int16_t menu) { with16(13, false, {menu}); }

int16_t host_menu_remove(int16_t menu, int16_t zero) { return with16(14, true, {menu, zero}); }

void host_msg_done16() { plain(16); }
void host_view_aux() { plain(18); }
void host_view_main() { plain(19); }

namespace {

uint32_t picture_r32(int16_t code, int16_t picture)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(code);
    rq.slot[1] = put16(m, picture);
    host_call(&rq);
    return rq.slot[0];
}

}  // namespace

uint32_t host_picture_new(int16_t picture) { return picture_r32(20, picture); }
uint32_t host_picture_find(int16_t picture) { return picture_r32(21, picture); }

void host_picture_delete(int16_t picture) { with16(23, false, {picture}); }

int16_t host_view_show(int16_t view, int16_t picture) { return with16(24, true, {view, picture}); }

void host_view_take_out(int16_t view, int16_t picture) { with16(25, false, {view, picture}); }

void host_add_vertex(uint32_t record, int16_t x, int16_t y, int16_t z)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(26);
    rq.slot[1] = record;
    rq.slot[2] = put16(m, x);
    rq.slot[3] = put16(m, y);
    rq.slot[4] = put16(m, z);
    host_call(&rq);
}

uint32_t host_add_line_end(uint32_t record, int16_t flags, int32_t vertex)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(28);
    rq.slot[1] = record;
    rq.slot[2] = put16(m, flags);
    rq.slot[3] = put32(m, vertex);
    host_call(&rq);
    return rq.slot[0];
}

uint32_t host_add_label(uint32_t record, int16_t colour, int32_t vertex, const char* text)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(30);
    rq.slot[1] = record;
    rq.slot[2] = put16(m, colour);
    rq.slot[3] = put32(m, vertex);
    rq.slot[4] = put_text(m, text);
    host_call(&rq);
    return rq.slot[0];
}

void host_colour_vertex(uint32_t record, int16_t colour, int32_t vertex, int16_t mode)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(33);
    rq.slot[1] = record;
    rq.slot[2] = put16(m, colour);
    rq.slot[3] = put32(m, vertex);
    rq.slot[4] = put16(m, mode);
    host_call(&rq);
}

void host_msg_clear_all() { plain(37); }
void host_msg_done38() { plain(38); }

int16_t host_current_view() { return with16(39, true, {}); }

void host_msg_done41() { plain(41); }

void host_picture_get_state(int16_t picture, uint8_t state[kPictureStateBytes])
{
    Marshal m = marshal_begin();
    HostRequest rq = block(44);
    rq.slot[1] = put16(m, picture);
    uint32_t buf = place(m, kPictureStateBytes);
    rq.slot[2] = buf;
    host_call(&rq);
    if (state) {
        if (buf)
            std::memcpy(state, native(m, buf), kPictureStateBytes);
        else
            std::memset(state, 0, kPictureStateBytes);
    }
}

void host_picture_set_state(int16_t picture, const uint8_t state[kPictureStateBytes])
{
    Marshal m = marshal_begin();
    HostRequest rq = block(45);
    rq.slot[1] = put16(m, picture);
    rq.slot[2] = put(m, state, kPictureStateBytes);
    host_call(&rq);
}

void host_get_selected(int16_t* picture)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(46);
    uint32_t place16 = put16(m, picture ? *picture : int16_t(0));
    rq.slot[1] = place16;
    host_call(&rq);
    if (picture && place16)
        *picture = get16(m, place16);
}

void host_set_selected(int16_t picture) { with16(47, false, {picture}); }

void host_get_iteration_limit(int16_t* limit)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(54);
    uint32_t p = put16(m, limit ? *limit : int16_t(0));
    rq.slot[1] = p;
    host_call(&rq);
    if (limit && p)
        *limit = get16(m, p);
}

void host_get_tolerance(float* eps)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(56);
    uint32_t p = put(m, eps, sizeof(float));
    rq.slot[1] = p;
    host_call(&rq);
    if (eps && p)
        std::memcpy(eps, native(m, p), sizeof(float));
}

void host_get_mol_dir(char path[kHostPathBytes])
{
    Marshal m = marshal_begin();
    HostRequest rq = block(58);
    uint32_t p = place(m, kHostPathBytes);
    rq.slot[1] = p;
    host_call(&rq);
    if (!path)
        return;
    if (p) {
        std::memcpy(path, native(m, p), kHostPathBytes);
        path[kHostPathBytes - 1] = '\0';
    } else {
        path[0] = '\0';
    }
}

uint32_t host_get_comm()
{
    HostRequest rq = block(62);
    host_call(&rq);
    return rq.slot[0];
}

int16_t host_read_line(char* buffer, int16_t max_length)
{
    Marshal m = marshal_begin();
    HostRequest rq = block(70);
    uint32_t result = place(m, 2);
    rq.slot[0] = result;
    int16_t max = max_length > 0 ? max_length : 0;
    // The buffer place holds max characters and the NUL, cut to what the scratch holds.
    uint32_t room = m.size > m.used + 8 ? m.size - m.used - 8 : 0;
    if (uint32_t(max) + 1 > room)
        max = int16_t(room > 0 ? room - 1 : 0);
    uint32_t buf = place(m, uint32_t(max) + 1);
    rq.slot[1] = buf;
    rq.slot[2] = put16(m, max);
    host_call(&rq);
    int16_t r = get16(m, result);
    if (buffer && buf) {
        const char* text = static_cast<const char*>(native(m, buf));
        size_t len = strnlen(text, size_t(max));
        std::memcpy(buffer, text, len);
        buffer[len] = '\0';
    } else if (buffer && max_length > 0) {
        buffer[0] = '\0';
    }
    return r;
}

void host_picture_unmark(int16_t picture) { with16(72, false, {picture}); }
