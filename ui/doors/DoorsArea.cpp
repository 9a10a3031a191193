/*
 * Keeps one set of door dialogs for the current main window and connects that window's actions to
 * them. Each action creates its dialog on first use, with the window as parent, and shows it.
 */
#include "DoorsArea.h"

#include <QAction>
#include <QPointer>

#include "AntiBackForms.h"
#include "CardUserForms.h"
#include "PasswordForms.h"
#include "WarnSetForms.h"
#include "common/ProgramKind.h"
#include "main/MainForm.h"

namespace {

TDoorsArea g_area;
// QPointer becomes null when the window is destroyed, so DoorsArea then returns null instead of
// dialogs owned by a window that no longer exists.
QPointer<TMainForm> g_main;

// Creates the form only on the first call for an area and reuses it afterwards.
template <class F>
F* ensure(F*& form, TMainForm* main)
{
    if (!form)
        form = new F(main);
    return form;
}

} // namespace

TDoorsArea* DoorsArea()
{
    return g_main ? &g_area : nullptr;
}

void InstallDoorsArea(TMainForm* main)
{
    // The dialogs belong to the window; a new window starts without them.
    g_area = TDoorsArea{};
    // The handlers capture a pointer to the file-level area, which stays valid for the whole
    // process.
    g_main = main;
    TDoorsArea* a = &g_area;
    // The English edition has no alarm settings.
    if (!IsEnglishEdition())
        main->setActionHandler(QStringLiteral("actPeripheral"), [main, a] { ensure(a->warnSet, main)->ShowDialog(); });
    main->setActionHandler(QStringLiteral("actPasswordManage"), [main, a] { ensure(a->passwords, main)->ShowDialog(); });
    main->setActionHandler(QStringLiteral("actAntiBack"), [main, a] { ensure(a->antiBack, main)->ShowDialog(); });
    main->setActionHandler(QStringLiteral("actInterLock"), [main, a] { ensure(a->interLock, main)->ShowDialog(); });
    main->setActionHandler(QStringLiteral("actMoreCards"), [main, a] { ensure(a->moreCards, main)->ShowDialog(); });
    main->setActionHandler(QStringLiteral("actFirstCard"), [main, a] { ensure(a->firstCard, main)->ShowDialog(); });
}
