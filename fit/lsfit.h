// Weighted least-squares superposition of paired atoms: the pair list that the fit program
// builds and LSFIT, which turns it into two centroids, a rotation and the rms distance.
//
// The pair list is a chain of blocks of 30 pairs in host memory; used slots come first in
// each block. LSFIT moves no atom: the caller applies
//   new position = main centroid + R * (old position - auxiliary centroid).
#pragma once

#include <cstddef>
#include <cstdint>

#include "pclib/geom/geom.h"
#include "pclib/host/far.h"

#pragma pack(push, 1)

// One pair of atoms (8 bytes).
struct AtomPair {
    int16_t main_atom;  // 0: atom number in the main molecule, 0 = free slot
    int16_t aux_atom;   // 2: atom number in the auxiliary molecule
    float weight;       // 4: weight of the pair (the fit program stores 1.0)
};
static_assert(sizeof(AtomPair) == 8);
static_assert(offsetof(AtomPair, aux_atom) == 2);
static_assert(offsetof(AtomPair, weight) == 4);

constexpr int kPairsPerBlock = 30;

// One block of the pair list (244 bytes).
struct PairBlock {
    Far<PairBlock> next;             // 0: next block, null in the last
    AtomPair slot[kPairsPerBlock];   // 4: pairs, filled in order
};
static_assert(sizeof(PairBlock) == 244);
static_assert(offsetof(PairBlock, slot) == 4);

// One pair as the fit works on it (28 bytes); one array of these per call.
struct FitWork {
    Vec3 a;   //  0: main atom position, centred
    Vec3 b;   // 12: auxiliary atom position, centred and rotated in place
    float w;  // 24: weight divided by the sum of all weights
};
static_assert(sizeof(FitWork) == 28);
static_assert(offsetof(FitWork, b) == 12);
static_assert(offsetof(FitWork, w) == 24);

#pragma pack(pop)

// The superposition of the auxiliary atoms of `pairs` onto their main partners. 1 on
// success; 0 with the failure on the error trace, the outputs then at zero vectors, the
// identity and rms 0.
int16_t LSFIT(int16_t main_mol, int16_t aux_mol, const PairBlock* pairs, Vec3* aux_centroid,
              Mat3* r, Vec3* main_centroid, float* rms);
// One sweep of optimal rotations about x, then y, then z: rotates every b in place and
// gives the rotation applied and the new weighted mean square deviation. Always 1.
int16_t LSFIT_SWEEP(int16_t n, FitWork* records, Mat3* step, float* msd);
