/*
 * Holds the system dialogs: the extended-functions password check, the switch editor, the operator
 * name and password form, the operation log viewer and the about box. The switch editor builds one
 * check box per switch from fixed key groups and captions, loads them from RunValues, saves them
 * through SaveDisplaySettings and restarts the program on close when a restart was requested. The
 * password form verifies the old password through the business layer before changing it. The log
 * viewer opens with one blank row and fills its grid from a single-shot timer once the dialog
 * runs.
 */
#include "AdminDialogs.h"

#include "console/ConsoleBusy.h"
#include "ui_About.h"
#include "ui_ExPasswordForm.h"
#include "ui_ExfunForm.h"
#include "ui_ModifyPasswordForm.h"
#include "ui_OpLogsForm.h"

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "settings/PubData.h"
#include "settings/RunValues.h"
#include "common/EditionTexts.h"
#include "common/FormHelpers.h"

#include "NumberedMessage.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QProcess>
#include <QTimer>
#include <QVBoxLayout>
#include <array>
#include <vector>

// The rows of the operation-log grid.
class OpLogModel : public QAbstractTableModel {
public:
    using Row = std::array<QString, 4>;
    using QAbstractTableModel::QAbstractTableModel;

    // Emits for columns 0 to 3, the four fixed columns, so views repaint the new headings.
    void setHeadings(const QStringList& headings)
    {
        m_headings = headings;
        emit headerDataChanged(Qt::Horizontal, 0, 3);
    }
    void setRows(std::vector<Row> rows)
    {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        // The index must lie within rowCount and columnCount; row and column index the vectors
        // directly.
        return m_rows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        if (orientation == Qt::Horizontal)
            return section < m_headings.size() ? m_headings[section] : QString();
        // Vertical headers number rows from 1.
        return section + 1;
    }

private:
    QStringList m_headings;
    std::vector<Row> m_rows;
};

namespace {

// Switch keys of the five groups, in their order.
const std::vector<int> kGroupKeys[5] = {
    {1, 2, 3}, {4, 5, 6, 7}, {8, 9, 10, 26}, {11, 12, 13, 14, 15, 16, 17, 18}, {19, 20, 21, 22, 23, 24, 25}};

// Captions are indexed by switch key minus 1: key 1 is entry 0 and key 26 entry 25; the English
// table follows the same order.
const char* const kSwitchCaptions[26] = {
    "记录按钮操作",
    "记录门打开/关闭的时间[要有门磁]",
    "启用操作日志查询",
    "启用 时段和假期约束",
    "启用 远程开门",
    "启用 密码键盘管理",
    "启用 报警.消防.防盗.联动",
    "使用胁迫密码要先刷注册卡",
    "打开权限界面，不自动显示数据-数据多时使用",
    "打开原始记录界面，不自动显示数据-数据多时使用",
    "不显示 门禁 界面",
    "不显示 考勤 界面",
    "显示 倒班 界面",
    "显示 电子地图 界面",
    "显示 一对多管理 界面",
    "显示 会议签到 界面",
    "显示 定额就餐 界面",
    "显示 巡检 界面",
    "操作员管理",
    "控制器定时任务",
    "反潜回（先进门,后出门）",
    "多门互锁",
    "多卡开门",
    "首卡开门",
    "内外刷卡校验",
    "监控时启用Led显示",
};

const char* const kSwitchCaptionsEnglish[26] = {
    "Log Push Button Events",
    "Log Door Open/Close Times [Door Sensor Needed]",
    "Operation Log Query",
    "Time Segments and Holiday Constraints",
    "Remote Open",
    "Keypad Passwords",
    "Alarm, Fire, Theft and Linkage",
    "Duress Password After a Registered Card",
    "Privileges Page Opens Empty (Large Data)",
    "Swipe Records Page Opens Empty (Large Data)",
    "Hide Access Control",
    "Hide Attendance",
    "Show Shifts",
    "Show Electronic Map",
    "Show One-to-many Management",
    "Show Meeting Sign-in",
    "Show Meal Quota",
    "Show Patrol",
    "Operator Management",
    "Controller Timed Tasks",
    "Anti-passback (In First, Then Out)",
    "Interlock",
    "Multi-card Opening",
    "First Card Opening",
    "Inside/Outside Swipe Check",
    "LED Display While Monitoring",
};

} // namespace

// ---- extended-functions password ----------------------------------------------------

