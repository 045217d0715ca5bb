// The records the library and the host both lay out, checked against each other field by
// field. The host never includes the library's headers, so it repeats the layouts it
// reads and writes (platform/host/layout.h); this file fails to compile when the two
// copies drift apart. It holds no code.
#include <cstddef>

#include "pclib/host/host.h"
#include "pclib/mol/records.h"
#include "platform/host/layout.h"

namespace {

// Same size, and every named field at the same offset with the same size.
#define PC_SAME_SIZE(lib, hst) static_assert(sizeof(lib) == sizeof(host::hst), #lib " size")
#define PC_SAME_FIELD(lib, lf, hst, hf)                                                    \
    static_assert(offsetof(lib, lf) == offsetof(host::hst, hf), #lib "." #lf " offset");  \
    static_assert(sizeof(lib::lf) == sizeof(host::hst::hf), #lib "." #lf " size")

// The CommArea: the host fills it and reads the molecule table.
PC_SAME_SIZE(CommArea, HostComm);
PC_SAME_FIELD(CommArea, mol_table, HostComm, mol_table);
PC_SAME_FIELD(CommArea, atom_types, HostComm, atom_types);
PC_SAME_FIELD(CommArea, geom_table, HostComm, geom_table);
PC_SAME_FIELD(CommArea, cur_mol, HostComm, cur_mol);
PC_SAME_FIELD(CommArea, n_atom_types, HostComm, n_atom_types);
PC_SAME_FIELD(CommArea, n_mols, HostComm, n_mols);
PC_SAME_FIELD(CommArea, unused18, HostComm, unused18);
PC_SAME_FIELD(CommArea, n_geom_types, HostComm, n_geom_types);
PC_SAME_FIELD(CommArea, ff_data, HostComm, ff_data);
PC_SAME_FIELD(CommArea, unused26, HostComm, unused26);
PC_SAME_FIELD(CommArea, pair_table, HostComm, pair_table);
PC_SAME_FIELD(CommArea, unused34, HostComm, unused34);
PC_SAME_FIELD(CommArea, mm2_types, HostComm, mm2_types);

// The molecule table chain and the header fields the host reads.
static_assert(kMolSlots == host::kHostMolSlots);
PC_SAME_SIZE(MolTableBlock, HostMolTableBlock);
PC_SAME_FIELD(MolTableBlock, next, HostMolTableBlock, next);
PC_SAME_FIELD(MolTableBlock, slot, HostMolTableBlock, slot);
PC_SAME_SIZE(MolHeader, HostMolHeader);
PC_SAME_FIELD(MolHeader, id, HostMolHeader, id);
PC_SAME_FIELD(MolHeader, n_atoms, HostMolHeader, n_atoms);
PC_SAME_FIELD(MolHeader, view, HostMolHeader, view);
PC_SAME_FIELD(MolHeader, picture, HostMolHeader, picture);
PC_SAME_FIELD(MolHeader, n_bonds, HostMolHeader, n_bonds);
PC_SAME_FIELD(MolHeader, atoms, HostMolHeader, atoms);
PC_SAME_FIELD(MolHeader, bonds, HostMolHeader, bonds);
PC_SAME_SIZE(AtomRecord, HostAtomRecord);
PC_SAME_FIELD(AtomRecord, type, HostAtomRecord, type);
PC_SAME_SIZE(AtomBlock, HostAtomBlock);
PC_SAME_FIELD(AtomBlock, rec, HostAtomBlock, rec);

// The atom type table and the pair table the host writes.
PC_SAME_SIZE(AtomTypeRecord, HostAtomType);
PC_SAME_FIELD(AtomTypeRecord, element, HostAtomType, element);
PC_SAME_FIELD(AtomTypeRecord, host_spare, HostAtomType, host_spare);
PC_SAME_FIELD(AtomTypeRecord, color, HostAtomType, color);
PC_SAME_FIELD(AtomTypeRecord, unused5, HostAtomType, unused5);
PC_SAME_FIELD(AtomTypeRecord, name, HostAtomType, name);
PC_SAME_FIELD(AtomTypeRecord, geom_type, HostAtomType, geom_type);
PC_SAME_FIELD(AtomTypeRecord, kor_type, HostAtomType, kor_type);
PC_SAME_SIZE(PairEntry, HostPairEntry);
PC_SAME_FIELD(PairEntry, host_value, HostPairEntry, host_value);
PC_SAME_FIELD(PairEntry, bond_type, HostPairEntry, bond_type);
static_assert(pc_pair_index(1, 1) == host::host_pair_index(1, 1));
static_assert(pc_pair_index(7, 3) == host::host_pair_index(3, 7));
static_assert(pc_pair_index(4095, 4096) == host::host_pair_index(4096, 4095));

// Picture vertices and the part of the picture record the programs touch.
static_assert(kVerticesPerBlock == host::kHostVerticesPerBlock);
PC_SAME_SIZE(PicVertex, HostVertex);
PC_SAME_FIELD(PicVertex, x, HostVertex, x);
PC_SAME_FIELD(PicVertex, y, HostVertex, y);
PC_SAME_FIELD(PicVertex, z, HostVertex, z);
PC_SAME_SIZE(VertexBlock, HostVertexBlock);
PC_SAME_FIELD(VertexBlock, next, HostVertexBlock, next);
PC_SAME_FIELD(VertexBlock, v, HostVertexBlock, v);
static_assert(kPlacementBytes == host::kHostPlacementBytes);
static_assert(kPictureStateBytes == host::kHostStateBytes);
static_assert(sizeof(PicRecord) <= sizeof(host::HostPicture));
PC_SAME_FIELD(PicRecord, placement, HostPicture, placement);
PC_SAME_FIELD(PicRecord, vertices, HostPicture, vertices);

#undef PC_SAME_FIELD
#undef PC_SAME_SIZE

}  // namespace
