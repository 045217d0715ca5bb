// The workspace: CommArea and molecule table, atom and bond records, types, display.
//
// Routines return native pointers into host memory (or nullptr); records hold far
// pointers (Far<T>), converted with far_ptr() and far_of(). Every routine reads the
// workspace through pc_comm, the program-wide CommArea pointer set by PC_GET_COMM_PTR.
#pragma once

#include <cstdint>

#include "pclib/mol/records.h"

// The program's CommArea pointer; null until PC_GET_COMM_PTR succeeds.
extern CommArea* pc_comm;

// Workspace and molecule table.
int16_t PC_GET_COMM_PTR(CommArea** out);
Far<MolHeader>* PC_FIND_MOLPTR(int16_t n);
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
