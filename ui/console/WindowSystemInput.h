#pragma once
// The window system's input events as Qt hands them to the user-interface
// thread, seen before Qt delivers them, kept and handed back later, and the
// facts of Qt's state and of the window system the console's guard asks for.
//
// Everything here rests on Qt's private GUI and core API
// (QWindowSystemInterfacePrivate and its event queue and handler,
// QGuiApplicationPrivate::isWindowBlocked, QThreadData::loopLevel), written
// against Qt 6.4 (Debian 12's 6.4.2). An update of Qt touches this file and
// its source only; kvui links Qt6::GuiPrivate for it, and libxcb for asking
// the X server whether a window manager runs.
#include <QEvent>
#include <QPointF>
#include <QString>
#include <Qt>
#include <functional>
#include <memory>

class QWindow;

namespace wsinput {

enum class Kind { Mouse, Wheel, Key, Touch, Close, EnterLeave, Other };

// One event of the window system while it is handled (a view, not a copy).
class Event {
public:
    explicit Event(const void* event)
        : m_event(event)
    {
    }

    Kind kind() const;
    bool isUserInput() const;
    // The window it is for (a key's may be none: the focus window's).
    QWindow* window() const;

    // Mouse: press, double-click, release or move; buttons held after it.
    QEvent::Type mouseType() const;
    Qt::MouseButton button() const;
    Qt::MouseButtons buttons() const;
    // Mouse and wheel: the pointer; touch: its first point.
    QPointF globalPos() const;
    bool hasPoint() const;

    // Touch: begin, update, end or cancel.
    QEvent::Type touchType() const;

    // Key: press or release, the key, its modifiers, its text.
    QEvent::Type keyType() const;
    int key() const;
    Qt::KeyboardModifiers modifiers() const;
    QString text() const;
    bool isAutoRepeat() const;

    // Whether this is the event a token of Copy::handOn names.
    bool is(const void* token) const { return token && token == m_event; }
    const void* raw() const { return m_event; }

private:
    const void* m_event;
};

// A copy of an input event, handed on to Qt later.
class Copy {
public:
    ~Copy();
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    Event view() const { return Event(m_event); }
    // Sends a key to another window, or a pointer event to another window
    // at the same point of the screen.
    void moveTo(QWindow* window);
    // Gives the event back to the front of Qt's queue (Qt owns it from now
    // on) and wakes the thread; the token names it when Qt hands it to the
    // handler.
    const void* handOn();

private:
    friend std::unique_ptr<Copy> CopyOf(const Event& e);
    explicit Copy(void* event)
        : m_event(event)
    {
    }
    void* m_event;
};

// A copy of e; nullptr for kinds that are not kept (only mouse, wheel, key,
// touch and close events are).
std::unique_ptr<Copy> CopyOf(const Event& e);

// Sees every event of the window system before Qt delivers it: handler
// returns whether the event was taken care of (kept, dropped, or delivered
// with Deliver). Installed once; a second call replaces the handler.
void InstallHandler(std::function<bool(const Event&)> handler);
// Delivers an event to Qt now (inside the handler); what Qt answers.
bool Deliver(const Event& e);

// Whether events of the window system wait for Qt to take them.
bool EventsQueued();

// Whether a window manager moves the focus: it gives it back to a shown
// window after the focus window closed. On X only while one runs (it has
// announced itself on the root window and its check window still exists;
// the answer is at most 500 ms old); a platform without one (offscreen,
// minimal) leaves the focus where it was; others (Wayland) always do.
bool ManagesFocus();

// Event loops running on the user-interface thread (exec of dialogs and
// boxes; processEvents does not count).
int EventLoopLevel();
// Whether a modal window keeps input from window.
bool IsBlocked(QWindow* window);

} // namespace wsinput
