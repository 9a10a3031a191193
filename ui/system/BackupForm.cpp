/*
 * Drives the backup and restore dialog: ShowDialog sets the mode, button caption and title and
 * runs the dialog modally, and the action button calls RunBackup or RunRestore. Backup copies the
 * resolved database file to a dated file in BACKUP under the program folder. Restore asks for
 * confirmation and a file, then replaces the database while polling is held, closing the business
 * layer's SQL connection first and reloading its caches on success. Both report through Prompt,
 * write an operation log entry on success, and move the progress bar through progress.
 */
#include "BackupForm.h"

#include "console/ConsoleBusy.h"
#include "ui_BackupForm.h"

#include "PollingHold.h"
#include "SystemTasks.h"

#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/EditionTexts.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "db/FileBackup.h"
#include "settings/RunValues.h"

#include <QDateTime>
#include <QDir>

TfmBackupForm::TfmBackupForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::BackupForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmBackupForm"));
    ApplyEnglishCaptions(this, {{"取消", "Cancel"}});
    ConnectWhenFree(ui->bt1, [this] { bt1Click(); }); // after a running console step
    connect(ui->bt2, &QPushButton::clicked, this, &QDialog::reject);
}

TfmBackupForm::~TfmBackupForm() = default;

void TfmBackupForm::ShowDialog(Mode mode)
{
    m_mode = mode;
    // Hidden until an action starts; bt1Click resets it to zero and shows it.
    ui->pb1->setVisible(false);
    if (mode == Mode::Backup) {
        ui->bt1->setText(EditionText("备份", "Backup"));
        setWindowTitle(EditionText("数据库备份", "DB Backup"));
    } else {
        ui->bt1->setText(EditionText("选择还原", "Restore"));
        setWindowTitle(EditionText("数据库还原", "DB Restore"));
    }
    exec();
}

void TfmBackupForm::bt1Click()
{
    ui->pb1->setValue(0);
    ui->pb1->setVisible(true);
    // Disabled while the action runs, so the button cannot start it again before it returns.
    ui->bt1->setEnabled(false);
    if (m_mode == Mode::Backup)
        RunBackup();
    else
        RunRestore();
    ui->bt1->setEnabled(true);
    accept(); // the dialog closes whatever the outcome
}

QString TfmBackupForm::BackupFileName(const QString& dbFile, const QDateTime& time)
{
    // The folder is not created here; RunBackup makes BACKUP before building this name.
    return GetAppPath() + QStringLiteral("BACKUP/") + DatedBackupName(dbFile, time);
}

bool TfmBackupForm::progress(int percent)
{
    ui->pb1->setValue(percent);
    // Always returns true, so the progress callback never asks the copy or restore to stop.
    ProcessEventsWhileHeld();
    return true;
}

bool TfmBackupForm::RunBackup()
{
    const QString db = RunValues.DBSettings.resolvedDBFile();
    // mkpath creates the BACKUP folder if it is missing and leaves an existing one as it is.
    QDir().mkpath(GetAppPath() + QStringLiteral("BACKUP"));
    const QString target = BackupFileName(db, QDateTime::currentDateTime());
    QString error;
    if (!BackupEmbeddedDatabase(db, target, [this](int p) { return progress(p); }, &error)) {
        Prompt().message(EditionText("备份失败：", "Backup failed: ") + error, EditionText("系统提示", "Information"),
                         PromptService::Icon::Error);
        return false;
    }
    // Without a business layer the log entry is skipped, but the success message still shows.
    if (BLL)
        BLL->WriteOperationLog(EditionText("备份数据库: 备份至 %1", "DB Backup: To %1")
                                   .arg(target));
    Prompt().message(EditionText("备份成功！\r\n", "Backup Successed\r\n") + target + QStringLiteral("\r\n"),
                     EditionText("系统提示", "Information"), PromptService::Icon::Information);
    return true;
}

bool TfmBackupForm::RunRestore()
{
    // No is the default answer, so anything but Yes returns before a file is chosen.
    if (Prompt().question(EditionText("还原数据库前请务必确认已备份当前数据库，是否继续还原？", "Are you Restore ? "),
                          EditionText("系统提示", "Information"), PromptService::Buttons::YesNo, PromptService::Answer::No)
        != PromptService::Answer::Yes)
        return false;
    const QString chosen = Prompt().openFileName(windowTitle(), GetAppPath() + QStringLiteral("BACKUP"), QString());
    // A cancelled file dialog gives an empty name and returns without a message.
    if (chosen.isEmpty())
        return false;
    const QString db = RunValues.DBSettings.resolvedDBFile();
    bool ok = false;
    QString error;
    // If the body never runs, ok keeps its false start value and the busy text set below becomes
    // the error shown.
    const bool ran = RunWithPollingHeld([&] {
        ok = RestoreEmbeddedDatabase(chosen, db, [this](int p) { return progress(p); },
                                     [] {
                                         // Passed to the restore as the step that closes the
                                         // business layer's SQL connection; skipped when there is
                                         // no business layer.
                                         if (BLL)
                                             BLL->SQL.CloseConnection();
                                     },
                                     &error);
        // Caches are reloaded only after a successful restore, still inside the polling hold.
        if (ok)
            ReloadBusinessCaches();
    });
    if (!ran)
        error = EditionText("控制台正忙，请稍后再还原", "The console is busy, try again later");
    if (!ok) {
        Prompt().message(EditionText("还原失败：", "Restore failed: ") + error, EditionText("系统提示", "Information"),
                         PromptService::Icon::Error);
        return false;
    }
    if (BLL)
        BLL->WriteOperationLog(EditionText("还原数据库: 从%1还原！", "Restore: From %1")
                                   .arg(chosen));
    Prompt().message(EditionText("还原成功！\r\n", "Success！\r\n"), EditionText("系统提示", "Information"),
                     PromptService::Icon::Information);
    return true;
}
