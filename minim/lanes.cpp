// Which variant of the lanes runs: the build's choice, or the processor's when the build
// leaves it to run time. The probe is chosen among its versions by the same rule as the
// variants of PC_LANES_TARGET: the widest the processor runs.
#include "minim/lanes.h"

namespace {

#if defined(PC_KERNEL_ISA_AVX512)
const char* probe() { return "avx512"; }
#elif defined(PC_KERNEL_ISA_AVX2)
const char* probe() { return "avx2"; }
#elif defined(PC_KERNEL_ISA_BASELINE)
const char* probe() { return "baseline"; }
#else
__attribute__((target("default"))) const char* probe() { return "baseline"; }
__attribute__((target("avx2"))) const char* probe() { return "avx2"; }
__attribute__((target("avx512f"))) const char* probe() { return "avx512"; }
#endif

}  // namespace

const char* ff_lanes_variant() { return probe(); }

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
