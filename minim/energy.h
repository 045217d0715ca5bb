// The minimiser's force field: the five term routines and ff_energy, which sums them over
// a ForceFieldData and leaves each class's energy in its term_energy.
//
// Coordinates and gradient are float[3n], atom position i at 3i .. 3i + 2. Every term adds
// its gradient into g and returns its energy. Arithmetic is single precision: every value
// a routine keeps is a float, operations run on floats in the order the formulas give, so
// a result is the same to the bit on every call, build and processor (the build forbids
// contracted multiply-add and fast-math). Angles are handled in degrees.
//
// The routines keep no state: what repeated evaluations of one structure reuse (the van
// der Waals pair list) lives in the caller's FfWork, so evaluations on several threads,
// each with its own work, are independent.
#pragma once

#include <cstdint>

#include "minim/pair_walk.h"
#include "pclib/ff/ff.h"

double ff_bond_energy(const float* x, float* g, const BondTerm* term, const BondParam* params);
double ff_angle_energy(const float* x, float* g, const AngleTerm* term);
double ff_torsion_energy(const float* x, float* g, const TorsionTerm* term);
double ff_oop_energy(const float* x, float* g, const OopTerm* term);
double ff_vdw_energy(const float* x, float* g, int16_t i, int16_t j, double ri, double rj,
                     double eps);

// Total energy at x; writes the gradient into g (3 n_atoms floats) and the class sums into
// term_energy. `data` is the ForceFieldData (the shape the minimisation driver expects).
// It makes the van der Waals pair list anew on every call; ff_energy_with keeps it.
double ff_energy(const float* x, float* g, void* data);
// ff_energy with the pair list kept in `work` between calls: the same bits.
double ff_energy_with(FfWork* work, const float* x, float* g, const ForceFieldData* s);

// A structure and its work, for the minimisation driver: ff_run_energy has the driver's
// function shape with `run` an FfRun.
struct FfRun {
    ForceFieldData* s;
    FfWork work;
};
double ff_run_energy(const float* x, float* g, void* run);

// The van der Waals class alone: adds into g and returns the class sum, walking the pairs of
// vdw_pairs in index order exactly as ff_energy does.
float ff_vdw_class(FfWork* work, const float* x, float* g, const ForceFieldData* s);
