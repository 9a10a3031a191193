// Whether the console's busy guard takes a window manager to give the focus
// back after a window closed (wsinput::ManagesFocus): offscreen never; on X
// only while one has announced itself on the root window and still runs.
// The X cases run under --window-manager (an Xvfb and openbox of the test's
// own, see support/XSession.h).
#include "console/WindowManagerCheck.h"
#include "console/WindowSystemInput.h"
#include "support/WaitFor.h"
#include "support/XSession.h"

#include <QGuiApplication>
#include <cstdlib>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

bool ManagesFocus()
{
    return wsinput::ManagesFocus();
}

bool NoManager()
{
    return !wsinput::ManagesFocus();
}

// A connection of the test's own to the X server, to look at and change
// what the root window announces.
class XClient {
public:
    XClient()
        : m_c(xcb_connect(nullptr, nullptr))
    {
        const char name[] = "_NET_SUPPORTING_WM_CHECK";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof name - 1, name), nullptr);
        m_check = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(atom);
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~XClient() { xcb_disconnect(m_c); }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool ok() const { return !xcb_connection_has_error(m_c) && m_check != XCB_ATOM_NONE; }
    xcb_window_t root() const { return m_root; }

    // An unmapped window of this connection.
    xcb_window_t newWindow()
    {
        const xcb_window_t w = xcb_generate_id(m_c);
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        sync();
        return w;
    }

    // Sets on's _NET_SUPPORTING_WM_CHECK to names, or removes it (NONE);
    // the server has applied it when this returns.
    void setCheck(xcb_window_t on, xcb_window_t names)
    {
        if (names == XCB_WINDOW_NONE)
            xcb_delete_property(m_c, on, m_check);
        else
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, on, m_check, XCB_ATOM_WINDOW, 32, 1, &names);
        sync();
    }

    // What on's _NET_SUPPORTING_WM_CHECK names; NONE without one.
    xcb_window_t check(xcb_window_t on) { return wsinput::WindowProperty(m_c, on, m_check); }

    bool exists(xcb_window_t w)
    {
        xcb_generic_error_t* error = nullptr;
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), &error);
        const bool there = reply != nullptr;
        std::free(reply);
        std::free(error);
        return there;
    }

private:
    // A round trip: the server has handled every request sent before it.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_connection_t* m_c;
    xcb_atom_t m_check = XCB_ATOM_NONE;
    xcb_window_t m_root = XCB_WINDOW_NONE;
};

// The session's window manager, running (started again when an earlier test
// of this process stopped it).
XSession* RunningManager()
{
    XSession* session = XSession::current();
    std::string error;
    if (session && !session->startManager(&error))
        ADD_FAILURE() << error;
    return session;
}

#define SKIP_UNLESS_ON_X()                                                                                             \
    if (!XSession::current() || QGuiApplication::platformName() != QLatin1String("xcb"))                               \
    GTEST_SKIP() << "runs on an X server of its own (--window-manager)"

} // namespace

TEST(WindowManagerTest, OffscreenNothingGivesTheFocusBack)
{
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "runs offscreen";
    EXPECT_FALSE(wsinput::ManagesFocus());
}

// A window manager that ends as at a log-out: from then on none gives the
// focus back; one started again does.
TEST(WindowManagerTest, AStoppedManagerGivesNoFocusBack)
{
    SKIP_UNLESS_ON_X();
    XSession* session = RunningManager();
    ASSERT_TRUE(WaitFor(ManagesFocus));

    session->stopManager();
    ASSERT_TRUE(WaitFor(NoManager));

    std::string error;
    ASSERT_TRUE(session->startManager(&error)) << error;
    EXPECT_TRUE(WaitFor(ManagesFocus));
}

// A window manager that dies leaves its announcement on the root window,
// naming a window that went with it; a root without one, or one naming a
// window that does not name itself back, announces no manager either.
TEST(WindowManagerTest, OnlyALiveAnnouncementCounts)
{
    SKIP_UNLESS_ON_X();
    XSession* session = RunningManager();
    XClient x;
    ASSERT_TRUE(x.ok());
    const xcb_window_t announced = x.check(x.root());
    ASSERT_NE(announced, XCB_WINDOW_NONE);
    ASSERT_TRUE(WaitFor(ManagesFocus));

    session->stopManager(SIGKILL);
    ASSERT_TRUE(WaitFor([&] { return !x.exists(announced); }));
    ASSERT_EQ(x.check(x.root()), announced) << "the root keeps the dead manager's announcement";
    ASSERT_TRUE(WaitFor(NoManager));

    // A stand-in announcing itself as a window manager does, between the
    // cases, so that each answer is read afresh.
    const xcb_window_t standIn = x.newWindow(), other = x.newWindow();
    const struct {
        const char* state;
        xcb_window_t rootNames;
        xcb_window_t standInNames;
    } cases[] = {
        {"the root names a window without the property", standIn, XCB_WINDOW_NONE},
        {"the root names a window that names another", standIn, other},
        {"the root has no property (no manager ever ran)", XCB_WINDOW_NONE, standIn},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        x.setCheck(standIn, standIn);
        x.setCheck(x.root(), standIn);
        ASSERT_TRUE(WaitFor(ManagesFocus));

        x.setCheck(standIn, c.standInNames);
        x.setCheck(x.root(), c.rootNames);
        EXPECT_TRUE(WaitFor(NoManager));
    }
}
