// The two views (requests 18, 19, 24, 25, 39): which is current, and which view shows a
// picture.
#include "platform/host/services.h"

namespace host {

// The auxiliary view is number 2 and the main view 1. Without a root the request does nothing.
void serve_view_aux(Request*)
{
    if (HostRoot* r = root())
        r->current_view = 2;
}

void serve_view_main(Request*)
{
    if (HostRoot* r = root())
        r->current_view = 1;
}

void serve_current_view(Request* rq)
{
    HostRoot* r = root();
    // 0 is the answer when there is no root.
    put_r16(rq, r ? r->current_view : 0);
}

void serve_view_show(Request* rq)
{
    int16_t view = arg16(rq, 1), id = arg16(rq, 2);
    HostPicture* pic = picture_find(id);
    if (!pic || (view != 1 && view != 2)) {
        log_note(pic ? "no such view" : "unknown picture");
        put_r16(rq, 1);
        return;
    }
    // A picture holds one view number, so showing it in one view takes it out of the other. The
    // current view stays unchanged.
    pic->view = view;
    put_r16(rq, 0);
}

// Gives no result to the caller; a refusal is only logged.
void serve_view_take_out(Request* rq)
{
    int16_t view = arg16(rq, 1), id = arg16(rq, 2);
    HostPicture* pic = picture_find(id);
    if (!pic) {
        log_note("unknown picture");
        return;
    }
    if (pic->view != view) {
        log_note("not in that view");
        return;
    }
    // 0 means shown in neither view.
    pic->view = 0;
}

}  // namespace host