TfmExPasswordForm::TfmExPasswordForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ExPasswordForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmExPasswordForm"));
    ApplyEnglishCaptions(this, {{"扩展功能密码", "Extended Functions Password"},
                                {"请输入密码", "Please enter the password"},
                                {"确定", "OK"},
                                {"取消", "Cancel"}});
    connect(ui->bt1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->bt2, &QPushButton::clicked, this, &QDialog::reject);
    // Enter in the password field clicks OK, which accepts.
    connect(ui->edt1, &QLineEdit::returnPressed, ui->bt1, &QPushButton::click);
}

TfmExPasswordForm::~TfmExPasswordForm() = default;

bool TfmExPasswordForm::ShowDialog()
{
    // Cleared on each show so a password typed before is never checked again.
    ui->edt1->clear();
    ui->edt1->setFocus();
    exec();
    // The typed text decides, not the button.
    return CheckExtFunctionsPassword(RunValues.Security, ui->edt1->text());
}

// ---- extended functions ----------------------------------------------------------------

TfmExfunForm::TfmExfunForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ExfunForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmExfunForm"));
    ApplyEnglishCaptions(this, {{"扩展功能", "Extended Functions"},
                                {" 事件", " Events"},
                                {" 常规", " General"},
                                {" 其他", " Others"},
                                {" 界面", " Interface"},
                                {" 高级", " Advanced"},
                                {"确定", "OK"},
                                {"取消", "Cancel"}});
    // The five group boxes match kGroupKeys by position; each key's box goes into its group and
    // into m_boxes at key-1, so key 26 sits in the third group yet lands at m_boxes[25].
    QGroupBox* groups[5] = {ui->rz1, ui->rz2, ui->rz3, ui->rz4, ui->rz5};
    for (int g = 0; g < 5; ++g) {
        for (int key : kGroupKeys[g]) {
            auto* box = new QCheckBox(EditionText(kSwitchCaptions[key - 1], kSwitchCaptionsEnglish[key - 1]), groups[g]);
            // Object names such as ckbSwitch10 let a box be found by its key.
            box->setObjectName(QStringLiteral("ckbSwitch%1").arg(key));
            groups[g]->layout()->addWidget(box);
            m_boxes[key - 1] = box;
        }
    }
    // Editions that do not know switch 26 neither show nor store it.
    m_boxes[25]->setVisible(KnownFunctionSwitchCount() >= 26);
    connect(ui->bt1, &QPushButton::clicked, this, &TfmExfunForm::bt1Click);
    connect(ui->bt2, &QPushButton::clicked, this, &QDialog::reject);
    // Held in a member that done() calls; by default it starts this executable again, detached and
    // with no arguments.
    restartProgram = [] { QProcess::startDetached(QCoreApplication::applicationFilePath(), {}); };
}

TfmExfunForm::~TfmExfunForm() = default;

QCheckBox* TfmExfunForm::switchBox(int key) const
{
    // Keys run from 1 to 26; any other key gives nullptr.
    return key >= 1 && key <= 26 ? m_boxes[key - 1] : nullptr;
}

void TfmExfunForm::ShowDialog()
{
    // Boxes are refreshed from RunValues on every show, so unsaved ticks from a cancelled visit
    // are dropped.
    for (int i = 0; i < kFunctionSwitchCount; ++i)
        m_boxes[i]->setChecked(RunValues.FunctionSwitches[i]);
    exec();
}

void TfmExfunForm::bt1Click()
{
    // Starts from the current switches so entries beyond the known count keep their stored values
    // instead of reading hidden boxes.
    TFunctionSwitches changed = RunValues.FunctionSwitches;
    for (int i = 0; i < KnownFunctionSwitchCount(); ++i)
        changed[i] = m_boxes[i]->isChecked();
    const TFunctionSwitches before = RunValues.FunctionSwitches;
    RunValues.FunctionSwitches = changed;
    QString error;
    // RunValues is switched before the save and restored from before on failure, so a failed save
    // leaves the running values unchanged.
    if (!SaveDisplaySettings(RunValues.FunctionSwitches, &error)) {
        RunValues.FunctionSwitches = before;
        ShowError(EditionText("扩展功能设置保存失败：%1", "Extended functions not saved: %1").arg(error));
        return;
    }
    const bool english = IsEnglishEdition();
    const QString text = english ? QStringLiteral("Successed. You Must Reboot To Apply, Now Reboot ?")
                                 : QStringLiteral("操作成功。用户必须退出此软件，重新进入后新的设置才生效！\r\n现在要重启软件吗？");
    const QString caption = english ? QStringLiteral("Information") : QStringLiteral("系统提示");
    // Only Yes sets the request; No, the default, leaves the new switches waiting for the next
    // start.
    if (Prompt().question(text, caption, PromptService::Buttons::YesNo, PromptService::Answer::No)
        == PromptService::Answer::Yes)
        RunValues.RestartRequested = true;
    // done() reads the restart flag right after this accept.
    accept();
}

