#pragma once
// Keys as a real keyboard under a window system gives them: queued through
// Qt's platform interface to a window, taken only when events run. A
// modifier is a key event of its own: Shift is pressed before ":" and
// released after it, Ctrl+A is a Control press, A with Control, the releases.
// Header only (the support library has no widgets); link Qt6::GuiPrivate.
#include <QApplication>
#include <QString>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include "support/WaitFor.h"

// Shows field's window, makes it the active window and gives field the
// focus; whether field has it. The window system's own events (the
// activation) are delivered first, so none moves the focus among the keys.
inline bool FocusForKeys(QWidget* field)
{
    QWidget* top = field->window();
    top->show();
    if (!WaitFor([&] { return top->windowHandle() && top->windowHandle()->isExposed(); }))
        return false;
    top->activateWindow();
    top->windowHandle()->requestActivate();
    const auto settled = [&] {
        return QWindowSystemInterface::windowSystemEventsQueued() == 0 && QGuiApplication::focusWindow() == top->windowHandle()
               && QApplication::activeWindow() == top;
    };
    if (!WaitFor(settled))
        return false;
    field->setFocus(Qt::OtherFocusReason);
    return WaitFor([&] { return settled() && field->hasFocus(); });
}

// Runs events until every queued key has been delivered; whether it was.
inline bool DeliverQueuedKeys()
{
    return WaitFor([] { return QWindowSystemInterface::windowSystemEventsQueued() == 0; });
}

inline void QueueKey(QWindow* w, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(w, type, key, modifiers, text);
}

// A modifier pressed on its own, key with it (text as the key gives it),
// then both released, as a keyboard sends them.
inline void QueueChord(QWindow* w, int modifierKey, Qt::KeyboardModifier modifier, int key, const QString& text)
{
    QueueKey(w, QEvent::KeyPress, modifierKey, Qt::NoModifier);
    QueueKey(w, QEvent::KeyPress, key, modifier, text);
    QueueKey(w, QEvent::KeyRelease, key, modifier, text);
    QueueKey(w, QEvent::KeyRelease, modifierKey, modifier);
}

// Ctrl+A to the window of field.
inline void QueueSelectAll(QWidget* field)
{
    QueueChord(field->window()->windowHandle(), Qt::Key_Control, Qt::ControlModifier, Qt::Key_A, QStringLiteral("\x01"));
}

// A key that types no text (Backspace, Delete, the arrows, Home, End)
// pressed and released to the window of field.
inline void QueueKeyClick(QWidget* field, int key)
{
    QWindow* w = field->window()->windowHandle();
    QueueKey(w, QEvent::KeyPress, key, Qt::NoModifier);
    QueueKey(w, QEvent::KeyRelease, key, Qt::NoModifier);
}

// Enter (the Return key, text "\r") pressed and released to window w.
inline void QueueEnter(QWindow* w)
{
    QueueKey(w, QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QueueKey(w, QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
}

// Printable ASCII key by key to the window of field; a character typed with
// Shift on a US layout (":", capitals) has the Shift press of its own. "\b"
// is the Backspace key, "\x7f" the Delete key.
inline void QueueText(QWidget* field, const QString& text)
{
    static const QString shifted = QStringLiteral("~!@#$%^&*()_+{}|:\"<>?");
    QWindow* w = field->window()->windowHandle();
    for (const QChar c : text) {
        if (c == u'\b' || c == u'\x7f') {
            QueueKeyClick(field, c == u'\b' ? Qt::Key_Backspace : Qt::Key_Delete);
            continue;
        }
        const int key = c.toUpper().unicode(); // Qt's key codes of printable ASCII
        const QString t(c);
        if (c.isUpper() || shifted.contains(c)) {
            QueueChord(w, Qt::Key_Shift, Qt::ShiftModifier, key, t);
        } else {
            QueueKey(w, QEvent::KeyPress, key, Qt::NoModifier, t);
            QueueKey(w, QEvent::KeyRelease, key, Qt::NoModifier, t);
        }
    }
}

// Ctrl+A, then text, into field (which must have the focus); whether every
// key was delivered.
inline bool TypeOverQueued(QWidget* field, const QString& text)
{
    QueueSelectAll(field);
    QueueText(field, text);
    return DeliverQueuedKeys();
}
