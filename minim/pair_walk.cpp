// The van der Waals class sum: the walk over the pairs of vdw_pairs, in the order of the
// double loop over i < j, and the pair list it walks.
//
// The pairs (i, j), i < j, of one row i have consecutive pair indices, so the list is made
// by walking the set's bit words row by row, without testing the pairs that are not
// members; it is kept in the caller's FfWork while the set stays the same. Each row is
// evaluated for every j = i+1 .. n-1, member or not, a vector of lanes at a time: IEEE
// arithmetic is exact per lane, so a member's results are the bits ffterm::vdw_pair
// gives, and the lanes of non-members are masked out. The coordinates come by axis from
// consecutive atoms.
#include "minim/pair_walk.h"

#include <cstring>

#include "minim/lanes.h"
#include "minim/terms.h"
#include "pclib/ff/ff.h"
#include "pclib/util/util.h"

namespace {

constexpr int kMaxRow = 256;  // a pair set of int16 size holds at most 255 atoms

template <class T>
bool same(const std::vector<T>& a, const T* b, size_t n)
{
    return a.size() == n && memcmp(a.data(), b, n * sizeof(T)) == 0;
}

// The work's pair list for the view, made again when its inputs changed.
const FfPairList& pair_list(FfPairList& list, const FfView& v)
{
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
                int j = int(word * 16 + __builtin_ctz(bits) - base), k = j - i - 1;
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

// ffterm::combine_lanes in vector registers: the same additions, lane l with lane l + 8,
// then l + 4, l + 2 and l + 1 (what the other lanes hold meanwhile is not used).
// The vector is passed by reference: by value, its registers would depend on the variant.
inline float combine(const Lanes& partial)
{
    Lanes v = partial;
    static_assert(kLanes == ffterm::kPartialSums);
    v = v + __builtin_shufflevector(v, v, 8, 9, 10, 11, 12, 13, 14, 15, 8, 9, 10, 11, 12, 13, 14, 15);
    v = v + __builtin_shufflevector(v, v, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7);
    v = v + __builtin_shufflevector(v, v, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3, 2, 3);
    v = v + __builtin_shufflevector(v, v, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1);
    return v[0];
}

// The float lanes of one block of W pairs (W = 16, 8 or 4).
template <int W>
struct BlockOf;
template <>
struct BlockOf<16> {
    typedef float V __attribute__((vector_size(64)));
    typedef int32_t M __attribute__((vector_size(64)));
};
template <>
struct BlockOf<8> {
    typedef float V __attribute__((vector_size(32)));
    typedef int32_t M __attribute__((vector_size(32)));
};
template <>
struct BlockOf<4> {
    typedef float V __attribute__((vector_size(16)));
    typedef int32_t M __attribute__((vector_size(16)));
};
template <int W>
using Block = typename BlockOf<W>::V;
template <int W>
using BlockMask = typename BlockOf<W>::M;

// v gains b lane by lane, b's W lanes widened to kLanes with -0 past W (which, added,
// changes no value). The vectors are passed by reference: by value, their registers would
// depend on the variant.
__attribute__((always_inline)) inline void add_to(Lanes& v, const Block<16>& b) { v = v + b; }
__attribute__((always_inline)) inline void add_to(Lanes& v, const Block<8>& b)
{
    const Block<8> m0 = -Block<8>{};
    v = v + __builtin_shufflevector(b, m0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
__attribute__((always_inline)) inline void add_to(Lanes& v, const Block<4>& b)
{
    const Block<4> m0 = -Block<4>{};
    v = v + __builtin_shufflevector(b, m0, 0, 1, 2, 3, 4, 5, 6, 7, 4, 5, 6, 7, 4, 5, 6, 7);
}

// What the walk reads and writes, as plain pointers.
struct Walk {
    const float *r, *ep;
    const int32_t* member;
    const float *x, *y, *z;
    float *gx, *gy, *gz;
};

// One block of W pairs of row i, at place k of the row (a multiple of kLanes): evaluated
// with the same float operations as vdw_pair, lane by lane, for the 6-12 branch (a member
// in close contact is done again by vdw_pair itself); its partners' gradients take t u,
// all lanes at once (a non-member's lanes subtract +0, which changes no value), and its
// energies and atom i's gradient join the first W of the sixteen partial sums (a
// non-member's lanes add -0, which changes no value either). A block narrower than
// kLanes is the row's last: its places k + W .. k + 15 hold no member, whose lanes would
// change no partial sum, so they are left out (the same bits, fewer divisions).
template <int W>
__attribute__((always_inline)) inline void pair_block(const Walk& w, int i, int32_t dense, int k,
                                                      Lanes& esum, Lanes& pgx, Lanes& pgy,
                                                      Lanes& pgz)
{
    typedef Block<W> V;
    typedef BlockMask<W> M;
    const V xi = w.x[i] - V{}, yi = w.y[i] - V{}, zi = w.z[i] - V{};
    V xj, yj, zj, r, ef;
    M in;
    memcpy(&xj, w.x + i + 1 + k, sizeof xj);
    memcpy(&yj, w.y + i + 1 + k, sizeof yj);
    memcpy(&zj, w.z + i + 1 + k, sizeof zj);
    memcpy(&r, w.r + dense + k, sizeof r);
    memcpy(&ef, w.ep + dense + k, sizeof ef);
    memcpy(&in, w.member + dense + k, sizeof in);
    V dx = xi - xj, dy = yi - yj, dz = zi - zj;
    V d2 = (dx * dx + dy * dy) + dz * dz;
    V s = d2 / r;
    s = s / r;
    V q = 1.0f / (s * s * s);
    V q2 = q * q;
    V e = (q2 - 2.0f * q) * ef;
    V t = (q - q2) * ef * 12.0f;
    V div = d2 < ffterm::kTinyDistSq ? ffterm::kTinyDistSq : d2;
    V per = 1.0f / div;
    V tx = t * (dx * per), ty = t * (dy * per), tz = t * (dz * per);
    // A member in close contact (rare) is done again by vdw_pair itself.
    M close = (s < ffterm::kCloseContact) & in;
    uint64_t words[W / 2];
    memcpy(words, &close, sizeof close);
    uint64_t any = 0;
    for (uint64_t word : words)
        any |= word;
    if (any)
        for (int l = 0; l < W; l++)
            if (close[l]) {
                ffterm::PairResult p = ffterm::vdw_pair(dx[l], dy[l], dz[l], r[l], ef[l]);
                e[l] = p.e;
                tx[l] = p.tu[0];
                ty[l] = p.tu[1];
                tz[l] = p.tu[2];
            }
    const V plus0 = {}, minus0 = -plus0;
    V sx = in ? tx : plus0, sy = in ? ty : plus0, sz = in ? tz : plus0;
    V gxj, gyj, gzj;
    memcpy(&gxj, w.gx + i + 1 + k, sizeof gxj);
    memcpy(&gyj, w.gy + i + 1 + k, sizeof gyj);
    memcpy(&gzj, w.gz + i + 1 + k, sizeof gzj);
    gxj = gxj - sx;
    gyj = gyj - sy;
    gzj = gzj - sz;
    memcpy(w.gx + i + 1 + k, &gxj, sizeof gxj);
    memcpy(w.gy + i + 1 + k, &gyj, sizeof gyj);
    memcpy(w.gz + i + 1 + k, &gzj, sizeof gzj);
    V ae = in ? e : minus0, ax = in ? tx : minus0, ay = in ? ty : minus0, az = in ? tz : minus0;
    add_to(esum, ae);
    add_to(pgx, ax);
    add_to(pgy, ay);
    add_to(pgz, az);
}

// The whole walk, row by row and a block of pairs at a time: whole vectors of lanes, and
// the row's last pairs in a block of 8 or 4 lanes where they fit. The pair at place
// j - i - 1 of its row joins partial sum (j - i - 1) mod 16. The row's partial sums of
// atom i's gradient are combined (ffterm::combine_lanes) and added to it at the end of the
// row, the energy's at the end of the walk.
PC_LANES_TARGET
float vdw_walk(FfWork* w, const FfPairList& list, int n)
{
    const Lanes minus0 = -Lanes{};
    Lanes esum = minus0;
    const Walk wk = {list.r.data(), list.ep.data(), list.member.data(), w->x.data(), w->y.data(),
                     w->z.data(), w->gx.data(), w->gy.data(), w->gz.data()};
    for (int i = 0; i + 1 < n; i++) {
        if (list.member_start[i] == list.member_start[i + 1])
            continue;
        const int32_t dense = list.dense_start[i];
        // The row's places past its last member hold no member: they are left out.
        const int len = list.place[size_t(list.member_start[i + 1] - 1)] + 1;
        Lanes pgx = minus0, pgy = minus0, pgz = minus0;
        int k = 0;
        for (; k + kLanes <= len; k += kLanes)
            pair_block<kLanes>(wk, i, dense, k, esum, pgx, pgy, pgz);
        const int rest = len - k;
        if (rest > 8)
            pair_block<kLanes>(wk, i, dense, k, esum, pgx, pgy, pgz);
        else if (rest > 4)
            pair_block<8>(wk, i, dense, k, esum, pgx, pgy, pgz);
        else if (rest > 0)
            pair_block<4>(wk, i, dense, k, esum, pgx, pgy, pgz);
        wk.gx[i] = wk.gx[i] + combine(pgx);
        wk.gy[i] = wk.gy[i] + combine(pgy);
        wk.gz[i] = wk.gz[i] + combine(pgz);
    }
    return 0.0f + combine(esum);
}

}  // namespace

float ff_vdw_sum(FfWork* work, const float* x, float* g, const FfView& v)
{
    const int n = v.n;
    if (!v.pair_words || n > kMaxRow - 1)
        return 0.0f;
    const FfPairList& list = pair_list(work->pairs, v);
    // Atoms 0 .. n-1, then dummies far apart to the end of the last row's last vector.
    const size_t len = size_t(n + kLanes);
    for (std::vector<float>* axis : {&work->x, &work->y, &work->z, &work->gx, &work->gy, &work->gz})
        axis->resize(len);
    for (size_t a = 0; a < len; a++) {
        bool atom = a < size_t(n);
        work->x[a] = atom ? x[3 * a] : 1.0e6f * float(a + 1);
        work->y[a] = atom ? x[3 * a + 1] : 0.0f;
        work->z[a] = atom ? x[3 * a + 2] : 0.0f;
        work->gx[a] = atom ? g[3 * a] : 0.0f;
        work->gy[a] = atom ? g[3 * a + 1] : 0.0f;
        work->gz[a] = atom ? g[3 * a + 2] : 0.0f;
    }
    float sum = vdw_walk(work, list, n);
    for (int a = 0; a < n; a++) {
        g[3 * a] = work->gx[a];
        g[3 * a + 1] = work->gy[a];
        g[3 * a + 2] = work->gz[a];
    }
    return sum;
}
