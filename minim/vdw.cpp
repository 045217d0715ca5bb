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

// The pairs of one row i are evaluated for every j = i+1 .. n-1 whether a member or not,
// a vector of lanes at a time: IEEE arithmetic is exact per lane, so a member's results are
// the bits vdw_pair gives. The lanes of non-members are masked out. The coordinates come by
// axis from consecutive atoms.
constexpr int kLanes = 16;
constexpr int kMaxRow = 256;  // a pair set of int16 size holds at most 255 atoms
constexpr int kRowFloats = kMaxRow + kLanes;
typedef float Lanes __attribute__((vector_size(4 * kLanes)));
typedef int32_t Mask __attribute__((vector_size(4 * kLanes)));

struct Row {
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

// Atom gradients by axis while the pairs are summed.
struct Grad {
    alignas(64) float x[kRowFloats + 1], y[kRowFloats + 1], z[kRowFloats + 1];
};

// One block's energies and atom i's gradient, lane by lane into the sums.
struct Block {
    alignas(64) float e[kLanes], x[kLanes], y[kLanes], z[kLanes];
};
inline void add_block(const Block& b, int lanes, float* sum, float* gx, float* gy, float* gz)
{
    float s = *sum, x = *gx, y = *gy, z = *gz;
    for (int l = 0; l < lanes; l++) {
        s = s + b.e[l];
        x = x + b.x[l];
        y = y + b.y[l];
        z = z + b.z[l];
    }
    *sum = s;
    *gx = x;
    *gy = y;
    *gz = z;
}

// The whole walk, row by row and a vector of lanes at a time. Each block of lanes is
// evaluated (the same float operations as vdw_pair, lane by lane, for the 6-12 branch; a
// member in close contact is done again by vdw_pair itself), then its partners' gradients
// take t * u, all lanes at once (a non-member's lanes subtract +0, which changes no value),
// and the block's energies and atom i's gradient join the sums in pair order, one lane
// after another (a non-member's lanes add -0, which changes no value either). The sums are
// chains of dependent additions; the next block's divisions go on beside them.
__attribute__((target_clones("avx512f", "avx2", "default")))
float vdw_walk(const Row* w, Grad* gr, const PairList& list, int n)
{
    float sum = 0.0f;
    const float* r_all = list.r.data();
    const float* ep_all = list.ep.data();
    const int32_t* member_all = list.member.data();
    for (int i = 0; i + 1 < n; i++) {
        if (list.member_start[i] == list.member_start[i + 1])
            continue;
        const int32_t dense = list.dense_start[i];
        const int count = list.dense_start[i + 1] - dense, len = n - 1 - i;
        const float* rs = r_all + dense;
        const float* eps = ep_all + dense;
        const int32_t* member = member_all + dense;
        Lanes xi, yi, zi;
        for (int l = 0; l < kLanes; l++) {
            xi[l] = w->x[i];
            yi[l] = w->y[i];
            zi[l] = w->z[i];
        }
        float gx = gr->x[i], gy = gr->y[i], gz = gr->z[i];
        Block buf[2];
        for (int k = 0; k < count; k += kLanes) {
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
            Lanes q = 1.0f / s;
            q = q / s;
            q = q / s;
            Lanes q2 = q * q;
            Lanes e = (q2 - 2.0f * q) * ef;
            Lanes t = (q - q2) * ef * 12.0f;
            Lanes div = d2 < kTinyDistSq ? kTinyDistSq : d2;
            Lanes tx = t * (dx / div), ty = t * (dy / div), tz = t * (dz / div);
            // A member in close contact (rare) is done again by vdw_pair itself.
            Mask close = (s < kCloseContact) & in;
            uint64_t words[kLanes / 2];
            memcpy(words, &close, sizeof close);
            uint64_t any = 0;
            for (uint64_t word : words)
                any |= word;
            if (any)
                for (int l = 0; l < kLanes; l++)
                    if (close[l]) {
                        PairResult p = vdw_pair(dx[l], dy[l], dz[l], r[l], ef[l]);
                        e[l] = p.e;
                        tx[l] = p.tu[0];
                        ty[l] = p.tu[1];
                        tz[l] = p.tu[2];
                    }
            const Lanes plus0 = {}, minus0 = -plus0;
            Lanes sx = in ? tx : plus0, sy = in ? ty : plus0, sz = in ? tz : plus0;
            Lanes gxj, gyj, gzj;
            memcpy(&gxj, gr->x + i + 1 + k, sizeof gxj);
            memcpy(&gyj, gr->y + i + 1 + k, sizeof gyj);
            memcpy(&gzj, gr->z + i + 1 + k, sizeof gzj);
            gxj = gxj - sx;
            gyj = gyj - sy;
            gzj = gzj - sz;
            memcpy(gr->x + i + 1 + k, &gxj, sizeof gxj);
            memcpy(gr->y + i + 1 + k, &gyj, sizeof gyj);
            memcpy(gr->z + i + 1 + k, &gzj, sizeof gzj);
            Lanes ae = in ? e : minus0, ax = in ? tx : minus0, ay = in ? ty : minus0,
                  az = in ? tz : minus0;
            Block& b = buf[(k / kLanes) & 1];
            memcpy(b.e, &ae, sizeof ae);
            memcpy(b.x, &ax, sizeof ax);
            memcpy(b.y, &ay, sizeof ay);
            memcpy(b.z, &az, sizeof az);
            __asm__("" ::: "memory");  // the sums read the lanes from memory, not by shuffles
            // The previous block joins the sums while this one's divisions go on.
            if (k > 0)
                add_block(buf[(k / kLanes - 1) & 1], kLanes, &sum, &gx, &gy, &gz);
        }
        const int last = (count - 1) / kLanes;
        add_block(buf[last & 1], len - last * kLanes, &sum, &gx, &gy, &gz);
        gr->x[i] = gx;
        gr->y[i] = gy;
        gr->z[i] = gz;
    }
    return sum;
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
    const int n = v.n;
    if (!v.pair_words || n > kMaxRow - 1)
        return 0.0f;
    const PairList& list = pair_list(v);
    static Row w;
    static Grad gr;
    for (int a = 0; a < kRowFloats + 1; a++) {
        bool atom = a < n;
        w.x[a] = atom ? x[3 * a] : 1.0e6f * float(a + 1);
        w.y[a] = atom ? x[3 * a + 1] : 0.0f;
        w.z[a] = atom ? x[3 * a + 2] : 0.0f;
        gr.x[a] = atom ? g[3 * a] : 0.0f;
        gr.y[a] = atom ? g[3 * a + 1] : 0.0f;
        gr.z[a] = atom ? g[3 * a + 2] : 0.0f;
    }
    float sum = vdw_walk(&w, &gr, list, n);
    for (int a = 0; a < n; a++) {
        g[3 * a] = gr.x[a];
        g[3 * a + 1] = gr.y[a];
        g[3 * a + 2] = gr.z[a];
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
