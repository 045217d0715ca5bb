// Which variant of the lanes runs: the build's choice, or the processor's when the build
// leaves it to run time. The probe is chosen among its versions by the same rule as the
// variants of PC_LANES_TARGET: the widest the processor runs.
#include "minim/lanes.h"

// The probe has external linkage: clang counts the versions of a function of internal
// linkage that only the dispatcher calls as unused.
#if defined(PC_KERNEL_ISA_AVX512)
const char* ff_lanes_probe() { return "avx512"; }
#elif defined(PC_KERNEL_ISA_AVX2)
const char* ff_lanes_probe() { return "avx2"; }
#elif defined(PC_KERNEL_ISA_BASELINE)
const char* ff_lanes_probe() { return "baseline"; }
#else
__attribute__((target("default"))) const char* ff_lanes_probe() { return "baseline"; }
__attribute__((target("avx2"))) const char* ff_lanes_probe() { return "avx2"; }
__attribute__((target("avx512f"))) const char* ff_lanes_probe() { return "avx512"; }
#endif

const char* ff_lanes_variant() { return ff_lanes_probe(); }

const char* ff_lanes_build()
{
#if defined(PC_KERNEL_ISA_AVX512)
    return "avx512";
#elif defined(PC_KERNEL_ISA_AVX2)
    return "avx2";
#elif defined(PC_KERNEL_ISA_BASELINE)
    return "baseline";
#else
    return "auto";
#endif
}
