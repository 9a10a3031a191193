/*
 * Starts the big-screen program. It sets the program kind, locale, translation, fonts and prompt
 * service, then takes a per-session lock file so that only one copy runs. A second copy shows a
 * message and returns 0; otherwise the main frame runs the event loop, and its closed signal quits
 * the application. The prompt service is cleared on both paths before returning.
 */
#include "BigScreenStart.h"

#include "MainFrm.h"

#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "common/QtTranslation.h"
#include "fonts/FontSetup.h"
#include "settings/BigScreenSettings.h"

#include <QApplication>
#include <QDir>
#include <QLockFile>
#include <QStandardPaths>

QString BigScreenLockPath()
{
    // Falls back to the temporary directory when there is no runtime directory.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/Application.Title_one.lock");
}

bool TakeBigScreenLock(QLockFile& lock)
{
    // A lock left by a copy that has ended is taken over.
    lock.setStaleLockTime(0);
    // A timeout of 0 returns at once instead of waiting.
    return lock.tryLock(0);
}

int RunBigScreenProgram(PromptService& prompt)
{
    SetProgramKind(ProgramKind::BigScreen);
    UseEditionLocale(ProgramKind::BigScreen);
    InstallChineseQtTranslation();
    SetupFontSubstitutions();
    SetPromptService(&prompt);
    // The lock is held as long as this object lives, which is the whole run of the window.
    QLockFile lock(BigScreenLockPath());
    if (!TakeBigScreenLock(lock)) {
        Prompt().message(QStringLiteral("LunerraLCD程序已经在运行！"), QStringLiteral("提示"),
                         PromptService::Icon::Information);
        SetPromptService(nullptr);
        return 0;
    }
    int code = 0;
    {
        TMainFrm frm(LoadBigScreenSettings());
        // Queued, so quit runs after the closed signal's handlers return.
        QObject::connect(&frm, &TMainFrm::closed, qApp, &QApplication::quit, Qt::QueuedConnection);
        frm.show();
        code = QApplication::exec();
    }
    SetPromptService(nullptr);
    return code;
}
