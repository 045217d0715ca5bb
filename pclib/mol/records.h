// The records shared with the host and between programs.
//
// These layouts bind the host and every program: fields packed in the order given,
// little-endian, int16 counts, 32-bit far pointers into host memory. Each record is
// followed by static_asserts of its size and field offsets. Numbers (molecules, atoms,
// bonds, types, pictures) count from 1; 0 means none.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pclib/host/far.h"

struct MolTableBlock;
struct MolHeader;
struct AtomBlock;
struct BondBlock;
struct AtomTypeRecord;
struct GeomDescriptor;
struct ForceFieldData;
struct PairEntry;
struct Mm2TypeTable;
struct VertexBlock;

#pragma pack(push, 1)

// The host-owned root of the workspace (42 bytes as the programs use it).
struct CommArea {
    Far<MolTableBlock> mol_table;    //  0: first molecule table block, null = no molecules
    Far<AtomTypeRecord> atom_types;  //  4: atom type table, n_atom_types records
    Far<GeomDescriptor> geom_table;  //  8: geometry descriptors, n_geom_types of them
    int16_t cur_mol;                 // 12: current molecule, 0 = none
    int16_t n_atom_types;            // 14: records in atom_types
    int16_t n_mols;                  // 16: molecules in the molecule table
    int16_t unused18;                // 18: not used by these programs
    int16_t n_geom_types;            // 20: descriptors in geom_table
    Far<ForceFieldData> ff_data;     // 22: left by minsetup for minim, null = none
    uint8_t unused26[4];             // 26: not used by these programs
    Far<PairEntry> pair_table;       // 30: bond type of each atom type pair (host)
    uint8_t unused34[4];             // 34: not used by these programs
    Far<Mm2TypeTable> mm2_types;     // 38: MM2 atom type table, null until mm2read reads it
};
static_assert(sizeof(CommArea) == 42);
static_assert(offsetof(CommArea, atom_types) == 4);
static_assert(offsetof(CommArea, geom_table) == 8);
static_assert(offsetof(CommArea, cur_mol) == 12);
static_assert(offsetof(CommArea, n_atom_types) == 14);
static_assert(offsetof(CommArea, n_mols) == 16);
static_assert(offsetof(CommArea, n_geom_types) == 20);
static_assert(offsetof(CommArea, ff_data) == 22);
static_assert(offsetof(CommArea, pair_table) == 30);
static_assert(offsetof(CommArea, mm2_types) == 38);

constexpr int kMolSlots = 10;

// One block of the molecule table chain (44 bytes).
struct MolTableBlock {
    Far<MolTableBlock> next;          //  0: next block, null in the last
    Far<MolHeader> slot[kMolSlots];   //  4: molecule headers, null = free slot
};
static_assert(sizeof(MolTableBlock) == 44);
static_assert(offsetof(MolTableBlock, slot) == 4);

// One molecule (34 bytes, allocated cleared).
struct MolHeader {
    int16_t id;             //  0: molecule number (host request 5)
    Far<char> name;         //  2: name text
    int16_t n_atoms;        //  6: atoms 1 .. n_atoms
    int16_t n_bonds;        //  8: bonds 1 .. n_bonds
    Far<AtomBlock> atoms;   // 10: first atom block
    Far<BondBlock> bonds;   // 14: first bond block
    int16_t view;           // 18: 0 none, 1 main, 2 auxiliary
    int16_t picture;        // 20: picture number, 0 = none
    int16_t color;          // 22: 0 = atoms take their type's colour, else colour of new atoms
    uint8_t unused24[2];    // 24: not used by these programs
    Far<uint8_t> labels;    // 26: per-atom MM2 label codes (host-owned), null = none
    uint8_t unused30[4];    // 30: not used by these programs
};
static_assert(sizeof(MolHeader) == 34);
static_assert(offsetof(MolHeader, name) == 2);
static_assert(offsetof(MolHeader, n_atoms) == 6);
static_assert(offsetof(MolHeader, n_bonds) == 8);
static_assert(offsetof(MolHeader, atoms) == 10);
static_assert(offsetof(MolHeader, bonds) == 14);
static_assert(offsetof(MolHeader, view) == 18);
static_assert(offsetof(MolHeader, picture) == 20);
static_assert(offsetof(MolHeader, color) == 22);
static_assert(offsetof(MolHeader, labels) == 26);

