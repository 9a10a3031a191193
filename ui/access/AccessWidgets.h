#pragma once
// Small pieces the access pages and dialogs build themselves from.
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <initializer_list>

#include "common/WaitCursor.h"
#include "console/ConsoleBusy.h"

inline QLabel* PlainLabel(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    return l;
}

inline QPushButton* NamedButton(const QString& name, const QString& caption, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Runs work that changes privileges or talks to controllers under the guard;
// while other work holds it, this work waits for it (the button off
// meanwhile; closing the dialog calls it off). The button is disabled while the work runs and enabled again in
// every case; an error is shown, never passed on.
inline void RunGuarded(QPushButton* button, const std::function<void()>& work)
{
    ConsoleBusy busy(button->window());
    if (!busy) {
        button->setEnabled(false);
        ConsoleBusy::RunWhenFree(
            button,
            [button, work] {
                button->setEnabled(true);
                RunGuarded(button, work);
            },
            [button] { button->setEnabled(true); });
        return;
    }
    button->setEnabled(false);
    try {
        RunShowingError(work);
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    button->setEnabled(true);
}

// A row of buttons, each running a member of the page; what it raises is shown.
template <class Page>
struct TPageButton {
    const char* name;
    const char* caption;
    void (Page::*handler)();
};

template <class Page>
void AddPageButtons(QBoxLayout* row, Page* page, std::initializer_list<TPageButton<Page>> buttons)
{
    for (const TPageButton<Page>& d : buttons) {
        QPushButton* b = NamedButton(QLatin1String(d.name), QString::fromUtf8(d.caption), page);
        QObject::connect(b, &QPushButton::clicked, page, [page, h = d.handler] { RunShowingError([&] { (page->*h)(); }); });
        row->addWidget(b);
    }
    row->addStretch();
}
