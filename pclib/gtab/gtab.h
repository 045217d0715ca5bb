// Geometry definitions table (GEOMDEF.TAB) and the completion of unfilled valences.
#pragma once

#include <cstdint>
#include <cstdio>

#include "pclib/mol/records.h"

int16_t PC_GTAB_READ();
// The same from an open stream (not closed here), into the CommArea's geometry table.
int16_t pc_gtab_read_stream(FILE* file);
int16_t PC_GTAB_DELETE(GeomDescriptor* table, int16_t n);
GeomDescriptor* PC_GTAB_FIND_DESCRIPTOR(int16_t g);
int16_t PC_GTAB_SYMBOL_TO_TYPE(int16_t n, const GeomDescriptor* table, const char* symbol);
int16_t add_unfilled_valences(int16_t n);

// For the host's set-up of a new workspace: gives atom type k (1..n) the geometry type
// whose symbol is symbols[k-1]; 1 on success, 0 (with the trace) when a symbol is unknown.
int16_t pc_gtab_assign_atom_types(const char* const* symbols, int16_t n);
