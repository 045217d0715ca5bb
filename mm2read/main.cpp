// mm2read: started by the host, imports an MM2 run as a new molecule.
#include "mm2read/mm2read.h"

int main()
{
    return mm2read_main();
}
