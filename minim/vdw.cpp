// The van der Waals term and its class sum over the pairs of vdw_pairs.
//
// The pairs (i, j), i < j, of one row i have consecutive pair indices, so the members are
// found by walking the set's bit words row by row, in the order of the double loop over i
// and j, without testing the pairs that are not members; the list is kept while the set
// stays the same. Each pair is evaluated in single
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

// The pairs of one row i are evaluated together, for every j = i+1 .. n-1 whether a
// member or not, a vector of lanes at a time: the same float operations as vdw_pair, lane
// by lane, for the 6-12 branch. IEEE arithmetic is exact per lane, so a member's results
// are the bits vdw_pair gives; a member in close contact is done again by vdw_pair itself.
// The lanes of non-members (epsilon 0) are never read. The coordinates come by axis from
// consecutive atoms, and a whole row at once lets the divisions of many pairs overlap.
constexpr int kLanes = 16;
constexpr int kMaxRow = 256;  // a pair set of int16 size holds at most 255 atoms
constexpr int kRowFloats = kMaxRow + kLanes;
typedef float Lanes __attribute__((vector_size(4 * kLanes)));
typedef int32_t Mask __attribute__((vector_size(4 * kLanes)));

struct Row {
    alignas(64) float e[kRowFloats], tx[kRowFloats], ty[kRowFloats], tz[kRowFloats];
    // The coordinates by axis; atoms n and beyond are dummies far away.
    alignas(64) float x[kRowFloats + 1], y[kRowFloats + 1], z[kRowFloats + 1];
};

// What the row walk needs of the pair set, made once for a set and kept while the set, the
// atoms' types and the two parameter arrays stay the same (as through a minimisation); a
// copy of those inputs decides whether it is still the right one. Row i covers j = i+1 ..
// n-1, padded to whole lanes: R = R_i + R_j and epsilon of each pair (epsilon 0 and a
// member flag of 0 for a pair that is not in the set), and the members' places in order.
struct PairList {
    std::vector<uint16_t> words;
    std::vector<int16_t> types;
    std::vector<float> radius, eps;
    std::vector<int32_t> dense_start;   // row i's pairs at dense_start[i] ..
    std::vector<float> r, ep;           // dense, per pair of the row
    std::vector<int32_t> member;        // dense: -1 member, 0 not
    std::vector<int32_t> member_start;  // row i's members at member_start[i] .. [i + 1] - 1
    std::vector<int16_t> place;         // each member's place in its row (j - i - 1)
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
    list.dense_start.clear();
    list.r.clear();
    list.ep.clear();
    list.member.clear();
    list.member_start.assign(1, 0);
    list.place.clear();
    for (int i = 0; i < n; i++) {
        int ti = v.atom_type[i];
        const int32_t base = ff_pair_index(i, 0, n);  // pair (i, j) has index base + j
        list.dense_start.push_back(int32_t(list.r.size()));
        int len = n - 1 - i, padded = (len + kLanes - 1) / kLanes * kLanes;
        const size_t dense = list.r.size();
        list.r.resize(dense + size_t(padded), 1.0f);
        list.ep.resize(dense + size_t(padded), 0.0f);
        list.member.resize(dense + size_t(padded), 0);
        // The members of the row from the set's words, in order of j.
        const int32_t first = base + i + 1, last = base + n - 1;
        for (int32_t word = first / 16; len > 0 && word <= last / 16; word++) {
            uint32_t bits = v.pair_words[word];
            if (word == first / 16)
                bits &= ~0u << (first % 16);
            if (word == last / 16)
                bits &= (2u << (last % 16)) - 1u;
            while (bits) {
                int j = int(word * 16 + count_trailing(bits) - base), k = j - i - 1;
                bits &= bits - 1u;
                int tj = v.atom_type[j];
                list.r[dense + size_t(k)] = float(double(v.vdw_radius[ti]) + double(v.vdw_radius[tj]));
                list.ep[dense + size_t(k)] =
                    v.vdw_eps[ti < tj ? ff_pair_index(ti, tj, t) : ff_pair_index(tj, ti, t)];
                list.member[dense + size_t(k)] = -1;
                list.place.push_back(int16_t(k));
            }
        }
        list.member_start.push_back(int32_t(list.place.size()));
    }
    return list;
}

// Evaluates the `count` pairs (a whole number of lanes) of row i; 1 when some member is in
// close contact.
__attribute__((target_clones("avx512f", "avx2", "default")))
int vdw_lanes(Row* w, int i, const float* rs, const float* eps, const int32_t* member, int count)
{
    Lanes xi, yi, zi;
    for (int l = 0; l < kLanes; l++) {
        xi[l] = w->x[i];
        yi[l] = w->y[i];
        zi[l] = w->z[i];
    }
    Mask close = {};
    for (int k = 0; k < count; k += kLanes) {
        // Loads and stores through memcpy, inside the function, so every clone keeps them
        // in its own registers.
        Lanes xj, yj, zj, r, ef;
        Mask in;
        memcpy(&xj, w->x + i + 1 + k, sizeof xj);
        memcpy(&yj, w->y + i + 1 + k, sizeof yj);
        memcpy(&zj, w->z + i + 1 + k, sizeof zj);
        memcpy(&r, rs + k, sizeof r);
        memcpy(&ef, eps + k, sizeof ef);
        memcpy(&in, member + k, sizeof in);
        Lanes dx = xi - xj, dy = yi - yj, dz = zi - zj;
        Lanes d2 = (dx * dx + dy * dy) + dz * dz;
        Lanes s = d2 / r;
        s = s / r;
        close |= (s < kCloseContact) & in;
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
    for (int a = 0; a < kRowFloats + 1; a++) {
        bool atom = a < n;
        w.x[a] = atom ? x[3 * a] : 1.0e6f * float(a + 1);
        w.y[a] = atom ? x[3 * a + 1] : 0.0f;
        w.z[a] = atom ? x[3 * a + 2] : 0.0f;
    }
    for (int i = 0; i + 1 < n; i++) {
        const int32_t first = list.member_start[i], last = list.member_start[i + 1];
        if (first == last)
            continue;
        const int32_t dense = list.dense_start[i];
        const int count = list.dense_start[i + 1] - dense;
        const float* rs = list.r.data() + dense;
        const float* eps = list.ep.data() + dense;
        const int16_t* place = list.place.data();
        if (vdw_lanes(&w, i, rs, eps, list.member.data() + dense, count))
            for (int32_t m = first; m < last; m++) {
                int k = place[m], j = i + 1 + k;
                PairResult p = vdw_pair(w.x[i] - w.x[j], w.y[i] - w.y[j], w.z[i] - w.z[j], rs[k], eps[k]);
                w.e[k] = p.e;
                w.tx[k] = p.tu[0];
                w.ty[k] = p.tu[1];
                w.tz[k] = p.tu[2];
            }
        // The sums in the order of the pairs: the class sum and atom i's gradient in
        // registers; each partner j appears once in a row.
        float gx = g[3 * i], gy = g[3 * i + 1], gz = g[3 * i + 2];
        for (int32_t m = first; m < last; m++) {
            int k = place[m];
            float* gj = g + 3 * (i + 1 + k);
            float tx = w.tx[k], ty = w.ty[k], tz = w.tz[k];
            sum = sum + w.e[k];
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
