// What a file to import states about its size, checked before the toolkit sees it.
//
// A reader allocates what a counts line announces, and the toolkit's embedding of a
// SMILES string grows much faster than its length; so every count a file states is
// checked against the lines that follow it and against what the workspace can hold, and a
// SMILES string against the work its embedding would take, before anything is parsed.
// Each refusal names the limit.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "pchost/chem/chem.h"

namespace pchost {

// The workspace's limits: molecule and atom numbers are 16-bit.
constexpr size_t kMaxMolecules = 32767;
constexpr size_t kMaxMoleculeAtoms = chem::kMaxAtoms;
// One record of a file: no molecule the workspace can hold takes more text than this
// (32,767 atom lines and as many bond lines, with room to spare), so the toolkit is never
// handed more for one record.
constexpr size_t kMaxRecordBytes = 16u << 20;

// A SMILES string's embedding in 3D: atoms written in it, depth of nested branches, ring
// closures. The atoms with their hydrogens are bounded by chem::kMaxSmilesEmbedAtoms once read.
constexpr size_t kMaxSmilesAtoms = 100;
constexpr size_t kMaxSmilesBranchDepth = 24;
constexpr size_t kMaxSmilesRings = 32;

// "" when the text of a file in the given format may go to the toolkit, with
// `molecules_held` molecules in the workspace already; else the reason, one line
// ("record 3: the counts line states 2000000000 atoms, ...").
std::string import_precheck(const std::string& text, chem::Format format, size_t molecules_held);

// "" when a SMILES string may go to the toolkit to be embedded, else the reason.
std::string smiles_precheck(const std::string& smiles);

// Runs work on a thread with a stack of kToolkitStackBytes and waits for it: the toolkit
// walks a molecule's bonds by recursion, one frame an atom, and a chain of some 30,000
// atoms overflows an ordinary stack. The stack is address space; only what the walk
// touches is taken. Runs work here when no such thread can be made.
constexpr size_t kToolkitStackBytes = size_t(512) << 20;
void on_toolkit_stack(const std::function<void()>& work);

}  // namespace pchost
