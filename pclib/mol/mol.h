// The workspace: CommArea and molecule table, atom and bond records, types, display.
//
// Routines return native pointers into host memory (or nullptr); records hold far
// pointers (Far<T>), converted with far_ptr() and far_of(). Every routine reads the
// workspace through pc_comm, the program-wide CommArea pointer set by PC_GET_COMM_PTR.
#pragma once

#include <cstdint>

#include "pclib/geom/geom.h"
#include "pclib/mol/records.h"

// The program's CommArea pointer; null until PC_GET_COMM_PTR succeeds.
extern CommArea* pc_comm;

// Workspace and molecule table.
int16_t PC_GET_COMM_PTR(CommArea** out);
Far<MolHeader>* PC_FIND_MOLPTR(int16_t n);
// Forgets the slot PC_FIND_MOLPTR found last (it remembers one, checked before use); for
// code that empties table slots or blocks itself.
void pc_molptr_forget();
MolHeader* PC_MOL_FIND_HDR(int16_t n);
MolHeader* get_mol_from_seg(int16_t picture);
int16_t SET_CUR_MOL(const char* prompt);
int16_t MOL_PICK(const char* prompt);

// Atom and bond records.
int16_t PC_MOL_CREATE();
int16_t PC_MOL_DELETE(int16_t n);
int16_t PC_APPEND_ATOM(int16_t n, int16_t type, const float xyz[3]);
int16_t PC_APPEND_BOND(int16_t n, int16_t type, int16_t atom1, int16_t atom2);
AtomRecord* PC_FIND_ATOM(int16_t n, int16_t k);
BondRecord* PC_FIND_BOND(int16_t n, int16_t k);
int16_t PC_DELETE_ATOM(MolHeader* header, AtomRecord* atom);
int16_t PC_DELETE_BOND(MolHeader* header, BondRecord* bond);

// An atom's coordinates as a vector: a copy out of the record, and a copy into it.
inline Vec3 pc_atom_coords(const AtomRecord& atom) { return Vec3{atom.x, atom.y, atom.z}; }
inline void pc_set_atom_coords(AtomRecord* atom, const Vec3& v)
{
    atom->x = v.x;
    atom->y = v.y;
    atom->z = v.z;
}

// Atom and bond types.
extern const char* const pc_bond_type_names[5];  // "SINGLE" .. "AROMATIC"
int16_t PC_ATYPE_ID(const char* name);
AtomTypeRecord* find_atype(int16_t k);
int16_t PC_BTYPE_ID(const char* label);
Mm2TypeRecord* find_mm2type(int16_t k);

// Molecule display.
int16_t PC_MOL_BLD_DSP(int16_t n, int16_t mode);
int16_t PC_MOL_DSP(int16_t n, int16_t mode);
void PC_MOL_REDISPLAY(int16_t n, int16_t mode);

// One picture vertex coordinate: Angstrom * 400 truncated toward zero, clamped to the
// int16 range (so an atom beyond +-81.9175 A shows at the edge instead of wrapping).
int16_t pc_vertex_coord(float angstrom);
// Flags of a line end: style from the bond type (0 -> 1), colour in bits 2-5, then 40h
// for the first end (end 1) or 80h for the second (end 2); the byte widened with its sign.
int16_t pc_line_end_flags(int16_t bond_type, int16_t colour, int16_t end);
// Copies the NUL-terminated text at a far pointer into out (at most size - 1 characters,
// always terminated, never reading outside its block). Its length, or -1 when the
// pointer is null or does not resolve (out is then "").
int16_t pc_copy_far_text(Far<char> text, char* out, int size);
