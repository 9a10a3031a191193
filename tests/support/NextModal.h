#pragma once
#include "support/GuiHelpers.h"

#include <QDialog>

// Runs act on the next modal dialog once it is shown; closes it afterwards
// when it is still open.
inline void OnNextModal(std::function<void(QWidget*)> act)
{
    WhenModal([act](QWidget* w) {
        act(w);
        if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
            d->reject();
    });
}
