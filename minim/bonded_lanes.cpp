// The angle and torsion class sums a block of lanes at a time.
//
// A block's geometry, trigonometry and energies are computed for all its lanes at once
// (bonded_blocks.cpp), lane by lane with the very operations of the term routine; then
// each term, in list order, adds its gradient and its energy. A lane that is degenerate,
// or whose values are not all finite, is left to the term routine itself, so the guards,
// the math error notices and the bits of every NaN stay as they are. The class sums are
// the bits of the loops over the term routines in list order.
#include "minim/bonded_blocks.h"
#include "minim/energy.h"
#include "minim/lanes.h"
#include "minim/terms.h"

using ffterm::add;

// The angle class sum in list order, as the loop over ff_angle_energy gives it.
float ff_angle_class(const float* x, float* g, const AngleTerm* terms, int count)
{
    float sum = 0.0f;
    AngleBlock blk;
    for (int i0 = 0; i0 < count; i0 += kLanes) {
        const int lanes = count - i0 < kLanes ? count - i0 : kLanes;
        angle_block(x, terms + i0, lanes, &blk);
        for (int l = 0; l < lanes; l++) {
            const AngleTerm* term = terms + i0 + l;
            if (blk.plain[l]) {
                sum = sum + ff_angle_energy(x, g, term);
                continue;
            }
            const float f = blk.f[l];
            for (int k = 0; k < 3; k++) {
                float fa = blk.pa[k][l] * f;
                float fb = blk.pb[k][l] * -f;
                add(g, term->a, k, fa);
                add(g, term->b, k, fb);
                add(g, term->c, k, -(fa + fb));
            }
            sum = sum + double(blk.e[l]);
        }
    }
    return sum;
}

// The torsion class sum in list order, as the loop over ff_torsion_energy gives it.
float ff_torsion_class(const float* x, float* g, const TorsionTerm* terms, int count)
{
    float sum = 0.0f;
    TorsionBlock blk;
    for (int i0 = 0; i0 < count; i0 += kLanes) {
        const int lanes = count - i0 < kLanes ? count - i0 : kLanes;
        torsion_block(x, terms + i0, lanes, &blk);
        for (int l = 0; l < lanes; l++) {
            const TorsionTerm* term = terms + i0 + l;
            if (blk.plain[l]) {
                sum = sum + ff_torsion_energy(x, g, term);
                continue;
            }
            const float e = blk.e[l], f = blk.f[l];
            for (int k = 0; k < 3; k++) {
                add(g, term->a, k, blk.ga[k][l] * f);
                add(g, term->b, k, blk.gb[k][l] * f);
                add(g, term->c, k, blk.gc[k][l] * f);
                add(g, term->d, k, blk.gd[k][l] * f);
            }
            sum = sum + double(e);
        }
    }
    return sum;
}
