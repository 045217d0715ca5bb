// Uses up host memory with blocks of falling sizes until not even the smallest request
// can be served, so the next allocation of a routine under test fails. The blocks stay
// allocated; the next fresh workspace drops them.
#pragma once

#include <cstdint>

#include "pclib/host/host.h"

inline int fill_host_memory()
{
    int blocks = 0;
    for (int16_t size : {int16_t(32767), int16_t(4096), int16_t(256), int16_t(16), int16_t(2)})
        while (host_alloc(size) != 0)
            blocks++;
    return blocks;
}
