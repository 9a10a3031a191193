#pragma once
// Mouse clicks as a window system gives them: queued through Qt's platform
// interface to the widget's window, and taken by the window only when its
// thread runs events that include user input. Header only; link Qt6::GuiPrivate.
#include <QPoint>
#include <QWidget>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

// A press and a release of the left button at at (in target's coordinates).
inline void QueueClickAt(QWidget* target, const QPoint& at)
{
    QWidget* top = target->window();
    QWindow* w = top->windowHandle();
    const QPointF local = target->mapTo(top, at);
    const QPointF global = w->mapToGlobal(local.toPoint());
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        w, local, global, Qt::LeftButton, Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
        w, local, global, Qt::NoButton, Qt::LeftButton, QEvent::MouseButtonRelease);
}

// A click in the middle of target.
inline void QueueClick(QWidget* target)
{
    QueueClickAt(target, target->rect().center());
}
