// getmol: loads molecule files (".MOL") of the molecules directory into the workspace,
// one menu pick at a time, until the user leaves the menu.
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/file/loader.h"
#include "pclib/host/host.h"

namespace {

void bad_path()
{
    UTL_MSG_CLEAR(0);
    host_show_text(5, 23, "*** ERROR: Path to molecules is bad ***");
    host_show_text(5, 16, "Use CONFIGURE SYSTEM to change it");
    host_msg_done41();
    UTL_MSG_CLEAR(0);
}

}  // namespace

int main() { return pc_loader_main(kKindMol, PC_EFILE_READ_MOL, bad_path); }
