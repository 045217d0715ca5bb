// The van der Waals pair walk's work: the pair list made from a structure's pair set, and
// the rows of coordinates and gradients the walk reads and writes by axis.
//
// One FfWork serves one structure's evaluations after another (a minimisation); it holds
// no pointer into the structure, and the list is made again whenever the set, the atoms'
// types or the two parameter arrays differ from the copies it keeps. Nothing is shared
// between two FfWork records, so evaluations on several threads, each with its own, do not
// meet.
#pragma once

#include <cstdint>
#include <vector>

#include "pclib/ff/ff.h"

// What the row walk needs of the pair set. Row i covers j = i+1 .. n-1, padded to whole
// vectors of lanes: R = R_i + R_j and epsilon of each pair (epsilon 0 and a member flag of
// 0 for a pair that is not in the set), and the members' places in order.
struct FfPairList {
    // Copies of the inputs the list was made from.
    std::vector<uint16_t> words;
    std::vector<int16_t> types;
    std::vector<float> radius, eps;
    // The list.
    std::vector<int32_t> dense_start;   // row i's pairs at dense_start[i] ..
    std::vector<float> r, ep;           // dense, per pair of the row
    std::vector<int32_t> member;        // dense: -1 member, 0 not
    std::vector<int32_t> member_start;  // row i's members at member_start[i] .. [i + 1] - 1
    std::vector<int16_t> place;         // each member's place in its row (j - i - 1)
};

struct FfWork {
    FfPairList pairs;
    // Coordinates and gradients by axis, atoms 0 .. n-1 and then dummies far away to the
    // end of the last row's last vector of lanes.
    std::vector<float> x, y, z, gx, gy, gz;
};

// The van der Waals class sum over the pairs of the view, added into g.
float ff_vdw_sum(FfWork* work, const float* x, float* g, const FfView& v);
