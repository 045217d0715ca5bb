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

// The whole walk, row by row and a vector of lanes at a time. Each block of lanes is
// evaluated (the same float operations as vdw_pair, lane by lane, for the 6-12 branch; a
// member in close contact is done again by vdw_pair itself), then its partners' gradients
// take t * u, all lanes at once (a non-member's lanes subtract +0, which changes no value),
// and the block's energies and atom i's gradient join sixteen partial sums, one for each
// lane (a non-member's lanes add -0, which changes no value either): the pair at place
// j - i - 1 of its row joins partial sum (j - i - 1) mod 16. The row's partial sums of
// atom i's gradient are combined (ffterm::combine_lanes) and added to it at the end of the
// row, the energy's at the end of the walk.
PC_LANES_TARGET
float vdw_walk(FfWork* w, const FfPairList& list, int n)
{
    const Lanes minus0 = -Lanes{};
    Lanes esum = minus0;
    const float* r_all = list.r.data();
    const float* ep_all = list.ep.data();
    const int32_t* member_all = list.member.data();
    const float *wx = w->x.data(), *wy = w->y.data(), *wz = w->z.data();
    float *gx_all = w->gx.data(), *gy_all = w->gy.data(), *gz_all = w->gz.data();
    for (int i = 0; i + 1 < n; i++) {
        if (list.member_start[i] == list.member_start[i + 1])
            continue;
        const int32_t dense = list.dense_start[i];
        const int count = list.dense_start[i + 1] - dense;
        const float* rs = r_all + dense;
        const float* eps = ep_all + dense;
        const int32_t* member = member_all + dense;
        Lanes xi, yi, zi;
        for (int l = 0; l < kLanes; l++) {
            xi[l] = wx[i];
            yi[l] = wy[i];
            zi[l] = wz[i];
        }
        Lanes pgx = minus0, pgy = minus0, pgz = minus0;
        for (int k = 0; k < count; k += kLanes) {
            Lanes xj, yj, zj, r, ef;
            LaneMask in;
            memcpy(&xj, wx + i + 1 + k, sizeof xj);
            memcpy(&yj, wy + i + 1 + k, sizeof yj);
            memcpy(&zj, wz + i + 1 + k, sizeof zj);
            memcpy(&r, rs + k, sizeof r);
            memcpy(&ef, eps + k, sizeof ef);
            memcpy(&in, member + k, sizeof in);
            Lanes dx = xi - xj, dy = yi - yj, dz = zi - zj;
            Lanes d2 = (dx * dx + dy * dy) + dz * dz;
            Lanes s = d2 / r;
            s = s / r;
            Lanes q = 1.0f / (s * s * s);
            Lanes q2 = q * q;
            Lanes e = (q2 - 2.0f * q) * ef;
            Lanes t = (q - q2) * ef * 12.0f;
            Lanes div = d2 < ffterm::kTinyDistSq ? ffterm::kTinyDistSq : d2;
            Lanes per = 1.0f / div;
            Lanes tx = t * (dx * per), ty = t * (dy * per), tz = t * (dz * per);
            // A member in close contact (rare) is done again by vdw_pair itself.
            LaneMask close = (s < ffterm::kCloseContact) & in;
            uint64_t words[kLanes / 2];
            memcpy(words, &close, sizeof close);
            uint64_t any = 0;
            for (uint64_t word : words)
                any |= word;
            if (any)
                for (int l = 0; l < kLanes; l++)
                    if (close[l]) {
                        ffterm::PairResult p = ffterm::vdw_pair(dx[l], dy[l], dz[l], r[l], ef[l]);
                        e[l] = p.e;
                        tx[l] = p.tu[0];
                        ty[l] = p.tu[1];
                        tz[l] = p.tu[2];
                    }
            const Lanes plus0 = {};
            Lanes sx = in ? tx : plus0, sy = in ? ty : plus0, sz = in ? tz : plus0;
            Lanes gxj, gyj, gzj;
            memcpy(&gxj, gx_all + i + 1 + k, sizeof gxj);
            memcpy(&gyj, gy_all + i + 1 + k, sizeof gyj);
            memcpy(&gzj, gz_all + i + 1 + k, sizeof gzj);
            gxj = gxj - sx;
            gyj = gyj - sy;
            gzj = gzj - sz;
            memcpy(gx_all + i + 1 + k, &gxj, sizeof gxj);
            memcpy(gy_all + i + 1 + k, &gyj, sizeof gyj);
            memcpy(gz_all + i + 1 + k, &gzj, sizeof gzj);
            Lanes ae = in ? e : minus0, ax = in ? tx : minus0, ay = in ? ty : minus0,
                  az = in ? tz : minus0;
            esum = esum + ae;
            pgx = pgx + ax;
            pgy = pgy + ay;
            pgz = pgz + az;
        }
        gx_all[i] = gx_all[i] + combine(pgx);
        gy_all[i] = gy_all[i] + combine(pgy);
        gz_all[i] = gz_all[i] + combine(pgz);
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
