/*
 * Binds main-window actions, by name, to handlers. Each handler gets its dialog through dialogOf,
 * so each dialog type has one instance, a direct child of the main window, that keeps its state
 * between openings. The backup entry picks the dialog or a direct server backup from the current
 * database kind. The extended functions open only after their password dialog succeeds.
 */
#include "SystemFeatures.h"

#include "AdminDialogs.h"
#include "BackupForm.h"
#include "LedSettingForm.h"
#include "SystemTasks.h"

#include "main/MainForm.h"

#include "bll/KVBLL.h"
#include "settings/RunValues.h"
#include "common/ProgramKind.h"

#include <QPointer>

namespace {

// Creates the dialog of type T under the main window on first use.
template <class T>
T* dialogOf(TMainForm* main)
{
    // With an empty name, findChild matches the first direct child of type T. Because new T(main)
    // makes the main window its parent, the next call finds that same child.
    if (T* existing = main->findChild<T*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new T(main);
}

} // namespace

TfmAbout* CreateAboutBox(TMainForm* main)
{
    return dialogOf<TfmAbout>(main);
}

void InstallSystemFeatures(TMainForm* main)
{
    main->setActionHandler(QStringLiteral("actModifyPassword"),
                           [main] { dialogOf<TfmModifyPasswordForm>(main)->ShowDialog(); });
    main->setActionHandler(QStringLiteral("actBackup"), [main] {
        // An embedded database opens the backup dialog. SQL Server is backed up at once with the
        // current settings, with no dialog.
        if (RunValues.DBSettings.isEmbedded())
            dialogOf<TfmBackupForm>(main)->ShowDialog(TfmBackupForm::Mode::Backup);
        else
            BackupSqlServerDatabase(RunValues.DBSettings);
    });
    main->setActionHandler(QStringLiteral("actExFunctions"), [main] {
        // The log entry and the settings dialog come only after the password dialog returns true;
        // the log is skipped when BLL is null.
        if (!dialogOf<TfmExPasswordForm>(main)->ShowDialog())
            return;
        if (BLL)
            BLL->WriteOperationLog(EditionText("进入扩展功能设置", "Extended Functions"));
        dialogOf<TfmExfunForm>(main)->ShowDialog();
    });
    main->setActionHandler(QStringLiteral("NOpLogs"), [main] { dialogOf<TfmOpLogsForm>(main)->ShowDialog(); });
    main->setActionHandler(QStringLiteral("actAbout"), [main] { CreateAboutBox(main)->exec(); });
    main->setActionHandler(QStringLiteral("actLedSetup"), [main] { dialogOf<TfmLedSettingForm>(main)->ShowDialog(); });
}