void TfmExfunForm::done(int result)
{
    // QDialog::done runs first, so the dialog is closed before a new instance of the program is
    // started.
    QDialog::done(result);
    // Every close, also "取消": a restart asked for here or by the database settings.
    if (RunValues.RestartRequested && restartProgram)
        restartProgram();
}

// ---- operator name and password ------------------------------------------------------------

TfmModifyPasswordForm::TfmModifyPasswordForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ModifyPasswordForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmModifyPasswordForm"));
    ApplyEnglishCaptions(this, {{"操作员", "Operator"},
                                {"姓名：", "Name:"},
                                {"原密码：", "Old Password:"},
                                {"新密码：", "New Password:"},
                                {"确认新密码：", "Confirm Password:"},
                                {"确定", "OK"},
                                {"取消", "Cancel"}});
    connect(ui->bt1, &QPushButton::clicked, this, &TfmModifyPasswordForm::bt1Click);
    connect(ui->bt2, &QPushButton::clicked, this, &TfmModifyPasswordForm::bt2Click);
    // Enter moves to the next field, never pressing a button.
    EnterMovesFocus(ui->edt1, ui->edtOld);
    EnterMovesFocus(ui->edtOld, ui->edt2);
    EnterMovesFocus(ui->edt2, ui->edt3);
    EnterMovesFocus(ui->edt3, ui->bt1);
}

TfmModifyPasswordForm::~TfmModifyPasswordForm() = default;

bool TfmModifyPasswordForm::ShowDialog()
{
    // Reset on every show so an earlier success is not returned again.
    m_result = false;
    t_s_OperatorRecord op;
    // Operator 1 is the one whose name and password this form edits.
    if (!BLL || !BLL->SQL.GetOperatorByID(1, op)) {
        ShowError(EditionText("无法读取操作员：%1", "Cannot read the operators: %1")
                      .arg(BLL ? BLL->SQL.LastReadError : EditionText("数据库未打开", "The database is not open")));
        // Without operator 1 the dialog is not shown at all.
        return false;
    }
    // The stored name, not the edited one, is used for the old-password check, so renaming and
    // checking work in one step.
    m_storedName = op.OperatorName;
    ui->edt1->setText(op.OperatorName);
    ui->edtOld->clear();
    ui->edt2->clear();
    ui->edt3->clear();
    ui->edt1->setFocus();
    exec();
    return m_result;
}

void TfmModifyPasswordForm::bt1Click()
{
    // The name is trimmed; passwords are taken as typed, spaces included.
    const QString name = ui->edt1->text().trimmed();
    const QString password = ui->edt2->text();
    if (name.isEmpty()) {
        // Focus goes back to the field at fault and the dialog stays open.
        ShowInputErrorNumbered(28, QStringLiteral("请输入姓名"));
        ui->edt1->setFocus();
        return;
    }
    if (!BLL)
        return;
    // The current password first, as the login checks it.
    if (!BLL->CheckOperatorLogin(m_storedName, ui->edtOld->text())) {
        const QString readError = BLL->SQL.LastReadError;
        // A read error from the check is shown instead of the wrong-password text, so a database
        // fault is not reported as a bad password.
        ShowInputErrorNumbered(0, readError.isEmpty() ? EditionText("原密码有误", "The old password is wrong") : readError);
        ui->edtOld->setFocus();
        return;
    }
    // A new password of only spaces, or one that differs from the confirmation, is refused before
    // anything is written.
    if (password.trimmed().isEmpty() || password != ui->edt3->text()) {
        ShowInputErrorNumbered(29, QStringLiteral("新密码有误"));
        ui->edt2->setFocus();
        return;
    }
    if (!BLL->ChangeOperatorPassword(password, name)) {
        // The write error is preferred; the read error is the fallback when the write left none.
        const QString why = BLL->SQL.LastError.isEmpty() ? BLL->SQL.LastReadError : BLL->SQL.LastError;
        ShowInputErrorNumbered(0, EditionText("用户名密码修改失败：%1", "Modifying failed: %1").arg(why));
        return;
    }
    // The in-memory operator name follows the change only after the database accepted it.
    RunValues.OperatorName = name;
    // The log entry, message number 30, is written only after a successful change.
    BLL->WriteOperationLog(NumberedMessage(30, QStringLiteral("修改密码")));
    m_result = true;
    ShowInfoNumbered(31, QStringLiteral("用户名密码修改成功！"));
    accept();
}

