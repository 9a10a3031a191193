#pragma once
// Whether a window manager runs on an X server, asked through libxcb. Kept
// in a header of its own so that the tests' own X session asks the same way
// before any Qt runs.
#include <cstdlib>
#include <xcb/xcb.h>

namespace wsinput {

// The window a window property of type WINDOW names; XCB_WINDOW_NONE when
// the window or the property is missing. An error (the window is gone) comes
// back here, not to whoever reads the connection's events.
inline xcb_window_t WindowProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property)
{
    xcb_generic_error_t* error = nullptr;
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_WINDOW, 0, 1), &error);
    xcb_window_t named = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        named = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    std::free(error);
    return named;
}

// Whether a window manager has announced itself on a root window of the X
// server (EWMH): the root's _NET_SUPPORTING_WM_CHECK names a window whose own
// _NET_SUPPORTING_WM_CHECK names itself. One that has died leaves the root's
// property behind, naming a window that has gone with it.
inline bool WindowManagerAnnounced(xcb_connection_t* c)
{
    if (!c || xcb_connection_has_error(c))
        return false;
    static const char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof kCheck - 1, kCheck), nullptr); // only if it exists
    const xcb_atom_t check = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(atom);
    if (check == XCB_ATOM_NONE)
        return false; // no window manager has announced itself on this server yet
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(c)); roots.rem; xcb_screen_next(&roots)) {
        const xcb_window_t named = WindowProperty(c, roots.data->root, check);
        if (named != XCB_WINDOW_NONE && WindowProperty(c, named, check) == named)
            return true;
    }
    return false;
}

} // namespace wsinput
