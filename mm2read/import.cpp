// The mm2read program flow: table, molecule, prompts, readers, display, report.
//
// The molecule is created before the first prompt; every way out but success removes it
// again (with its name block) and gives back the current molecule of before, so a
// cancelled or failed import leaves the workspace as it found it.
#include <cstring>

#include "mm2read/mm2read.h"
#include "pclib/error/error.h"
#include "pclib/host/host.h"
#include "pclib/mol/mol.h"
#include "platform/dos/dos.h"

MolBuild mm2_mol;

namespace {

int16_t g_prev_cur;  // cur_mol before the import, restored when the molecule goes

constexpr const char* kProgram = "MM2_READ";
constexpr int16_t kLabelMode = 1;

// The files of one run, closed on every way out.
struct Mm2Files {
    FILE* output;
    FILE* input;
};

void close_files(Mm2Files* f)
{
    if (f->output)
        fclose(f->output);
    if (f->input)
        fclose(f->input);
    f->output = f->input = nullptr;
}

// Ends with failure: files closed, molecule removed, the failure shown; status 1, as the
// loaders end after an error report.
int fail(Mm2Files* f)
{
    close_files(f);
    mm2_discard();
    UTL_ERROR_REPORT();
    return 1;
}

// Ends because the user left: files closed, molecule removed, nothing to report.
int leave(Mm2Files* f)
{
    close_files(f);
    mm2_discard();
    return 0;
}

FILE* open_named(const char* name)
{
    FILE* file = dos::open_file(name, "r");
    if (!file)
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileOpen, kProgram);
    return file;
}

}  // namespace

int16_t mm2_begin()
{
    mm2_mol = MolBuild{};
    g_prev_cur = pc_comm ? pc_comm->cur_mol : int16_t(0);
    int16_t n = PC_MOL_CREATE();
    if (!n) {
        UTL_ERROR_ADD_TRACE(kProgram);
        return 0;
    }
    mm2_mol.mol = n;
    mm2_mol.header = PC_MOL_FIND_HDR(n);
    if (!mm2_mol.header) {
        UTL_ERROR_ADD_TRACE(kProgram);
        return 0;
    }
    pc_comm->cur_mol = n;
    Far<char> name = host_new_cleared_bytes<char>(kMolNameChars + 1);
    if (name.null()) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNoMemory, kProgram);
        return 0;
    }
    mm2_mol.header->name = name;
    return 1;
}

void mm2_discard()
{
    if (mm2_mol.mol == 0)
        return;
    molbuild_discard(mm2_mol);  // the name block, then the molecule
    if (pc_comm)
        pc_comm->cur_mol = g_prev_cur;
    mm2_mol = MolBuild{};
}

void mm2_name_from_file(const char* file_name)
{
    MolHeader* h = mm2_mol.header;
    char* name = h ? far_array(h->name, kMolNameChars + 1) : nullptr;
    if (!name)
        return;
    for (const char* p = name; *p; p++)
        if (*p != ' ')
            return;
    size_t n = strcspn(file_name, ".");
    if (n > size_t(kMolNameChars))
        n = kMolNameChars;
    memcpy(name, file_name, n);
    name[n] = '\0';
}

int16_t mm2_import_85(FILE* output)
{
    return MM2_GET_ATOMS_V85(output) && MM2_GET_BONDS(output);
}

int mm2read_main()
{
    Mm2Files files{nullptr, nullptr};
    mm2_mol = MolBuild{};
    UTL_MSG_CLEAR(0);
    if (!PC_GET_COMM_PTR(&pc_comm))
        return fail(&files);
    if (pc_comm->mm2_types.null() && !mm2_read_atypes())
        return fail(&files);
    Mm2TypeTable* table = far_ptr(pc_comm->mm2_types);
    if (!table) {
        UTL_ERROR_SET(kLibPC, kFacGeneric, kSevFatal, kErrNullPtr, kProgram);
        return fail(&files);
    }
    if (!mm2_begin())
        return fail(&files);

    char output_name[kAnswerBytes];
    int16_t chosen = 0;
    prompt_for_file(output_name, nullptr, "Enter MM2 output file", "UNIT7", 1, &chosen);
    if (!chosen)
        return leave(&files);
    files.output = open_named(output_name);
    if (!files.output)
        return fail(&files);

    if (table->layout == kMm2Layout77) {
        if (!MM2_GET_ATOMS_V77(files.output))
            return fail(&files);
        char input_name[kAnswerBytes];
        prompt_for_file(input_name, nullptr, "Enter MM2 input file", "INPUT", 1, &chosen);
        if (!chosen)
            return leave(&files);
        files.input = open_named(input_name);
        if (!files.input || !MM2_GET_BONDS(files.input))
            return fail(&files);
    } else if (!mm2_import_85(files.output)) {
        return fail(&files);
    }
    mm2_name_from_file(output_name);

    if (mm2_mol.header->n_atoms == 0) {
        // The files held no atom: the user is told, and the empty molecule goes.
        UTL_ERROR_SET(kLibPC, kFacEfile, kSevFatal, kErrFileRead, "MM2_READ (no atoms)");
        UTL_ERROR_SET_TEXT(": FILE HOLDS NO MOLECULE");
        return fail(&files);
    }
    if (!PC_MOL_DSP(mm2_mol.mol, kLabelMode))
        return fail(&files);
    close_files(&files);
    UTL_MSG_CLEAR(0);
    return 0;
}