constexpr int kRecordsPerBlock = 30;

// One atom (16 bytes). It begins with x, y, z, the layout of a vector; code that works
// on them as one reads and writes them through pc_atom_coords / pc_set_atom_coords
// (pclib/mol/mol.h), never through a cast of the record.
struct AtomRecord {
    float x;          //  0: Angstrom
    float y;          //  4
    float z;          //  8
    int16_t type;     // 12: atom type number, 0 marks a free record
    int8_t color;     // 14: colour 0-15
    uint8_t unused;   // 15: not used by these programs
};
static_assert(sizeof(AtomRecord) == 16);
static_assert(offsetof(AtomRecord, x) == 0);
static_assert(offsetof(AtomRecord, y) == 4);
static_assert(offsetof(AtomRecord, z) == 8);
static_assert(offsetof(AtomRecord, type) == 12);
static_assert(offsetof(AtomRecord, color) == 14);

struct AtomBlock {
    Far<AtomBlock> next;                    // 0: next block, null in the last
    AtomRecord rec[kRecordsPerBlock];       // 4: 30 atom records
};
static_assert(sizeof(AtomBlock) == 484);

// One bond (6 bytes).
struct BondRecord {
    int16_t atom1;  // 0: first atom number
    int16_t atom2;  // 2: second atom number
    int16_t type;   // 4: bond type 1-5, 0 marks a free record
};
static_assert(sizeof(BondRecord) == 6);

struct BondBlock {
    Far<BondBlock> next;                    // 0: next block, null in the last
    BondRecord rec[kRecordsPerBlock];       // 4: 30 bond records
};
static_assert(sizeof(BondBlock) == 184);

// One atom type (18 bytes); type number k is the k-th record of the table.
struct AtomTypeRecord {
    int16_t element;     //  0: host's own: atomic number (0 for "~", "DU", "*")
    int16_t host_spare;  //  2: host's own, not used
    int8_t color;        //  4: default colour of atoms of this type
    uint8_t unused5;     //  5: not used by these programs
    char name[8];        //  6: type name, NUL-terminated, significant to 4 characters
    int16_t geom_type;   // 14: geometry type number
    int16_t kor_type;    // 16: KORIX atom type number
};
static_assert(sizeof(AtomTypeRecord) == 18);
static_assert(offsetof(AtomTypeRecord, color) == 4);
static_assert(offsetof(AtomTypeRecord, name) == 6);
static_assert(offsetof(AtomTypeRecord, geom_type) == 14);
static_assert(offsetof(AtomTypeRecord, kor_type) == 16);

// One entry of the host's triangular pair table (6 bytes). For atom types lo <= hi the
// entry number (from 0) is lo + hi * (hi - 1) / 2 - 1 (pc_pair_index below).
struct PairEntry {
    uint32_t host_value;  // 0: host's own, returned by get_pair_entry and not used (0)
    int16_t bond_type;    // 4: bond type of a bond between the two types
};
static_assert(sizeof(PairEntry) == 6);
static_assert(offsetof(PairEntry, bond_type) == 4);

// The entry number (from 0) of the pair of atom types a and b (1 .. n, either order), and
// the number of entries of a pair table over n atom types.
constexpr uint32_t pc_pair_index(int32_t a, int32_t b)
{
    uint32_t lo = uint32_t(a < b ? a : b), hi = uint32_t(a < b ? b : a);
    return lo + hi * (hi - 1) / 2 - 1;
}
constexpr uint32_t pc_pair_entries(int32_t n)
{
    return n > 0 ? uint32_t(n) * uint32_t(n + 1) / 2 : 0;
}
static_assert(pc_pair_index(1, 1) == 0 && pc_pair_index(1, 2) == 1 && pc_pair_index(2, 2) == 2);
static_assert(pc_pair_index(3, 1) == pc_pair_index(1, 3) && pc_pair_entries(3) == 6);

