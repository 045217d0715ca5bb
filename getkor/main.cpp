// getkor: loads KORIX molecule files (".KOR") of the molecules directory into the
// workspace, with the library's menu loop and the KORIX reader.
#include "getkor/korix.h"
#include "pclib/error/error.h"
#include "pclib/file/file.h"
#include "pclib/file/loader.h"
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

int main() { return pc_loader_main(kKindKor, PC_EFILE_READ_KORIXMOL, bad_path); }
