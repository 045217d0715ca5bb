// The van der Waals term and its class sum over the pairs of vdw_pairs.
//
// The pairs (i, j), i < j, of one row i have consecutive pair indices, so the sum walks the
// set's bit words row by row and visits the members in the order of the double loop over
// i and j, without testing the pairs that are not members. Each pair is evaluated in single
// precision, every operation rounded to float in the order of the formula, so a pair gives
// the same bits whether it is computed alone (ff_vdw_energy) or inside the walk.
#include <cstring>
#include <vector>

#include "minim/energy.h"
#include "minim/ffview.h"
#include "platform/math/pmath.h"

namespace {

constexpr float kCloseContact = 0.16f;  // s = (d / R)^2 below which the tangent is used
constexpr float kTangentA = 771440.0f;
constexpr float kTangentB = 1780800.0f;
constexpr float kTinyDistSq = 1.0e-8f;  // smallest divisor of the direction

struct PairResult {
    float e;   // energy
    float tu[3];  // t * u, added to atom i and taken from atom j
};

// One pair: dx = x_i - x_j; r = R_i + R_j (a float), ef = epsilon (a float).
inline PairResult vdw_pair(float dx, float dy, float dz, float r, float ef)
{
    float d2 = (dx * dx + dy * dy) + dz * dz;
    float s = d2 / r;
    s = s / r;
    float e, t;
    if (s < kCloseContact) {
        // The tangent of the 6-12 curve at d = 0.4 R; its slope is the derivative of this
        // energy (times d), so the gradient matches the energy on both sides of the seam.
        float root = float(pmath::sqrt(s));
        e = ef * (kTangentA - kTangentB * root);
        t = -kTangentB * ef * root;
    } else {
        float q = 1.0f / s;
        q = q / s;
        q = q / s;
        float q2 = q * q;
        e = (q2 - 2.0f * q) * ef;
        t = (q - q2) * ef * 12.0f;
    }
    float div = d2 < kTinyDistSq ? kTinyDistSq : d2;
    return PairResult{e, {t * (dx / div), t * (dy / div), t * (dz / div)}};
}

int count_trailing(uint32_t w) { return __builtin_ctz(w); }

// The pairs of one row are evaluated together, eight lanes at a time: the same float
// operations as vdw_pair, lane by lane, for the 6-12 branch. IEEE arithmetic is exact per
// lane, so the results are the bits vdw_pair gives; a lane in close contact is done again
// by vdw_pair itself. A whole row at once lets the divisions of many pairs overlap.
constexpr int kLanes = 8;
constexpr int kMaxRow = 256;  // a pair set of int16 size holds at most 255 atoms
typedef float Lanes __attribute__((vector_size(4 * kLanes)));
typedef int32_t Mask __attribute__((vector_size(4 * kLanes)));

struct Row {
    alignas(64) float e[kMaxRow], tx[kMaxRow], ty[kMaxRow], tz[kMaxRow];
    alignas(64) float dx[kMaxRow], dy[kMaxRow], dz[kMaxRow];
    // The coordinates by axis; entry n is a dummy atom far away, the partner of idle lanes.
    alignas(64) float x[kMaxRow + 1], y[kMaxRow + 1], z[kMaxRow + 1];
};

// The members of the pair set, row by row, with each pair's R and epsilon. They depend only
// on the set, the atoms' types and the two parameter arrays, which stay the same through a
// minimisation; a copy of those inputs decides whether the list is still the right one.
struct PairList {
    std::vector<uint16_t> words;     // the set's words when the list was made
    std::vector<int16_t> types;      // atom_type then
    std::vector<float> radius, eps;  // vdw_radius and vdw_eps then
    std::vector<int32_t> row_start;  // members of row i: row_start[i] .. row_start[i + 1] - 1
    std::vector<int32_t> j;          // partner of each member, padded per row to whole lanes
    std::vector<float> r, ep;        // R = R_i + R_j and epsilon of each member
};

template <class T>
bool same(const std::vector<T>& a, const T* b, size_t n)
{
    return a.size() == n && memcmp(a.data(), b, n * sizeof(T)) == 0;
}

const PairList& pair_list(const FfView& v)
{
    static PairList list;
    const int n = v.n, t = v.types;
    const size_t words = size_t((n * (n + 1) / 2 - 1) / 16 + 1);
    const size_t type_pairs = size_t(t * (t + 1) / 2);
    if (same(list.words, v.pair_words, words) && same(list.types, v.atom_type, size_t(n)) &&
        same(list.radius, v.vdw_radius, size_t(t)) && same(list.eps, v.vdw_eps, type_pairs))
        return list;
    list.words.assign(v.pair_words, v.pair_words + words);
    list.types.assign(v.atom_type, v.atom_type + n);
    list.radius.assign(v.vdw_radius, v.vdw_radius + t);
    list.eps.assign(v.vdw_eps, v.vdw_eps + type_pairs);
    list.row_start.assign(1, 0);
    list.j.clear();
    list.r.clear();
    list.ep.clear();
    for (int i = 0; i < n; i++) {
        int ti = v.atom_type[i];
        const int32_t base = ff_pair_index(i, 0, n);  // pair (i, j) has index base + j
        const int32_t first = base + i + 1, last = base + n - 1;
        size_t begin = list.j.size();
        for (int32_t word = first / 16; i + 1 < n && word <= last / 16; word++) {
            uint32_t bits = v.pair_words[word];
            if (word == first / 16)
                bits &= ~0u << (first % 16);
            if (word == last / 16)
                bits &= (2u << (last % 16)) - 1u;
            while (bits) {
                int j = int(word * 16 + count_trailing(bits) - base);
                bits &= bits - 1u;
                int tj = v.atom_type[j];
                list.j.push_back(j);
                list.r.push_back(float(double(v.vdw_radius[ti]) + double(v.vdw_radius[tj])));
                list.ep.push_back(v.vdw_eps[ti < tj ? ff_pair_index(ti, tj, t)
                                                    : ff_pair_index(tj, ti, t)]);
            }
        }
        // Idle lanes: the dummy atom n, far away, with no well depth.
        size_t members = list.j.size() - begin;
        while ((list.j.size() - begin) % kLanes) {
            list.j.push_back(n);
            list.r.push_back(1.0f);
            list.ep.push_back(0.0f);
        }
        list.row_start.push_back(int32_t(begin + members));
        list.row_start.push_back(int32_t(list.j.size()));
    }
    return list;
}

// Evaluates the count pairs of row i (count a whole number of lanes); 1 when some pair
// is in close contact.
__attribute__((target_clones("avx512f", "avx2", "default")))
int vdw_lanes(Row* w, int i, const int32_t* js, const float* rs, const float* eps, int count)
{
    const float xi = w->x[i], yi = w->y[i], zi = w->z[i];
    for (int l = 0; l < count; l++) {
        int32_t j = js[l];
        w->dx[l] = xi - w->x[j];
        w->dy[l] = yi - w->y[j];
        w->dz[l] = zi - w->z[j];
    }
    Mask close = {};
    for (int k = 0; k < count; k += kLanes) {
        // Loads and stores through memcpy, inside the function, so every clone keeps them
        // in its own registers.
        Lanes dx, dy, dz, r, ef;
        memcpy(&dx, w->dx + k, sizeof dx);
        memcpy(&dy, w->dy + k, sizeof dy);
        memcpy(&dz, w->dz + k, sizeof dz);
        memcpy(&r, rs + k, sizeof r);
        memcpy(&ef, eps + k, sizeof ef);
        Lanes d2 = (dx * dx + dy * dy) + dz * dz;
        Lanes s = d2 / r;
        s = s / r;
        close |= s < kCloseContact;
        Lanes q = 1.0f / s;
        q = q / s;
        q = q / s;
        Lanes q2 = q * q;
        Lanes e = (q2 - 2.0f * q) * ef;
        Lanes t = (q - q2) * ef * 12.0f;
        Lanes div = d2 < kTinyDistSq ? kTinyDistSq : d2;
        Lanes tx = t * (dx / div), ty = t * (dy / div), tz = t * (dz / div);
        memcpy(w->e + k, &e, sizeof e);
        memcpy(w->tx + k, &tx, sizeof tx);
        memcpy(w->ty + k, &ty, sizeof ty);
        memcpy(w->tz + k, &tz, sizeof tz);
    }
    int any = 0;
    for (int l = 0; l < kLanes; l++)
        any |= close[l];
    return any != 0;
}

}  // namespace

