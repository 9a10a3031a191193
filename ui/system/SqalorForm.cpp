/*
 * Dialog that edits RunValues.DBSettings. loadControls fills the controls from it and ControlsInfo
 * reads them back into a TSqalorInfo. Save checks that record first: a name check and connection
 * test for SQL Server, or a schema check of the file for the embedded kind. Only then does it copy
 * the record into RunValues and write it, and a failed write puts the old values back. The other
 * buttons hand the record to the SystemTasks functions or to a backup dialog made on first use.
 * ckb1 and ckb2 act as one two-way choice that setKind keeps in step.
 */
#include "SqalorForm.h"

#include "ui_SqalorForm.h"

#include "BackupForm.h"
#include "SystemTasks.h"

#include "common/AppPath.h"
#include "common/EditionTexts.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "db/FileBackup.h"
#include "db/SqlServerAdmin.h"

#include "NumberedMessage.h"

#include <QApplication>
#include <QSignalBlocker>

namespace {

// Disables a button until the scope ends, whatever happens.
class ButtonBusy {
public:
    // The button is disabled and, with hourglass, a wait cursor pushed; the destructor undoes
    // both, so an early return still re-enables the button.
    explicit ButtonBusy(QPushButton* b, bool hourglass = false)
        : m_button(b)
        , m_cursor(hourglass)
    {
        m_button->setEnabled(false);
        if (m_cursor)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    // The cursor is restored only when this guard pushed one, which keeps the application's
    // override cursor stack balanced. Copying is deleted so each guard restores only once.
    ~ButtonBusy()
    {
        if (m_cursor)
            QApplication::restoreOverrideCursor();
        m_button->setEnabled(true);
    }
    ButtonBusy(const ButtonBusy&) = delete;
    ButtonBusy& operator=(const ButtonBusy&) = delete;

private:
    QPushButton* m_button;
    bool m_cursor;
};

} // namespace

// bt2 closes with reject and saves nothing; every other button runs its own handler.
TfmSqalorForm::TfmSqalorForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SqalorForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmSqalorForm"));
    ApplyEnglishCaptions(this, {{"SQL Server数据库设置", "SQL Server Database Settings"},
                                {"选择Access数据库方式", "File Database"},
                                {"选择SQL Server数据库方式", "SQL Server Database"},
                                {"数据库文件：", "Database File:"},
                                {"备份数据库", "Backup Database"},
                                {"还原数据库", "Restore Database"},
                                {"连接使用：", "Connect With:"},
                                {"Windows身份认证", "Windows Authentication"},
                                {"SQL Server身份认证", "SQL Server Authentication"},
                                {"登录名", "Login"},
                                {"密码", "Password"},
                                {"数据库名：", "Database:"},
                                {"测试连接", "Test Connection"},
                                {"创建数据库", "Create Database"},
                                {"保存配置", "Save"},
                                {"退出", "Exit"}});
    connect(ui->ckb1, &QCheckBox::clicked, this, &TfmSqalorForm::ckb1Click);
    connect(ui->ckb2, &QCheckBox::clicked, this, &TfmSqalorForm::ckb2Click);
    connect(ui->bt1, &QPushButton::clicked, this, &TfmSqalorForm::bt1Click);
    connect(ui->bt2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->bt3, &QPushButton::clicked, this, &TfmSqalorForm::bt3Click);
    connect(ui->bt5, &QPushButton::clicked, this, &TfmSqalorForm::bt5Click);
    connect(ui->bt6, &QPushButton::clicked, this, &TfmSqalorForm::bt6Click);
    connect(ui->bt7, &QPushButton::clicked, this, &TfmSqalorForm::bt7Click);
    connect(ui->bt8, &QPushButton::clicked, this, &TfmSqalorForm::bt8Click);
    connect(ui->bt9, &QPushButton::clicked, this, &TfmSqalorForm::bt9Click);
    // The controls are filled here too, so the dialog is usable even when run with exec rather
    // than ShowDialog.
    FormCreate();
}

TfmSqalorForm::~TfmSqalorForm() = default;

void TfmSqalorForm::FormCreate()
{
    loadControls();
}

// Reloading drops edits left from an earlier Exit. The dialog result is not returned; a successful
// save shows only in RunValues.
void TfmSqalorForm::ShowDialog()
{
    loadControls();
    exec();
}