// One record of the MM2 atom type table (12 bytes).
struct Mm2TypeRecord {
    int16_t mm2_number;    //  0: number written in the record's line (not used for lookup)
    Far<char> label;       //  2: MM2 label, upper case, at most 20 characters
    int16_t atom_type;     //  6: atom type of this system standing for the MM2 type
    Far<char> type_name;   //  8: the system's type name as written in the table file
};
static_assert(sizeof(Mm2TypeRecord) == 12);
static_assert(offsetof(Mm2TypeRecord, label) == 2);
static_assert(offsetof(Mm2TypeRecord, atom_type) == 6);
static_assert(offsetof(Mm2TypeRecord, type_name) == 8);

// The MM2 atom type table descriptor (12 bytes).
struct Mm2TypeTable {
    int16_t header2;               //  0: second header line of the file (kept, unread)
    int16_t header3;               //  2: third header line of the file (kept, unread)
    int16_t count;                 //  4: number of type records
    int16_t layout;                //  6: 1 = 1977 MM2 layout, any other value 1985
    Far<Mm2TypeRecord> records;    //  8: count records; MM2 type k is record k
};
static_assert(sizeof(Mm2TypeTable) == 12);
static_assert(offsetof(Mm2TypeTable, layout) == 6);
static_assert(offsetof(Mm2TypeTable, records) == 8);

// One geometry type (18 bytes).
struct GeomPosition;
struct GeomDescriptor {
    int16_t id;                     //  0: 1-based position in the array
    int16_t n_positions;            //  2: number of bond directions
    uint8_t reserved4[2];           //  4: not used
    Far<GeomPosition> positions;    //  6: n_positions entries
    char symbol[4];                 // 10: up to 3 characters, upper case, NUL-terminated
    Far<char> description;          // 14: saved description, null when empty
};
static_assert(sizeof(GeomDescriptor) == 18);
static_assert(offsetof(GeomDescriptor, positions) == 6);
static_assert(offsetof(GeomDescriptor, symbol) == 10);
static_assert(offsetof(GeomDescriptor, description) == 14);

// One bond direction of a geometry type (16 bytes).
struct GeomPosition {
    uint8_t reserved0[2];  //  0: not used
    float x;               //  2: offset from the central atom, Angstrom
    float y;               //  6
    float z;               // 10
    int16_t bond_type;     // 14: bond type of the bond to this position
};
static_assert(sizeof(GeomPosition) == 16);
static_assert(offsetof(GeomPosition, x) == 2);
static_assert(offsetof(GeomPosition, bond_type) == 14);

// Picture vertices (host-owned). A vertex is 22 bytes and starts with x, y, z as the atom
// coordinate times 400, truncated toward zero; vertex k (from 0, in block order) is atom k+1.
constexpr int kVerticesPerBlock = 50;
constexpr float kVertexScale = 400.0f;

struct PicVertex {
    int16_t x;          //  0: coordinate * 400
    int16_t y;          //  2
    int16_t z;          //  4
    uint8_t host[16];   //  6: host's own
};
static_assert(sizeof(PicVertex) == 22);

struct VertexBlock {
    Far<VertexBlock> next;                 // 0: next block, null in the last
    PicVertex v[kVerticesPerBlock];        // 4: 50 vertices
};
static_assert(sizeof(VertexBlock) == 1104);

// The part of the host's picture record (requests 20, 21) that programs touch. The host's
// record is longer; programs copy the placement block and follow the first vertex block.
constexpr int kPlacementBytes = 48;

struct PicRecord {
    uint8_t host0[20];                   //  0: host's own
    uint8_t placement[kPlacementBytes];  // 20: host's placement state, only copied
    uint8_t host68[16];                  // 68: host's own
    Far<VertexBlock> vertices;           // 84: first vertex block
};
static_assert(sizeof(PicRecord) == 88);
static_assert(offsetof(PicRecord, placement) == 20);
static_assert(offsetof(PicRecord, vertices) == 84);

#pragma pack(pop)

// Bond type numbers (names in this order: SINGLE, DOUBLE, TRIPLE, AMIDE, AROMATIC).
enum BondType : int16_t {
    kBondSingle = 1,
    kBondDouble = 2,
    kBondTriple = 3,
    kBondAmide = 4,
    kBondAromatic = 5,
};