double ff_vdw_energy(const float* x, float* g, int16_t i, int16_t j, double ri, double rj,
                     double eps)
{
    float dx = x[3 * i] - x[3 * j], dy = x[3 * i + 1] - x[3 * j + 1], dz = x[3 * i + 2] - x[3 * j + 2];
    PairResult p = vdw_pair(dx, dy, dz, float(ri + rj), float(eps));
    for (int k = 0; k < 3; k++) {
        g[3 * i + k] = g[3 * i + k] + p.tu[k];
        g[3 * j + k] = g[3 * j + k] - p.tu[k];
    }
    return p.e;
}

float ff_vdw_sum(const float* x, float* g, const FfView& v)
{
    float sum = 0.0f;
    const int n = v.n;
    if (!v.pair_words || n > kMaxRow - 1)
        return sum;
    const PairList& list = pair_list(v);
    static Row w;
    for (int a = 0; a < n; a++) {
        w.x[a] = x[3 * a];
        w.y[a] = x[3 * a + 1];
        w.z[a] = x[3 * a + 2];
    }
    w.x[n] = w.y[n] = w.z[n] = 1.0e6f;
    for (int i = 0; i + 1 < n; i++) {
        const int32_t begin = list.row_start[2 * i], m = list.row_start[2 * i + 1] - begin;
        const int32_t padded = list.row_start[2 * i + 2] - begin;
        if (m == 0)
            continue;
        const int32_t* js = list.j.data() + begin;
        const float* rs = list.r.data() + begin;
        const float* eps = list.ep.data() + begin;
        if (vdw_lanes(&w, i, js, rs, eps, padded))
            for (int l = 0; l < m; l++) {
                PairResult p = vdw_pair(w.dx[l], w.dy[l], w.dz[l], rs[l], eps[l]);
                w.e[l] = p.e;
                w.tx[l] = p.tu[0];
                w.ty[l] = p.tu[1];
                w.tz[l] = p.tu[2];
            }
        // The sums in the order of the pairs: the class sum and atom i's gradient in
        // registers; each partner j appears once in a row.
        float gx = g[3 * i], gy = g[3 * i + 1], gz = g[3 * i + 2];
        for (int l = 0; l < m; l++) {
            float* gj = g + 3 * js[l];
            float tx = w.tx[l], ty = w.ty[l], tz = w.tz[l];
            sum = sum + w.e[l];
            gx = gx + tx;
            gy = gy + ty;
            gz = gz + tz;
            gj[0] = gj[0] - tx;
            gj[1] = gj[1] - ty;
            gj[2] = gj[2] - tz;
        }
        g[3 * i] = gx;
        g[3 * i + 1] = gy;
        g[3 * i + 2] = gz;
    }
    return sum;
}

float ff_vdw_class(const float* x, float* g, const ForceFieldData* s)
{
    FfView v;
    if (!ff_view(s, &v))
        return 0.0f;
    return ff_vdw_sum(x, g, v);
}