// ShownPath converts the stored file text for display, and ControlsInfo turns it back. Only DBType
// 1 shows the embedded kind; any other value shows SQL Server.
void TfmSqalorForm::loadControls()
{
    const TSqalorInfo& db = RunValues.DBSettings;
    ui->edt1->setText(ShownPath(db.DBFile));
    ui->edt2->setText(db.Server);
    ui->edt3->setText(db.UserName);
    ui->edt4->setText(db.Password);
    ui->edt5->setText(db.DataBase);
    if (db.IsWindowsLogin)
        ui->rb1->setChecked(true);
    else
        ui->rb2->setChecked(true);
    setKind(db.DBType == 1);
}

// Both boxes are set while their signals are blocked, so no connected handler runs between the two
// changes. Only the group box of the chosen kind is enabled.
void TfmSqalorForm::setKind(bool embedded)
{
    const QSignalBlocker b1(ui->ckb1);
    const QSignalBlocker b2(ui->ckb2);
    ui->ckb1->setChecked(embedded);
    ui->ckb2->setChecked(!embedded);
    ui->rzgrpbx1->setEnabled(embedded);
    ui->rzgrpbx2->setEnabled(!embedded);
}

// Clicking either box flips the kind: unticking ckb1 selects SQL Server, and ticking ckb2 does the
// same.
void TfmSqalorForm::ckb1Click()
{
    setKind(ui->ckb1->isChecked());
}

void TfmSqalorForm::ckb2Click()
{
    setKind(!ui->ckb2->isChecked());
}

// DBType is 2 when ckb2 is ticked and 1 otherwise, the same values loadControls reads.
TSqalorInfo TfmSqalorForm::ControlsInfo(const QString& catalog) const
{
    TSqalorInfo i;
    i.DBType = ui->ckb2->isChecked() ? 2 : 1;
    // The file is shown in this system's form; untouched, the stored text stays as it is.
    const QString& stored = RunValues.DBSettings.DBFile;
    // If edt1 still shows ShownPath(stored), the stored text is kept. Saving without touching the
    // field therefore leaves DBFile unchanged, instead of replacing it with its displayed form.
    i.DBFile = ui->edt1->text() == ShownPath(stored) ? stored : ui->edt1->text();
    i.Server = ui->edt2->text();
    i.IsWindowsLogin = ui->rb1->isChecked();
    // An empty catalog, the default, keeps the name typed in edt5.
    i.DataBase = catalog.isEmpty() ? ui->edt5->text() : catalog;
    i.UserName = ui->edt3->text();
    i.Password = ui->edt4->text();
    // Runs last, once every field it may use has been set.
    BuildConnectionInfo(i);
    return i;
}

// The test works while the embedded kind is ticked too, because WithCatalog forces DBType 2 on the
// record it tests.
void TfmSqalorForm::bt3Click()
{
    const ButtonBusy busy(ui->bt3, true);
    const TSqalorInfo info = ControlsInfo();
    QString error;
    if (!CheckDatabaseName(info.DataBase, &error)) {
        ShowError(error);
        return;
    }
    QString reason;
    if (TestSqlServer(WithCatalog(info, info.DataBase), &reason))
        ShowInfoNumbered(3, QStringLiteral("连接成功!"));
    else
        ShowInfoNumbered(0, NumberedMessage(4, QStringLiteral("连接失败!")) + QStringLiteral("\r\n") + reason);
}

