// getkor: loads KORIX molecule files (".KOR") of the molecules directory into the
// workspace, with getmol's menu loop and the KORIX reader.
#include "getkor/korix.h"
#include "getmol/loader.h"
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/host/host.h"

namespace {

void bad_path()
{
    UTL_MSG_CLEAR(0);
    host_show_text(5, 23, "** ERROR ** Path to molecules is bad");
    UTL_MSG_SHOW("Use CONFIGURE SYSTEM to change");
    UTL_MSG_CLEAR(0);
    set_path(saved_path);
}

}  // namespace

int main()
{
    get_mol_reader = PC_EFILE_READ_KORIXMOL;
    return pc_loader_main(kKindKor, bad_path);
}
