// minim: the minimiser command (minim/program.cpp).
#include <cstdlib>

#include "minim/minim.h"

int main() { std::exit(minim_main()); }
