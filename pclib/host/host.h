// Host requests: the request block and one small stub per request code.
//
// A program reaches the resident host only through host_call(): it fills a HostRequest
// (an int16 code and eleven 4-byte slots, slot k at byte 2 + 4k) and hands it through the
// gate. A slot holds a 32-bit value or a far pointer into host memory. The stubs below
// marshal the caller's own variables and texts through a scratch block of host memory, so
// the host reads and writes host memory only and never follows a pointer into the program.
// Results: R32 in slot 0, or R16 written through the far pointer in slot 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pclib/host/far.h"

#pragma pack(push, 1)
struct HostRequest {
    int16_t code;       // offset 0: request code
    uint32_t slot[11];  // offset 2 + 4k: slot k; slot 0 is the result (R32) or points to it (R16)
};
#pragma pack(pop)
static_assert(sizeof(HostRequest) == 46, "HostRequest is 46 bytes");
static_assert(offsetof(HostRequest, slot) == 2, "slot 0 at byte 2");

// The gate: passes the block to the host and returns when it has been served.
void host_call(HostRequest* rq);

// What host request 10 writes into its seven result places.
struct HostPick {
    int16_t kind;     // 1st: what ended the wait (host's own meaning)
    int16_t button;   // 2nd: host's own meaning
    int16_t item;     // 3rd: menu item k, -1 quit, 0 none
    int16_t view;     // 4th: view in which the pick happened (1 main, 2 auxiliary), 0 none
    int16_t picture;  // 5th: picture number hit, 0 none
    int32_t vertex;   // 6th: vertex index (from 0) in that picture
    int16_t other;    // 7th: nonzero when the wait ended by an event that is no pick and no item
};

// Sizes of the buffers some requests fill.
constexpr int kPictureStateBytes = 56;  // requests 44, 45
constexpr int kHostPathBytes = 64;      // request 58

// One stub per request code (the number is the code).
uint32_t host_alloc(int16_t bytes);                                  // 1: R32, 0 = none
uint32_t host_alloc_cleared(int16_t count, int16_t size);            // 2: count * size zero bytes
int16_t host_release(uint32_t block);                                // 3: nonzero = released
int16_t host_new_number();                                           // 5: unique id
void host_redraw();                                                  // 7
void host_show_text(int16_t column, int16_t row, const char* text);  // 8
void host_next_pick(HostPick* out, int16_t mask);                    // 10: mask 8 items, 12 items and picks
int16_t host_menu_new(int16_t a, int16_t b);                         // 11: handle, 0 = failure
int16_t host_menu_add(int16_t menu, int16_t b, const char* text, uint32_t zero,
                      const char* help_file);                        // 12: 0 = added
void host_menu_show(int16_t menu);                                   // 13
int16_t host_menu_remove(int16_t menu, int16_t zero);                // 14: 0 = removed
void host_msg_done16();                                              // 16: issued after a message
void host_view_aux();                                                // 18: auxiliary view current
void host_view_main();                                               // 19: main view current
uint32_t host_picture_new(int16_t picture);                          // 20: R32 record, 0 = failure
uint32_t host_picture_find(int16_t picture);                         // 21: R32 record, 0 = failure
void host_picture_delete(int16_t picture);                           // 23
int16_t host_view_show(int16_t view, int16_t picture);               // 24: 0 = done
void host_view_take_out(int16_t view, int16_t picture);              // 25
void host_add_vertex(uint32_t record, int16_t x, int16_t y, int16_t z);                  // 26
uint32_t host_add_line_end(uint32_t record, int16_t flags, int32_t vertex);              // 28: 0 = failure
uint32_t host_add_label(uint32_t record, int16_t colour, int32_t vertex, const char* text);  // 30
void host_colour_vertex(uint32_t record, int16_t colour, int32_t vertex, int16_t mode);  // 33
void host_msg_clear_all();                                           // 37
void host_msg_done38();                                              // 38: issued after a message
int16_t host_current_view();                                         // 39: 0 = none
void host_msg_done41();                                              // 41: issued after a message
void host_picture_get_state(int16_t picture, uint8_t state[kPictureStateBytes]);        // 44
void host_picture_set_state(int16_t picture, const uint8_t state[kPictureStateBytes]);  // 45
void host_get_selected(int16_t* picture);                            // 46
void host_set_selected(int16_t picture);                             // 47
void host_get_iteration_limit(int16_t* limit);                       // 54
void host_get_tolerance(float* eps);                                 // 56
void host_get_mol_dir(char path[kHostPathBytes]);                    // 58: empty = none
uint32_t host_get_comm();                                            // 62: R32 CommArea, 0 = none
int16_t host_read_line(char* buffer, int16_t max_length);            // 70: length, -1 = cancelled
void host_picture_unmark(int16_t picture);                           // 72

// Typed far addresses of the host records that requests 62 and 21 give.
struct CommArea;
struct PicRecord;
inline Far<CommArea> host_comm_area() { return Far<CommArea>{host_get_comm()}; }
inline Far<PicRecord> host_picture_record(int16_t picture)
{
    return Far<PicRecord>{host_picture_find(picture)};
}

// Typed host memory. host_new gives `count` records of T with request 1 when the bytes fit
// its int16 size and with request 2 (count, element size) otherwise, so a large block is
// never asked for with a wrapped size; host_new_cleared always uses request 2, which zeroes.
// Both give a null Far when the count is not positive or does not fit the request.
// host_new_cleared_bytes also uses request 2, but asks for count * sizeof(T) elements of
// one byte each (the form some records have always been asked for in).
// host_delete releases a block with request 3 (a null Far is left alone, result 0).
template <class T>
Far<T> host_new(int32_t count)
{
    int64_t bytes = int64_t(count) * int64_t(sizeof(T));
    if (count <= 0)
        return Far<T>{0};
    if (bytes <= INT16_MAX)
        return Far<T>{host_alloc(int16_t(bytes))};
    if (count > INT16_MAX || sizeof(T) > size_t(INT16_MAX))
        return Far<T>{0};
    return Far<T>{host_alloc_cleared(int16_t(count), int16_t(sizeof(T)))};
}

// host_new_zeroed is host_new with every byte of the block set to zero: the same requests
// (1, or 2 beyond int16 bytes), for records that start at zero.
template <class T>
Far<T> host_new_zeroed(int32_t count)
{
    Far<T> f = host_new<T>(count);
    if (T* p = far_array(f, uint32_t(count)))
        std::memset(static_cast<void*>(p), 0, size_t(count) * sizeof(T));
    return f;
}

template <class T>
Far<T> host_new_cleared(int32_t count)
{
    if (count <= 0 || count > INT16_MAX || sizeof(T) > size_t(INT16_MAX))
        return Far<T>{0};
    return Far<T>{host_alloc_cleared(int16_t(count), int16_t(sizeof(T)))};
}

template <class T>
Far<T> host_new_cleared_bytes(int32_t count = 1)
{
    int64_t bytes = int64_t(count) * int64_t(sizeof(T));
    if (count <= 0 || bytes > INT16_MAX)
        return Far<T>{0};
    return Far<T>{host_alloc_cleared(int16_t(bytes), 1)};
}

template <class T>
int16_t host_delete(Far<T> block)
{
    return block.null() ? int16_t(0) : host_release(block.off);
}
