#pragma once
// The hourglass cursor while an operation runs, and UI entries that show the
// error an operation raises instead of passing it on.
#include <QApplication>
#include <functional>

#include "common/Errors.h"
#include "common/Prompt.h"

class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// Runs work; a KvError it raises is shown and gives false.
inline bool RunShowingError(const std::function<void()>& work)
{
    try {
        work();
    } catch (const KvError& e) {
        ShowError(e.message());
        return false;
    }
    return true;
}
