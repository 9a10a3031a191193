#pragma once
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>

// Runs act on the next modal dialog once it is shown; closes it afterwards
// when it is still open.
inline void OnNextModal(std::function<void(QWidget*)> act)
{
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible())
            return;
        poll->stop();
        poll->deleteLater();
        act(w);
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            d->reject();
    });
    poll->start();
}
