// LSFIT: centre both point sets on their weighted centroids, take a first rotation from
// two reference directions in each set, then refine it by sweeps of single-axis rotations
// until a sweep no longer lowers the mean square deviation, or ten sweeps have run.
//
// Everything is single precision where it is stored, with the sums formed in pair order,
// so a fit is reproducible to the bit. The work array (one record per pair) is the only
// allocation; it is given back on every way out after it was obtained. Atom records are
// read by copying their three coordinates, never through a vector type.
#include "fit/lsfit.h"

#include <cmath>

#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"

namespace {

constexpr double kShortestReference = 0.01;  // centred position too close to the centroid
constexpr double kLargestCosine = 0.999;     // reference directions too close to parallel
constexpr int kSweepLimit = 10;

const Mat3 kIdentity = {{1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f}};
const Vec3 kOrigin = {0.0f, 0.0f, 0.0f};

// The used slots of a block: they come first, up to the first free one.
int used_slots(const PairBlock* b)
{
    int k = 0;
    while (k < kPairsPerBlock && b->slot[k].main_atom != 0)
        ++k;
    return k;
}

// Number of pairs in the list, counted as the walk of the list takes them.
int32_t count_pairs(const PairBlock* pairs)
{
    int32_t n = 0;
    for (const PairBlock* b = pairs; b; b = far_ptr(b->next))
        n += used_slots(b);
    return n;
}

Vec3 position_of(const AtomRecord* atom) { return Vec3{atom->x, atom->y, atom->z}; }

// The transpose of a rotation, its inverse.
Mat3 transpose(const Mat3& m)
{
    Mat3 t;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            t.m[3 * i + j] = m.m[3 * j + i];
    return t;
}

// The angle atan2(sum1, sum2) and its cosine and sine, each stored in single precision.
void angle_of(float sum1, float sum2, float* c, float* s)
{
    float theta = float(std::atan2(double(sum1), double(sum2)));
    *c = float(std::cos(double(theta)));
    *s = float(std::sin(double(theta)));
}

// sum = sum + w * (p - q), stored.
void add_term(float* sum, float w, double p, double q)
{
    *sum = float(double(*sum) + double(w) * (p - q));
}
// sum = sum + w * (p + q), stored.
void add_sum(float* sum, float w, double p, double q)
{
    *sum = float(double(*sum) + double(w) * (p + q));
}

// Terms of the sweep's three axes for one record.
void x_terms(const FitWork& r, float* s1, float* s2)
{
    add_term(s1, r.w, double(r.a.y) * r.b.z, double(r.a.z) * r.b.y);
    add_sum(s2, r.w, double(r.a.z) * r.b.z, double(r.b.y) * r.b.y);
}
void y_terms(const FitWork& r, float* s1, float* s2)
{
    add_term(s1, r.w, double(r.a.z) * r.b.x, double(r.a.x) * r.b.z);
    add_sum(s2, r.w, double(r.b.z) * r.b.z, double(r.b.x) * r.a.x);
}
void z_terms(const FitWork& r, float* s1, float* s2)
{
    add_term(s1, r.w, double(r.a.y) * r.b.x, double(r.b.y) * r.a.x);
    add_sum(s2, r.w, double(r.b.y) * r.b.y, double(r.b.x) * r.a.x);
}

// Gives the work array back inside its own error context, so that neither its success
// nor its failure disturbs the failure already recorded; then fails.
int16_t fail_with_work(Far<FitWork> work)
{
    UTL_ERROR_ADD_TRACE("LSFIT");
    UTL_ERROR_PUSH();
    host_delete(work);
    UTL_ERROR_POP();
    return 0;
}

int16_t fail_null(Far<FitWork> work)
{
    UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, "LSFIT");
    if (work.null())
        return 0;
    UTL_ERROR_PUSH();
    host_delete(work);
    UTL_ERROR_POP();
    return 0;
}