// m_info is filled before validation. Every failure returns before RunValues is touched, so a
// rejected save changes nothing but m_info.
void TfmSqalorForm::bt1Click()
{
    m_info = ControlsInfo();
    if (m_info.DBType == 2) {
        QString error;
        if (!CheckDatabaseName(m_info.DataBase, &error)) {
            ShowError(error);
            return;
        }
        QString reason;
        if (!TestSqlServer(m_info, &reason)) {
            Prompt().message(EditionText("数据库连接测试失败，请重新确认各参数设置！\r\n", "The database connection test failed, please check the settings!\r\n") + reason,
                             EditionText("系统提示", "Information"), PromptService::Icon::Error);
            return;
        }
    } else {
        // The file is taken as the programs will take it: from the program folder when relative.
        QString reason;
        // The Schema check looks inside the file, not just whether it exists.
        if (!CheckEmbeddedDatabaseFile(m_info.resolvedDBFile(), &reason, DatabaseFileCheck::Schema)) {
            Prompt().message(EditionText("数据库文件检查失败，请重新确认数据库文件！\r\n", "The database file check failed, please check the database file!\r\n") + reason,
                             EditionText("系统提示", "Information"), PromptService::Icon::Error);
            return;
        }
    }
    // The running program keeps its date quote and connection description.
    const TSqalorInfo before = RunValues.DBSettings;
    TSqalorInfo& db = RunValues.DBSettings;
    db.DBType = m_info.DBType;
    db.DBFile = m_info.DBFile;
    db.Server = m_info.Server;
    db.IsWindowsLogin = m_info.IsWindowsLogin;
    db.DataBase = m_info.DataBase;
    db.UserName = m_info.UserName;
    db.Password = m_info.Password;
    QString error;
    // SaveDBSettings gets both the new and the old values. On failure the in-memory settings go
    // back to before, so they match what was last saved.
    if (!SaveDBSettings(db, before, &error)) {
        db = before;
        Prompt().message(EditionText("数据库设置保存失败：%1", "Database settings not saved: %1").arg(error), EditionText("系统提示", "Information"),
                         PromptService::Icon::Error);
        return;
    }
    Prompt().message(EditionText("数据库设置已保存，请重启相关程序后生效！", "Database settings saved; restart the programs to use them!"), EditionText("系统提示", "Information"),
                     PromptService::Icon::Warning);
    // Set only after a successful save; accept then closes the dialog.
    RunValues.RestartRequested = true;
    accept();
}

// One backup dialog is made on first use, with this dialog as its parent, and reused for both
// modes.
void TfmSqalorForm::openBackup(bool restore)
{
    if (!m_backup)
        m_backup = new TfmBackupForm(this);
    m_backup->ShowDialog(restore ? TfmBackupForm::Mode::Restore : TfmBackupForm::Mode::Backup);
}

void TfmSqalorForm::bt5Click()
{
    openBackup(false);
}

void TfmSqalorForm::bt6Click()
{
    openBackup(true);
}

void TfmSqalorForm::bt7Click()
{
    // The button is disabled only after the user confirms, and only for the creation itself.
    // CreateSqlServerDatabase shows its own messages, so its result is not used here.
    if (!AskYesNo(EditionText("建议使用SQLServer管理工具创建数据库，\r\n并建议数据库文件不要存放在Windows系统盘！是否继续创建？\r\n", "Creating the database with the SQL Server tools is recommended,\r\nand its files should not be on the system disk! Continue?\r\n"),
                  EditionText("系统提示", "Information")))
        return;
    const ButtonBusy busy(ui->bt7, true);
    CreateSqlServerDatabase(ControlsInfo());
}

void TfmSqalorForm::bt8Click()
{
    const TSqalorInfo info = ControlsInfo();
    // Remote servers are refused before the button is disabled. BackupSqlServerDatabase repeats
    // that check and also checks the name.
    if (!CheckLocalSqlServer(info))
        return;
    const ButtonBusy busy(ui->bt8, true);
    BackupSqlServerDatabase(info);
}

void TfmSqalorForm::bt9Click()
{
    const TSqalorInfo info = ControlsInfo();
    if (!CheckLocalSqlServer(info))
        return;
    // No hourglass here, because the question and the file dialog are shown while the guard is
    // held. The wait cursor is set by hand around the restore alone.
    const ButtonBusy busy(ui->bt9);
    // The default answer is No, so the restore goes ahead only on an explicit Yes.
    if (Prompt().question(EditionText("还原数据库前请务必确认已备份当前数据库，是否继续还原？", "Make sure the current database is backed up before restoring. Continue?"), EditionText("系统提示", "Information"),
                          PromptService::Buttons::YesNo, PromptService::Answer::No)
        != PromptService::Answer::Yes)
        return;
    const QString file = Prompt().openFileName(windowTitle(), GetAppPath() + QStringLiteral("BACKUP"), QString());
    // An empty name means the file dialog was cancelled.
    if (file.isEmpty())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    RestoreSqlServerDatabase(info, file);
    QApplication::restoreOverrideCursor();
}
