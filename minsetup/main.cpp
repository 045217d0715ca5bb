// minsetup: started by the host, sets up a molecule for minim.
#include "minsetup/program.h"

int main()
{
    return minsetup_main();
}