// Step 7: the first pair of records (i < j) whose centred points lie far enough from the
// centroid in both sets and whose directions are far enough from parallel in both.
// Failures that UTL_GEOM_VNORM records for a candidate rejected by its length are cleared.
bool choose_references(const FitWork* rec, int32_t n, int32_t* ri, int32_t* rj)
{
    for (int32_t i = 0; i < n; ++i) {
        Vec3 ui, vi;
        double lu = UTL_GEOM_VNORM(&rec[i].a, &ui);
        double lv = UTL_GEOM_VNORM(&rec[i].b, &vi);
        if (!(lu > kShortestReference && lv > kShortestReference)) {
            UTL_ERROR_CLEAR();
            continue;
        }
        for (int32_t j = i + 1; j < n; ++j) {
            Vec3 uj, vj;
            double lu2 = UTL_GEOM_VNORM(&rec[j].a, &uj);
            double lv2 = UTL_GEOM_VNORM(&rec[j].b, &vj);
            if (!(lu2 > kShortestReference && lv2 > kShortestReference)) {
                UTL_ERROR_CLEAR();
                continue;
            }
            if (std::fabs(UTL_GEOM_VDOT(&uj, &ui)) < kLargestCosine &&
                std::fabs(UTL_GEOM_VDOT(&vj, &vi)) < kLargestCosine) {
                *ri = i;
                *rj = j;
                return true;
            }
        }
    }
    return false;
}

}  // namespace

int16_t LSFIT_SWEEP(int16_t n, FitWork* rec, Mat3* step, float* msd)
{
    float s1 = 0.0f, s2 = 0.0f, c = 0.0f, s = 0.0f;
    for (int k = 0; k < n; ++k)
        x_terms(rec[k], &s1, &s2);
    angle_of(s1, s2, &c, &s);
    const Mat3 mx = {{1.0f, 0.0f, 0.0f, 0.0f, c, s, 0.0f, -s, c}};

    s1 = s2 = 0.0f;
    for (int k = 0; k < n; ++k) {
        UTL_GEOM_ROTATE(&kOrigin, &mx, &rec[k].b);
        y_terms(rec[k], &s1, &s2);
    }
    angle_of(s1, s2, &c, &s);
    const Mat3 my = {{c, 0.0f, -s, 0.0f, 1.0f, 0.0f, s, 0.0f, c}};
    Mat3 combined;
    UTL_GEOM_MMULT(&my, &mx, &combined);

    s1 = s2 = 0.0f;
    for (int k = 0; k < n; ++k) {
        UTL_GEOM_ROTATE(&kOrigin, &my, &rec[k].b);
        z_terms(rec[k], &s1, &s2);
    }
    angle_of(s1, s2, &c, &s);
    const Mat3 mz = {{c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f}};
    UTL_GEOM_MMULT(&mz, &combined, step);

    float e = 0.0f;
    for (int k = 0; k < n; ++k) {
        UTL_GEOM_ROTATE(&kOrigin, &mz, &rec[k].b);
        e = float(double(e) + double(rec[k].w) * UTL_GEOM_DISTSQ(&rec[k].a, &rec[k].b));
    }
    *msd = e;
    return 1;
}

