// The fit program: the user chooses a MAIN and an AUXILIARY molecule (picked on the screen
// or read from a molecule file), picks pairs of corresponding atoms, and the auxiliary
// molecule is moved onto the main one by weighted least squares (LSFIT).
//
// The routines share the program-wide variables below (state.cpp); they start at 0 and
// live as long as the program. The flow (program.cpp) stands above the choice of the
// molecules (choose.cpp), the pair dialogue (pairs.cpp) and the transform (transform.cpp),
// none of which calls another. A molecule that the fit read from a file for the AUXILIARY
// choice is removed again when the run is abandoned; one picked on the screen is workspace
// data and goes back unchanged into the view it came from.
#pragma once

#include <cstdint>

#include "fit/lsfit.h"
#include "pclib/mol/records.h"

constexpr int kFitMsgBytes = 81;

struct FitState {
    int16_t main_mol;         // number of the MAIN molecule
    int16_t main_pic;         // its picture
    Far<PicRecord> main_rec;  // host picture record of main_pic
    int16_t aux_mol;          // number of the AUXILIARY molecule
    int16_t aux_pic;          // its picture
    Far<PicRecord> aux_rec;   // host picture record of aux_pic
    int16_t file_menu;        // molecule file menu, 0 until built
    int16_t aux_from_file;    // 1: the AUXILIARY molecule was read from a file by this run
    int16_t aux_home_view;    // view a screen-picked AUXILIARY molecule came from
    int16_t aux_in_view2;     // 1 while aux_pic is shown in the auxiliary view
    char msg_buf[kFitMsgBytes];  // prompts and messages are formatted here
};
extern FitState fit;

// Back to the state at program start (for tests that run several dialogues).
void fit_reset();

int16_t FIT_GET_MOLS(int16_t* quit);
int16_t FIT_GET(int16_t which, int16_t* quit);
int16_t PICK_MOL_OR_ITEM(const char* prompt, int16_t* item, MolHeader** header, int16_t* atom,
                         int16_t* quit, int16_t colour);
int16_t FIT_GET_MOL(int16_t which, int16_t index);
int16_t FIT_DSP_COMPONENT(int16_t molecule, int16_t mode);
// The pair list, or nullptr: with quit 1 after the user quit (the list is then released
// already), with quit 0 on a failure.
PairBlock* FIT_GET_PAIRS(int16_t* quit);
int16_t FIT_APPEND_PAIR(PairBlock* list, const AtomPair* pair);
int16_t FIT_FREE_PAIRS(PairBlock* list);
int16_t FIT_TRANSFORM(const Vec3* aux_centroid, const Mat3* r, const Vec3* main_centroid,
                      double rms);
void FIT_CLEANUP(PairBlock* list);

// Gives the AUXILIARY molecule up: one read from a file is removed with its picture, one
// picked on the screen goes back unchanged into the view it came from, its marks removed.
// aux_mol and aux_pic are 0 afterwards. picture_first: a removed molecule's picture goes
// before the molecule (the order of the end of a run) rather than after it.
void fit_release_aux(bool picture_first);

// The whole program; its exit status (always 0).
int fit_main();
