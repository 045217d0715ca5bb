// fit: superimposes the AUXILIARY molecule on the MAIN one by atom pairs the user picks.
#include "fit/fit.h"

int main() { return fit_main(); }
