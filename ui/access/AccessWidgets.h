#pragma once
// Small pieces the access pages and dialogs build themselves from.
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <initializer_list>

#include "common/FormHelpers.h"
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

// The work of a button that changes privileges or talks to controllers,
// run under the guard; nothing when the button's checks ended the action.
using TGuardedWork = std::function<void()>;
// The checks and questions of such a button. They run without the guard, so
// that the console's passes go on while their boxes show, and give the work.
using TGuardedSteps = std::function<TGuardedWork()>;

namespace access_detail {

// Runs work under the guard; while other work holds it, once it is free
// (hiding the dialog meanwhile calls it off). The button is on again after.
inline void RunUnderGuard(QPushButton* button, const TGuardedWork& work)
{
    ConsoleBusy busy(button->window());
    if (!busy) {
        ConsoleBusy::RunWhenFree(
            button, [button, work] { RunUnderGuard(button, work); }, [button] { button->setEnabled(true); });
        return;
    }
    Guarded(work);
    button->setEnabled(true);
}

inline void RunSteps(QPushButton* button, const TGuardedSteps& steps)
{
    button->setEnabled(false);
    TGuardedWork work;
    Guarded([&] { work = steps(); });
    if (!work) {
        button->setEnabled(true);
        return;
    }
    RunUnderGuard(button, work);
}

} // namespace access_detail

// Connects such a button. A click while other work holds the guard, or while
// input or work waits for it, is taken at once: the button greys out and its
// steps take their turn after the input given before it (ConnectWhenFree), so
// they see the choices as they were at the click, and a 取消 (Esc, the close
// button) given after it calls them off. The button is off while the steps
// and the work run and on again in every case; an error is shown, never
// passed on.
inline void ConnectGuarded(QPushButton* button, TGuardedSteps steps)
{
    ConnectWhenFree(button, [button, steps = std::move(steps)] { access_detail::RunSteps(button, steps); });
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