void TfmModifyPasswordForm::bt2Click()
{
    m_result = false;
    reject();
}

// ---- operation log ------------------------------------------------------------------

TfmOpLogsForm::TfmOpLogsForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::OpLogsForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmOpLogsForm"));
    ApplyEnglishCaptions(this, {{"日志查询", "Operation Log"}, {"关闭", "Close"}});
    // The model is parented to the dialog, which deletes it.
    m_model = new OpLogModel(this);
    ui->gd1->setModel(m_model);
    ui->gd1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->gd1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->gd1->horizontalHeader()->setStretchLastSection(true);
    ui->gd1->verticalHeader()->setDefaultSectionSize(20);
    ui->gd1->setWordWrap(false); // one line per row: long descriptions are cut at their end
    tmr1 = new QTimer(this);
    // Single shot with a 200 ms delay so the dialog shows before the read; tmr1Timer also stops
    // it.
    tmr1->setSingleShot(true);
    tmr1->setInterval(200);
    // The read waits for a running console step.
    connect(tmr1, &QTimer::timeout, this, [this] { ConsoleBusy::RunWhenFree(this, [this] { tmr1Timer(); }); });
    connect(ui->bt1, &QPushButton::clicked, this, &QDialog::accept);
}

TfmOpLogsForm::~TfmOpLogsForm() = default;

void TfmOpLogsForm::ShowDialog()
{
    // Headings follow the edition and are set again on each show.
    m_model->setHeadings(IsEnglishEdition() ? QStringList{QStringLiteral("Id"), QStringLiteral("Time"),
                                                          QStringLiteral("Op"), QStringLiteral("Desc")}
                                            : QStringList{QStringLiteral("序号"), QStringLiteral("日期时间"),
                                                          QStringLiteral("事件类型"), QStringLiteral("事件描述")});
    // One blank row is shown until the timer fills the grid, so an earlier list never shows while
    // the new one loads.
    m_model->setRows(std::vector<OpLogModel::Row>(1));
    ui->stat1->clearMessage();
    // Started before exec, so the timeout is handled inside the dialog's own event loop.
    tmr1->start();
    exec();
}

void TfmOpLogsForm::tmr1Timer()
{
    tmr1->stop();
    // Pending paint events are handled first so the dialog is drawn before the read; user input
    // waits.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (!BLL)
        return;
    // Set only after the business-layer check, so the early return needs no restore.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    t_s_qvlogRecordList list;
    // No where text, newest first, at most 10,000 entries.
    BLL->SQL.GetQvLogList({}, "order by f_RecID desc", list, 10000);
    std::vector<OpLogModel::Row> rows;
    rows.reserve(static_cast<size_t>(list.Count));
    for (const t_s_qvlogRecord& r : list.Items)
        rows.push_back({QString::number(r.RecID), DateTimeWeekText(r.LogDateTime), r.EventType, r.EventDesc});
    m_model->setRows(std::move(rows));
    ui->gd1->resizeColumnToContents(1); // the whole date and time
    QApplication::restoreOverrideCursor();
    if (list.ReadFailed) {
        ui->stat1->showMessage(EditionText("读取日志失败", "Reading the log failed"));
        ShowError(EditionText("读取日志失败：%1", "Reading the log failed: %1").arg(list.ReadError));
    } else {
        // %1 is list.Count, so a full read shows 10000.
        ui->stat1->showMessage(EditionText("共%1条记录", "%1 records").arg(list.Count));
    }
}

// ---- about ----------------------------------------------------------------------------

TfmAbout::TfmAbout(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::About>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmAbout"));
    ApplyEnglishCaptions(this, {{"关于...", "About..."},
                                {"版本信息：", "Version:"},
                                {"产品名称：", "Product:"},
                                {"公司名称：", "Company:"},
                                {"主程序版本： 6.18  ", "Program Version: 6.18  "},
                                {"软件版本： 6.18  ", "Software Version: 6.18  "},
                                {"确定 [&O]", "OK [&O]"}});
    // The program's version block.
    ui->lblProduct->setText(QStringLiteral("Quorvale"));
    ui->lblCopyright->setText(QStringLiteral("Copyright (C) Quorvale"));
    ui->lblCompany->setText(QStringLiteral("Quorvale"));
    // OK only accepts; the dialog keeps no result.
    connect(ui->btOK, &QPushButton::clicked, this, &QDialog::accept);
}

TfmAbout::~TfmAbout() = default;
