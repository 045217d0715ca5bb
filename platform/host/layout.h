// The host's own view of the records it shares with the programs, and the records it keeps
// for itself in the arena (pictures, vertex blocks, line ends, labels, menus).
//
// The platform never includes the library's headers, so the shared layouts are repeated
// here with the offsets the programs rely on and checked by static_asserts: the CommArea's
// molecule table, the MolHeader fields the host reads, and the picture record whose bytes
// 20-67 (placement), 20-75 (state of requests 44/45) and 84-87 (first vertex block) the
// programs touch. All far pointers are 32-bit arena offsets, 0 = null.
#pragma once

#include <cstddef>
#include <cstdint>

namespace host {

#pragma pack(push, 1)

// ---- shared with the programs (read only by the host) -----------------------------

// The CommArea (42 bytes): the host fills the type tables when it makes a workspace and
// reads the molecule table chain.
struct HostComm {
    uint32_t mol_table;     //  0: first molecule table block, 0 = no molecules
    uint32_t atom_types;    //  4: atom type table, n_atom_types records
    uint32_t geom_table;    //  8: geometry descriptors (the programs' own)
    int16_t cur_mol;        // 12
    int16_t n_atom_types;   // 14
    int16_t n_mols;         // 16
    int16_t unused18;       // 18
    int16_t n_geom_types;   // 20
    uint32_t ff_data;       // 22
    uint8_t unused26[4];    // 26
    uint32_t pair_table;    // 30: pair table over the atom types
    uint8_t unused34[4];    // 34
    uint32_t mm2_types;     // 38
};
static_assert(sizeof(HostComm) == 42);
static_assert(offsetof(HostComm, atom_types) == 4);
static_assert(offsetof(HostComm, n_atom_types) == 14);
static_assert(offsetof(HostComm, pair_table) == 30);

// One atom type (18 bytes), as the host writes its table.
struct HostAtomType {
    int16_t element;     //  0: atomic number
    int16_t host_spare;  //  2
    int8_t color;        //  4
    uint8_t unused5;     //  5
    char name[8];        //  6: NUL-terminated
    int16_t geom_type;   // 14: resolved later from the geometry table
    int16_t kor_type;    // 16
};
static_assert(sizeof(HostAtomType) == 18);
static_assert(offsetof(HostAtomType, color) == 4);
static_assert(offsetof(HostAtomType, name) == 6);
static_assert(offsetof(HostAtomType, geom_type) == 14);
static_assert(offsetof(HostAtomType, kor_type) == 16);

// One entry of the pair table (6 bytes): entry host_pair_index(a, b) holds the bond type
// of a bond between atom types a and b.
struct HostPairEntry {
    uint32_t host_value;  // 0
    int16_t bond_type;    // 4
};
static_assert(sizeof(HostPairEntry) == 6);

constexpr uint32_t host_pair_index(uint32_t a, uint32_t b)
{
    uint32_t lo = a < b ? a : b, hi = a < b ? b : a;
    return lo + hi * (hi - 1) / 2 - 1;
}

constexpr int kHostMolSlots = 10;

// One block of the molecule table chain (44 bytes).
struct HostMolTableBlock {
    uint32_t next;                  // 0: next block, 0 in the last
    uint32_t slot[kHostMolSlots];   // 4: molecule headers, 0 = free slot
};
static_assert(sizeof(HostMolTableBlock) == 44);
static_assert(offsetof(HostMolTableBlock, slot) == 4);

// The fields of a molecule header (34 bytes) that the host reads.
struct HostMolHeader {
    int16_t id;            //  0: molecule number
    uint8_t other2[4];     //  2: name
    int16_t n_atoms;       //  6: atoms 1 .. n_atoms
    int16_t n_bonds;       //  8: bonds 1 .. n_bonds
    uint32_t atoms;        // 10: first atom block (HostAtomBlock)
    uint32_t bonds;        // 14: first bond block
    int16_t view;          // 18: 0 none, 1 main, 2 auxiliary
    int16_t picture;       // 20: picture number, 0 = none
    uint8_t other22[12];   // 22: colour, labels, unused
};
static_assert(sizeof(HostMolHeader) == 34);
static_assert(offsetof(HostMolHeader, n_atoms) == 6);
static_assert(offsetof(HostMolHeader, atoms) == 10);
static_assert(offsetof(HostMolHeader, view) == 18);
static_assert(offsetof(HostMolHeader, picture) == 20);

// One atom record (16 bytes); the host reads its type, to name what a view shows.
struct HostAtomRecord {
    float x, y, z;         //  0: Angstrom
    int16_t type;          // 12: atom type number from 1, 0 marks a free record
    int8_t color;          // 14
    uint8_t unused;        // 15
};
static_assert(sizeof(HostAtomRecord) == 16);
static_assert(offsetof(HostAtomRecord, type) == 12);

constexpr int kHostAtomsPerBlock = 30;
// A block of atom records behind a far link (484 bytes).
struct HostAtomBlock {
    uint32_t next;                               // 0: next block, 0 in the last
    HostAtomRecord rec[kHostAtomsPerBlock];      // 4
};
static_assert(sizeof(HostAtomBlock) == 484);

// ---- pictures -----------------------------------------------------------------------

constexpr int kHostVerticesPerBlock = 50;
constexpr int kHostPlacementBytes = 48;
constexpr int kHostStateBytes = 56;  // requests 44, 45: bytes 20-75 of the record

// One vertex (22 bytes): x, y, z as the programs write them, then the host's own bytes.
struct HostVertex {
    int16_t x;              //  0: coordinate * 400
    int16_t y;              //  2
    int16_t z;              //  4
    int16_t mark;           //  6: mark colour of request 33, 0 = none
    uint8_t spare[14];      //  8: not used
};
static_assert(sizeof(HostVertex) == 22);
static_assert(offsetof(HostVertex, mark) == 6);

// A block of 50 vertices behind a far link (1104 bytes), as the programs walk it.
struct HostVertexBlock {
    uint32_t next;                              // 0: next block, 0 in the last
    HostVertex v[kHostVerticesPerBlock];        // 4: vertices
};
static_assert(sizeof(HostVertexBlock) == 1104);

// The placement of a picture: a rotation (row-major) and a shift, identity when new.
struct HostPlacement {
    float rot[9];    //  0: rotation, row-major
    float shift[3];  // 36: shift, Angstrom * 400
};
static_assert(sizeof(HostPlacement) == kHostPlacementBytes);

constexpr char kPictureMagic[4] = {'P', 'I', 'C', 'T'};

// The host's picture record (requests 20, 21 return its far address).
struct HostPicture {
    char magic[4];                 //   0: "PICT"
    int16_t id;                    //   4: picture number
    int16_t view;                  //   6: view showing it, 0 none, 1, 2
    int32_t n_vertices;            //   8: vertices added
    uint32_t next;                 //  12: next picture of the host's chain
    uint32_t last_vertices;        //  16: last vertex block, 0 = none
    HostPlacement placement;       //  20: placement block, only copied by programs
    float scale;                   //  68: view scale (state bytes 68-71), 1 when new
    uint8_t state_spare[4];        //  72: rest of the 56-byte state
    uint32_t ends;                 //  76: first line-end block, 0 = none
    uint32_t labels;               //  80: first label, 0 = none
    uint32_t vertices;             //  84: first vertex block, 0 = none
    uint32_t last_ends;            //  88: last line-end block
    uint32_t last_label;           //  92: last label
    int32_t n_ends;                //  96: line ends added
    int32_t n_labels;              // 100: labels added
    uint8_t reserved[12];          // 104: room for later picture state
};
static_assert(sizeof(HostPicture) == 116);
static_assert(offsetof(HostPicture, placement) == 20);
static_assert(offsetof(HostPicture, scale) == 68);
static_assert(offsetof(HostPicture, vertices) == 84);
static_assert(offsetof(HostPicture, scale) + 8 - offsetof(HostPicture, placement) ==
              kHostStateBytes);

// One line end: the flags the program sent and the vertex it starts at.
struct HostLineEnd {
    int16_t flags;   // 0: style (bits 0-1), colour (bits 2-5), 40h first / 80h second end
    int32_t vertex;  // 2: vertex index from 0
};
static_assert(sizeof(HostLineEnd) == 6);

constexpr int kHostEndsPerBlock = 32;

struct HostLineEndBlock {
    uint32_t next;                          // 0: next block, 0 in the last
    int16_t count;                          // 4: line ends used in this block
    int16_t spare;                          // 6
    HostLineEnd e[kHostEndsPerBlock];       // 8
};
static_assert(sizeof(HostLineEndBlock) == 200);

constexpr int kHostLabelChars = 32;

// One label, chained in the order added.
struct HostLabel {
    uint32_t next;                    //  0: next label, 0 in the last
    int16_t colour;                   //  4
    int32_t vertex;                   //  6: vertex index from 0
    char text[kHostLabelChars + 1];   // 10: NUL-terminated, cut at 32 characters
};
static_assert(sizeof(HostLabel) == 43);

// ---- menus --------------------------------------------------------------------------

constexpr char kMenuMagic[4] = {'M', 'E', 'N', 'U'};
constexpr int kHostItemChars = 80;
constexpr int kHostHelpChars = 64;

struct HostMenu {
    char magic[4];        //  0: "MENU"
    int16_t handle;       //  4: handle of request 11, unique among live menus
    int16_t a;            //  6: first argument of request 11
    int16_t b;            //  8: second argument of request 11
    int16_t n_items;      // 10: items 1 .. n_items
    uint32_t next;        // 12: next menu of the host's chain
    uint32_t items;       // 16: first item
    uint32_t last_item;   // 20: last item
};
static_assert(sizeof(HostMenu) == 24);

struct HostMenuItem {
    uint32_t next;                       //  0: next item, 0 in the last
    int16_t b;                           //  4: second argument of request 12
    char text[kHostItemChars + 1];       //  6: item text
    char help[kHostHelpChars + 1];       // 87: help file name, "" = none
};
static_assert(sizeof(HostMenuItem) == 152);

#pragma pack(pop)

}  // namespace host
