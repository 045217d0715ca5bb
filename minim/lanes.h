// The vector lanes of the energy kernel: one vector type, one lane count, and one macro
// that builds a routine for each instruction set.
//
// A routine marked PC_LANES_TARGET is built for AVX-512, for AVX2 and for the baseline
// processor, and the variant the processor can run is chosen when the program starts.
// Every lane computes with the very float and double operations of the term routines, so
// every variant gives the same bits; the build option PC_KERNEL_ISA (avx512, avx2 or
// baseline) builds that one variant alone, so that each can be tested on one machine.
#pragma once

#include <cstdint>

#include "pclib/ff/ffdata.h"

constexpr int kLanes = 16;
typedef float Lanes __attribute__((vector_size(4 * kLanes)));
typedef int32_t LaneMask __attribute__((vector_size(4 * kLanes)));

#if defined(PC_KERNEL_ISA_AVX512)
#define PC_LANES_TARGET __attribute__((target("avx512f")))
#elif defined(PC_KERNEL_ISA_AVX2)
#define PC_LANES_TARGET __attribute__((target("avx2")))
#elif defined(PC_KERNEL_ISA_BASELINE)
#define PC_LANES_TARGET
#else
#define PC_LANES_TARGET __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

// The variant the lanes run on this processor: "avx512", "avx2" or "baseline".
const char* ff_lanes_variant();
// The variant the build asks for: one of those, or "auto" (chosen at run time).
const char* ff_lanes_build();

// The angle and torsion class sums over their term lists, a block of kLanes terms at a
// time, each the bits of the sum of the term routines in list order (bonded_lanes.cpp).
float ff_angle_class(const float* x, float* g, const AngleTerm* terms, int count);
float ff_torsion_class(const float* x, float* g, const TorsionTerm* terms, int count);
