// Reading a scene from the host's records: the picture chain under the host root, each
// picture's vertex blocks, line-end blocks and label chain, its placement, and the name
// of the molecule that shows it.
//
// Every far address goes through the host's bounds-checked resolve, and every chain walk
// has a limit, so a damaged record ends its walk with a line in `problems` instead of a
// wild read. Line ends are paired as the display sends them: a first end (40h) and then
// the second end (80h) of the same bond.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/host/host.h"
#include "platform/host/internal.h"
#include "platform/host/layout.h"
#include "platform/view/view.h"

namespace view {

namespace {

constexpr int kWalkLimit = 1 << 20;         // pictures, blocks or labels in one chain
constexpr int32_t kMaxVertices = 1 << 20;   // more than any molecule of 32767 atoms
constexpr int kFirstEnd = 0x40, kSecondEnd = 0x80;
constexpr float kVertexScale = 400.0f;      // vertex units per Angstrom

template <class T>
const T* at(uint32_t off)
{
    return off ? static_cast<const T*>(host::resolve(off, sizeof(T))) : nullptr;
}

std::string format(const char* fmt, int a, int b = 0, int c = 0)
{
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b, c);
    return text;
}

// The NUL-terminated text at a far address, cut at `max` bytes; "" when it does not resolve.
std::string far_text(uint32_t off, size_t max)
{
    std::string s;
    for (size_t i = 0; off && i < max; ++i) {
        auto* c = static_cast<const char*>(host::resolve(off + uint32_t(i), 1));
        if (!c || *c == '\0')
            break;
        s += *c;
    }
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

// The header that names picture id, nullptr when none does.
const host::HostMolHeader* molecule_of(int16_t id)
{
    const host::HostRoot* r = host::root();
    auto* comm = r ? at<host::HostComm>(r->comm) : nullptr;
    uint32_t off = comm ? comm->mol_table : 0;
    for (int guard = 0; off && guard < kWalkLimit; ++guard) {
        auto* b = at<host::HostMolTableBlock>(off);
        if (!b)
            return nullptr;
        for (uint32_t s : b->slot)
            if (auto* h = at<host::HostMolHeader>(s); h && h->picture == id)
                return h;
        off = b->next;
    }
    return nullptr;
}

// The placement as a 3x3 rotation, a shift and a scale; identity when it holds values
// that cannot be a placement (not finite, or a scale that is not positive).
struct Placement {
    float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float shift[3] = {0, 0, 0};
    float scale = 1;
};

bool read_placement(const host::HostPicture& pic, Placement* p)
{
    Placement q;
    std::memcpy(q.rot, pic.placement.rot, sizeof q.rot);
    std::memcpy(q.shift, pic.placement.shift, sizeof q.shift);
    q.scale = pic.scale;
    bool ok = std::isfinite(q.scale) && q.scale > 0;
    for (float v : q.rot)
        ok = ok && std::isfinite(v);
    for (float v : q.shift)
        ok = ok && std::isfinite(v);
    if (ok)
        *p = q;
    return ok;
}

Atom place(const Placement& p, const host::HostVertex& v)
{
    float in[3] = {float(v.x), float(v.y), float(v.z)}, out[3];
    for (int i = 0; i < 3; ++i)
        out[i] = (p.rot[3 * i] * in[0] + p.rot[3 * i + 1] * in[1] + p.rot[3 * i + 2] * in[2] +
                  p.shift[i]) * p.scale / kVertexScale;
    Atom a;
    a.x = out[0];
    a.y = out[1];
    a.z = out[2];
    a.mark = v.mark;
    return a;
}

// The vertices, as far as the chain of blocks holds them.
void read_vertices(const host::HostPicture& pic, const Placement& p, Picture* out,
                   std::vector<std::string>* problems)
{
    int32_t n = pic.n_vertices;
    if (n < 0 || n > kMaxVertices) {
        problems->push_back(format("picture %d: vertex count %d is not possible; no vertices drawn",
                                   pic.id, n));
        return;
    }
    uint32_t off = pic.vertices;
    for (int32_t k = 0; k < n;) {
        auto* b = at<host::HostVertexBlock>(off);
        if (!b) {
            problems->push_back(format("picture %d: vertex chain ends after %d of %d vertices",
                                       pic.id, k, n));
            return;
        }
        for (int i = 0; i < host::kHostVerticesPerBlock && k < n; ++i, ++k)
            out->atoms.push_back(place(p, b->v[i]));
        off = b->next;
    }
}

// The line ends in chain order, as far as the chain holds them.
std::vector<host::HostLineEnd> read_ends(const host::HostPicture& pic,
                                          std::vector<std::string>* problems)
{
    std::vector<host::HostLineEnd> ends;
    uint32_t off = pic.ends;
    for (int guard = 0; off; ++guard) {
        auto* b = at<host::HostLineEndBlock>(off);
        if (!b || guard >= kWalkLimit || b->count < 0 || b->count > host::kHostEndsPerBlock) {
            problems->push_back(format("picture %d: line-end chain damaged after %d line ends",
                                       pic.id, int(ends.size())));
            return ends;
        }
        ends.insert(ends.end(), b->e, b->e + b->count);
        off = b->next;
    }
    if (int(ends.size()) != pic.n_ends)
        problems->push_back(format("picture %d: %d line ends found where the record counts %d",
                                   pic.id, int(ends.size()), pic.n_ends));
    return ends;
}

// Pairs first and second ends into bonds; an end out of turn or naming a vertex the
// picture lacks is left out. Each atom takes the colour of its first line end; atoms
// without a bond take their label's colour (read_labels) or keep the default.
void pair_ends(const host::HostPicture& pic, const std::vector<host::HostLineEnd>& ends,
               Picture* out, std::vector<std::string>* problems)
{
    int n = int(out->atoms.size()), skipped = 0;
    std::vector<bool> coloured(size_t(n), false);
    for (size_t i = 0; i < ends.size(); ++i) {
        int f1 = ends[i].flags & 0xFF;
        int f2 = i + 1 < ends.size() ? ends[i + 1].flags & 0xFF : 0;
        if (!(f1 & kFirstEnd) || !(f2 & kSecondEnd)) {
            ++skipped;
            continue;
        }
        const host::HostLineEnd &e1 = ends[i], &e2 = ends[i + 1];
        ++i;
        if (e1.vertex < 0 || e1.vertex >= n || e2.vertex < 0 || e2.vertex >= n) {
            skipped += 2;
            continue;
        }
        Bond b;
        b.a = e1.vertex;
        b.b = e2.vertex;
        b.colour_a = (f1 >> 2) & 15;
        b.colour_b = (f2 >> 2) & 15;
        b.style = (f1 & 3) ? (f1 & 3) : 1;
        out->bonds.push_back(b);
        for (auto [v, c] : {std::pair{b.a, b.colour_a}, std::pair{b.b, b.colour_b}})
            if (!coloured[size_t(v)]) {
                out->atoms[size_t(v)].colour = c;
                coloured[size_t(v)] = true;
            }
    }
    if (skipped > 0)
        problems->push_back(format("picture %d: %d line ends without a partner or a vertex "
                                   "left out", pic.id, skipped));
}

void read_labels(const host::HostPicture& pic, Picture* out,
                 std::vector<std::string>* problems, const std::vector<bool>& bonded)
{
    uint32_t off = pic.labels;
    int n = int(out->atoms.size()), count = 0, stray = 0;
    for (; off; ++count) {
        auto* l = at<host::HostLabel>(off);
        if (!l || count >= kWalkLimit) {
            problems->push_back(format("picture %d: label chain damaged after %d labels",
                                       pic.id, count));
            return;
        }
        if (l->vertex >= 0 && l->vertex < n) {
            Label label;
            label.atom = l->vertex;
            label.colour = l->colour & 15;
            char text[host::kHostLabelChars + 1];
            std::memcpy(text, l->text, host::kHostLabelChars);
            text[host::kHostLabelChars] = '\0';
            label.text = text;
            if (!bonded[size_t(l->vertex)])
                out->atoms[size_t(l->vertex)].colour = label.colour;
            out->labels.push_back(label);
        } else {
            ++stray;
        }
        off = l->next;
    }
    if (stray > 0)
        problems->push_back(format("picture %d: %d labels at vertices the picture lacks left out",
                                   pic.id, stray));
}

// Each atom's type name and element, from the molecule's atom records and the CommArea's
// type table, when the molecule has as many atoms as the picture vertices; an atom whose
// record or type cannot be read keeps neither.
void read_types(const host::HostMolHeader& h, Picture* out)
{
    const host::HostRoot* r = host::root();
    auto* comm = r ? at<host::HostComm>(r->comm) : nullptr;
    if (!comm || h.n_atoms != int(out->atoms.size()))
        return;
    uint32_t off = h.atoms;
    int k = 0;
    for (int guard = 0; off && k < h.n_atoms && guard < kWalkLimit; ++guard) {
        auto* b = at<host::HostAtomBlock>(off);
        if (!b)
            return;
        for (int i = 0; i < host::kHostAtomsPerBlock && k < h.n_atoms; ++i, ++k) {
            int t = b->rec[i].type;
            if (t < 1 || t > comm->n_atom_types)
                continue;
            auto* type = static_cast<const host::HostAtomType*>(host::resolve(
                comm->atom_types + uint32_t(t - 1) * sizeof(host::HostAtomType),
                sizeof(host::HostAtomType)));
            if (!type)
                continue;
            out->atoms[size_t(k)].type_name = std::string(type->name, strnlen(type->name, sizeof type->name));
            out->atoms[size_t(k)].element = type->element;
        }
        off = b->next;
    }
}

Picture read_picture(const host::HostPicture& pic, std::vector<std::string>* problems)
{
    Picture out;
    out.id = pic.id;
    const host::HostMolHeader* h = molecule_of(pic.id);
    if (h) {
        out.molecule = h->id;
        uint32_t name;
        std::memcpy(&name, h->other2, sizeof name);
        out.name = far_text(name, 80);
    }
    Placement p;
    if (!read_placement(pic, &p))
        problems->push_back(format("picture %d: placement is not usable; drawn unplaced", pic.id));
    read_vertices(pic, p, &out, problems);
    if (h)
        read_types(*h, &out);
    if (pic.n_vertices == 0)
        problems->push_back(format("picture %d has no vertices", pic.id));
    pair_ends(pic, read_ends(pic, problems), &out, problems);
    std::vector<bool> bonded(out.atoms.size(), false);
    for (const Bond& b : out.bonds)
        bonded[size_t(b.a)] = bonded[size_t(b.b)] = true;
    read_labels(pic, &out, problems, bonded);
    return out;
}

}  // namespace

const char* panel_title(int view) { return view == 2 ? "AUXILIARY WINDOW" : "MAIN WINDOW"; }

Scene scene_read()
{
    Scene scene;
    const host::HostRoot* r = host::root();
    uint32_t off = r ? r->pictures : 0;
    for (int guard = 0; off; ++guard) {
        auto* pic = at<host::HostPicture>(off);
        if (!pic || guard >= kWalkLimit || std::memcmp(pic->magic, host::kPictureMagic, 4) != 0) {
            scene.problems.push_back(format("picture chain damaged after %d pictures", guard));
            break;
        }
        if (pic->view == 1 || pic->view == 2) {
            Panel& panel = pic->view == 1 ? scene.main : scene.aux;
            panel.pictures.push_back(read_picture(*pic, &scene.problems));
        }
        off = pic->next;
    }
    return scene;
}

}  // namespace view