int16_t LSFIT(int16_t main_mol, int16_t aux_mol, const PairBlock* pairs, Vec3* aux_centroid,
              Mat3* r, Vec3* main_centroid, float* rms)
{
    *aux_centroid = kOrigin;
    *main_centroid = kOrigin;
    *r = kIdentity;
    *rms = 0.0f;
    Mat3 running = kIdentity;

    int32_t n = count_pairs(pairs);
    if (n < 3)
        return fail_null(Far<FitWork>{0});

    Far<FitWork> work = host_new<FitWork>(n);
    FitWork* rec = far_array(work, uint32_t(n));
    if (!rec) {
        // The host records nothing when it has no room: say so here.
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, "LSFIT");
        if (!work.null())
            host_delete(work);
        return 0;
    }

    // Step 4: positions and weights in list order.
    float total = 0.0f;
    int32_t i = 0;
    for (const PairBlock* b = pairs; b && i < n; b = far_ptr(b->next)) {
        for (int k = 0; k < used_slots(b) && i < n; ++k, ++i) {
            const AtomPair& p = b->slot[k];
            const AtomRecord* ma = PC_FIND_ATOM(main_mol, p.main_atom);
            const AtomRecord* aa = ma ? PC_FIND_ATOM(aux_mol, p.aux_atom) : nullptr;
            if (!aa)
                return fail_with_work(work);
            rec[i].a = position_of(ma);
            rec[i].b = position_of(aa);
            rec[i].w = p.weight;
            total = float(double(total) + p.weight);
        }
    }

    // Steps 5 and 6: normalised weights, centroids, centred positions.
    Vec3 ca = kOrigin, cb = kOrigin;
    for (int32_t k = 0; k < n; ++k) {
        FitWork& w = rec[k];
        w.w = float(double(w.w) / total);
        ca.x = float(double(ca.x) + double(w.w) * w.a.x);
        ca.y = float(double(ca.y) + double(w.w) * w.a.y);
        ca.z = float(double(ca.z) + double(w.w) * w.a.z);
        cb.x = float(double(cb.x) + double(w.w) * w.b.x);
        cb.y = float(double(cb.y) + double(w.w) * w.b.y);
        cb.z = float(double(cb.z) + double(w.w) * w.b.z);
    }
    for (int32_t k = 0; k < n; ++k) {
        FitWork& w = rec[k];
        w.a = Vec3{float(double(w.a.x) - ca.x), float(double(w.a.y) - ca.y),
                   float(double(w.a.z) - ca.z)};
        w.b = Vec3{float(double(w.b.x) - cb.x), float(double(w.b.y) - cb.y),
                   float(double(w.b.z) - cb.z)};
    }

    // Steps 7 and 8: the first rotation, from two reference directions in each set.
    int32_t ri = 0, rj = 0;
    if (!choose_references(rec, n, &ri, &rj))
        return fail_null(work);
    Mat3 ra, rb;
    if (!UTL_GEOM_ALIGN(nullptr, &rec[ri].a, nullptr, &rec[rj].a, &ra) ||
        !UTL_GEOM_ALIGN(nullptr, &rec[ri].b, nullptr, &rec[rj].b, &rb))
        return fail_with_work(work);
    Mat3 rat = transpose(ra);
    Mat3 t;
    UTL_GEOM_MMULT(&rat, &rb, &t);

    // Step 9: the auxiliary set turned onto the main one, and its mean square deviation.
    float e = 0.0f;
    for (int32_t k = 0; k < n; ++k)
        UTL_GEOM_ROTATE(&kOrigin, &t, &rec[k].b);
    for (int32_t k = 0; k < n; ++k)
        e = float(double(e) + double(rec[k].w) * UTL_GEOM_DISTSQ(&rec[k].a, &rec[k].b));
    running = t;

    // Step 10: sweeps while they lower the deviation; the last one stays applied.
    float delta = -1.0f;
    for (int sweeps = 0; delta < 0.0f && sweeps < kSweepLimit; ++sweeps) {
        Mat3 step;
        float e2 = 0.0f;
        if (!LSFIT_SWEEP(int16_t(n), rec, &step, &e2))
            return fail_with_work(work);
        UTL_GEOM_MMULT(&step, &running, &t);
        running = t;
        delta = float(double(e2) - e);
        e = e2;
    }

    // Steps 11 and 12.
    if (host_delete(work) == 0) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrCantFree, "LSFIT");
        return 0;
    }
    *rms = float(std::sqrt(double(e)));
    *aux_centroid = cb;
    *r = running;
    *main_centroid = ca;
    return 1;
}
