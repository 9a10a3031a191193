/*
 * Edits controller alarm settings in three layered dialogs, plus the duress password.
 * TfmWarnSetForm lists every cached controller with four alarm check columns and the door-open
 * timeout, and saves them all on confirm. A double click or bt3 opens TfmWarnSetOutputForm for the
 * controller ID of that row. The output form parses the controller's linkage text into control,
 * shows it on four tabs, writes the text back on confirm, and reports through result which events
 * the enabled outputs use, so the grid can check matching columns. Each output's advanced button
 * edits its mode and input selection in control through TfmWarnSetSupperForm.
 */
#include "WarnSetForms.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "CheckRowsModel.h"
#include "DoorWidgets.h"
#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "common/WaitCursor.h"

namespace {

// System parameter key for the door-open timeout, read by Load and written by bt1Click of
// TfmWarnSetForm.
const char* const kOvertime = "Open Door Overtime";
// System parameter key for the duress password, written by the password form and read, masked, by
// showPassword.
const char* const kDuress = "Threat Password";

// Event bits in the order of the event items.
constexpr int kEventBits[6] = {TPeripheralControl::OpenTooLong, TPeripheralControl::ForcedEntry,
                               TPeripheralControl::InvalidSwipe, TPeripheralControl::Fire,
                               TPeripheralControl::Duress, TPeripheralControl::ForcedLock};

QString sourceCaption(int k)
{
    // Fallback caption of source k, used when no door of the controller has number k + 1; k = 0
    // gives "m001-1号".
    return QStringLiteral("m001-%1号").arg(k + 1);
}

} // namespace

// ---- advanced options of one output ----------------------------------------------------------

TfmWarnSetSupperForm::TfmWarnSetSupperForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmWarnSetSupperForm"));
    setWindowTitle(QStringLiteral("高级选项"));
    auto* layout = new QVBoxLayout(this);
    const QString captions[5] = {
        QStringLiteral("固定延时时长"),
        QStringLiteral("输出固定延时后，直到报警触发源复位后才不输出\n[针对 强新闯入报警，门长时间未关报警]"),
        QStringLiteral("与报警触发源保持同步[不延时]"),
        QStringLiteral("如下选定输入输出口，其中有一个动作就输出，否则不输出（不延时）"),
        QStringLiteral("如下选定输入输出口，全部动作时才输出，否则不输出（不延时）"),
    };
    // The five radio buttons stand for modes 1 to 5 in order, and each toggle refreshes whether
    // the input box is shown.
    for (int i = 0; i < 5; ++i) {
        rb[i] = new QRadioButton(captions[i], this);
        rb[i]->setObjectName(QStringLiteral("rb%1").arg(i + 1));
        layout->addWidget(rb[i]);
        connect(rb[i], &QRadioButton::toggled, this, [this] { updateInputs(); });
    }
    rz1 = new QGroupBox(this);
    rz1->setObjectName(QStringLiteral("rz1"));
    auto* box = new QVBoxLayout(rz1);
    const QString items[8] = {
        QStringLiteral("触发源所对应的 门继电器 [正常闭合]"), QStringLiteral("触发源所对应的 门磁 [正常闭合]"),
        QStringLiteral("触发源所对应的 按钮 [正常打开]"),     QStringLiteral("强制锁门 输入端口 [正常打开]"),
        QStringLiteral("扩展板A1 输入端口 [正常闭合]"),       QStringLiteral("扩展板A2 输入端口 [正常闭合]"),
        QStringLiteral("扩展板A3 输入端口 [正常闭合]"),       QStringLiteral("扩展板火警 输入端口 [正常打开]"),
    };
    for (int i = 0; i < 8; ++i) {
        inputs[i] = new QCheckBox(items[i], rz1);
        box->addWidget(inputs[i]);
    }
    layout->addWidget(rz1);
    layout->addWidget(DoorLabel(QStringLiteral("如下设置不适合于防盗报警源"), this));
    layout->addLayout(DoorDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消")));
}

void TfmWarnSetSupperForm::updateInputs()
{
    // The input check boxes only matter for modes 4 and 5, so the group is hidden for the other
    // modes.
    rz1->setVisible(rb[3]->isChecked() || rb[4]->isChecked());
}

void TfmWarnSetSupperForm::Open(int mode, int selection)
{
    // Modes 0 and 1 both check the first button, and a mode m from 2 to 5 checks button m - 1;
    // e.g. mode 3 checks rb[2]. A mode outside 0..5 leaves the buttons as the previous show left
    // them.
    if (mode >= 0 && mode <= 5)
        rb[mode <= 1 ? 0 : mode - 1]->setChecked(true);
    // Bit i of selection checks input i; e.g. selection 5 checks inputs 0 and 2.
    for (int i = 0; i < 8; ++i)
        inputs[i]->setChecked((selection >> i) & 1);
    updateInputs();
}

void TfmWarnSetSupperForm::Result(int& mode, int& selection) const
{
    // Button i gives mode i + 1, and mode is left unchanged when no button is checked; a stored
    // mode 0 therefore comes back as 1.
    for (int i = 0; i < 5; ++i)
        if (rb[i]->isChecked())
            mode = i + 1;
    int sel = 0;
    // The mask is rebuilt from all eight boxes, hidden ones included, so a selection kept while a
    // non-input mode is chosen is still written back.
    for (int i = 0; i < 8; ++i)
        if (inputs[i]->isChecked())
            sel += 1 << i;
    selection = sel;
}

void TfmWarnSetSupperForm::ShowDialog(int& mode, int& selection)
{
    // Works directly on the caller's references, which TfmWarnSetOutputForm passes as fields of
    // its control; a cancel leaves them as they were.
    Open(mode, selection);
    if (exec() == QDialog::Accepted)
        Result(mode, selection);
}

// ---- the four outputs of one controller --------------------------------------------------------

TfmWarnSetOutputForm::TfmWarnSetOutputForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmWarnSetOutputForm"));
    setWindowTitle(QStringLiteral("报警.消防.防盗.联动输出设置"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    edt1 = new QLineEdit(this);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setReadOnly(true);
    edt2 = new QLineEdit(this);
    edt2->setObjectName(QStringLiteral("edt2"));
    edt2->setReadOnly(true);
    top->addWidget(DoorLabel(QStringLiteral("控制器编号："), this));
    top->addWidget(edt1);
    top->addWidget(DoorLabel(QStringLiteral("产品序列号SN:"), this));
    top->addWidget(edt2);
    layout->addLayout(top);

    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    const QString events[6] = {QStringLiteral("门长时间未关报警[合法开门后]"), QStringLiteral("强行闯入报警"),
                               QStringLiteral("无效刷卡"), QStringLiteral("火警"), QStringLiteral("胁迫报警"),
                               QStringLiteral("强制锁门")};
    // Builds one tab per output with the same layout, keeping output k's controls in outputs[k] so
    // Open and bt1Click can index them by k.
    for (int k = 0; k < 4; ++k) {
        Output& o = outputs[k];
        auto* sheet = new QWidget(pgc1);
        auto* sheetLayout = new QVBoxLayout(sheet);
        o.ckb = new QCheckBox(QStringLiteral("启用 %1号扩展口输出").arg(k + 1), sheet);
        o.ckb->setObjectName(QStringLiteral("ckb%1").arg(k + 1));
        sheetLayout->addWidget(o.ckb);
        o.panel = new QWidget(sheet);
        auto* panel = new QGridLayout(o.panel);
        auto* grp = new QGroupBox(QStringLiteral("触发源"), o.panel);
        grp->setObjectName(QStringLiteral("grp%1").arg(k + 1));
        auto* grpLayout = new QVBoxLayout(grp);
        for (int i = 0; i < 5; ++i) {
            // Source buttons 0..3 get placeholder captions that Open replaces with door names;
            // button 4 is the anti-theft source.
            o.source[i] = new QRadioButton(i < 4 ? sourceCaption(i) : QStringLiteral("防盗"), grp);
            grpLayout->addWidget(o.source[i]);
        }
        auto* rz = new QGroupBox(QStringLiteral("触发事件"), o.panel);
        rz->setObjectName(QStringLiteral("rz%1").arg(k + 1));
        auto* rzLayout = new QVBoxLayout(rz);
        for (int i = 0; i < 6; ++i) {
            o.events[i] = new QCheckBox(events[i], rz);
            rzLayout->addWidget(o.events[i]);
        }
        panel->addWidget(grp, 0, 0);
        panel->addWidget(rz, 0, 1);
        auto* delayRow = new QHBoxLayout;
        o.delay = new QSpinBox(o.panel);
        o.delay->setObjectName(QStringLiteral("edtSpin%1").arg(k + 1));
        // Delay in seconds; Open shows a stored 0 as 10.
        o.delay->setRange(0, 100);
        delayRow->addWidget(DoorLabel(QStringLiteral("固定延时时长"), o.panel));
        delayRow->addWidget(o.delay);
        delayRow->addWidget(DoorLabel(QStringLiteral("秒"), o.panel));
        delayRow->addStretch();
        o.advanced = DoorButton("", QStringLiteral("高级选项"), o.panel);
        o.advanced->setObjectName(QStringLiteral("bt%1").arg(k + 3));
        delayRow->addWidget(o.advanced);
        panel->addLayout(delayRow, 1, 0, 1, 2);
        sheetLayout->addWidget(o.panel, 1);
        pgc1->addTab(sheet, QStringLiteral("%1号扩展口输出").arg(k + 1));
        // An output's settings panel is shown only while its enable box is checked.
        connect(o.ckb, &QCheckBox::toggled, this, [this] { updatePanels(); });
        // k is captured by value so each advanced button edits its own output.
        connect(o.advanced, &QPushButton::clicked, this, [this, k] { bt4Click(k); });
    }
    connect(pgc1, &QTabWidget::currentChanged, this, [this] { updatePanels(); });
    layout->addWidget(pgc1, 1);
    // The OK button runs bt1Click, which accepts the dialog only after the controller is saved.
    layout->addLayout(DoorDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"), [this] { bt1Click(); }));
}

void TfmWarnSetOutputForm::updatePanels()
{
    for (Output& o : outputs)
        o.panel->setVisible(o.ckb->isChecked());
}

bool TfmWarnSetOutputForm::ShowDialog(int controllerID)
{
    if (!Open(controllerID))
        return false;
    // The exec result is ignored, so true only means the controller was read. The caller learns
    // what was saved from result, which stays all false unless bt1Click saved.
    exec();
    return true;
}

bool TfmWarnSetOutputForm::Open(int controllerID)
{
    // Cleared on every show, before the controller is read, so a cancelled or failed show reports
    // no flags to the grid.
    result = Flags{};
    if (!ReportUnread(BLL->SQL.GetControllerByID(controllerID, controller), EditionText("控制器不存在", "The controller does not exist")))
        return false;
    // This controller's own doors, by door number, name the sources.
    t_b_DoorRecordList doors;
    // The result of the door query is not checked; with no rows every source keeps its fallback
    // caption.
    BLL->SQL.GetDoorList(SqlText("where f_ControllerID = ?", controllerID), SqlText("order by f_DoorNO"), doors);
    edt1->setText(QString::number(controller.ControllerNO));
    edt2->setText(QString::number(controller.ControllerSN));
    // Parse's result is ignored: a text without 27 fields shows the defaults (all outputs
    // disabled, delays 10), and confirming would save them.
    TPeripheralControl::Parse(controller.PeripheralControl, control);

    const int doorCount = TKVBLL::GetDoorCountBySN(controller.ControllerSN);
    // One- and two-door controllers show that many door sources; any other count shows all four.
    const int shownDoors = doorCount == 1 ? 1 : doorCount == 2 ? 2 : 4;
    for (int k = 0; k < 4; ++k) {
        Output& o = outputs[k];
        // Only the stored value 1 enables an output.
        o.ckb->setChecked(control.enabled[k] == 1);
        // Every show starts from no choice; then the stored source.
        for (QRadioButton* r : o.source) {
            // A checked auto-exclusive radio button cannot be unchecked, so exclusivity is dropped
            // for the reset and restored right after.
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        }
        for (int i = 0; i < 4; ++i) {
            QString caption = sourceCaption(i);
            // The first door whose DoorNO is i + 1 names source i.
            for (const t_b_DoorRecord& d : doors.Items)
                if (d.DoorNO == i + 1) {
                    caption = d.DoorName;
                    break;
                }
            o.source[i]->setText(caption);
            o.source[i]->setVisible(i < shownDoors);
        }
        // Any stored source above 3, such as SourceAntiTheft (16), checks the anti-theft button; a
        // negative source or a door beyond the shown ones leaves no button checked.
        const int s = control.source[k];
        if (s > 3)
            o.source[4]->setChecked(true);
        else if (s >= 0 && s < shownDoors)
            o.source[s]->setChecked(true);
        // Event item i maps to kEventBits[i], not to bit i; e.g. events 34 (2 + 32) checks the
        // open-too-long and fire items.
        for (int i = 0; i < 6; ++i)
            o.events[i]->setChecked(control.events[k] & kEventBits[i]);
        // A stored delay of 0 is shown, and therefore saved on confirm, as 10 seconds.
        o.delay->setValue(control.delay[k] == 0 ? 10 : control.delay[k]);
    }
    pgc1->setCurrentIndex(0);
    updatePanels();
    return true;
}

void TfmWarnSetOutputForm::bt4Click(int output)
{
    // The advanced dialog is created once and reused for all four outputs.
    if (!m_supper)
        m_supper = new TfmWarnSetSupperForm(this);
    // Mode and inputs are edited in place in control. They reach the store only when bt1Click
    // saves, and the next Open parses them again from the controller record.
    m_supper->ShowDialog(control.mode[output], control.inputs[output]);
}

void TfmWarnSetOutputForm::bt1Click()
{
    // Changes are gathered on a copy that carries over mode and inputs from control, so a failed
    // save leaves control and controller unchanged.
    TPeripheralControl c = control;
    Flags flags;
    for (int k = 0; k < 4; ++k) {
        const Output& o = outputs[k];
        int source = -1;
        for (int i = 0; i < 5; ++i)
            if (o.source[i]->isChecked())
                source = i < 4 ? i : TPeripheralControl::SourceAntiTheft;
        // Nothing chosen keeps the stored source.
        if (source < 0)
            source = std::max(0, control.source[k]);
        // A negative stored source becomes 0 here, and so is saved as the first door's source.
        c.source[k] = source;
        int ev = 0;
        for (int i = 0; i < 6; ++i)
            if (o.events[i]->isChecked())
                ev += kEventBits[i];
        c.events[k] = ev;
        c.delay[k] = o.delay->value();
        c.enabled[k] = o.ckb->isChecked() ? 1 : 0;
        // Only enabled outputs report flags, and the fire and forced-lock events have no grid
        // column to report.
        if (c.enabled[k]) {
            flags.duress |= (ev & TPeripheralControl::Duress) != 0;
            flags.openTooLong |= (ev & TPeripheralControl::OpenTooLong) != 0;
            flags.forcedEntry |= (ev & TPeripheralControl::ForcedEntry) != 0;
            flags.invalidSwipe |= (ev & TPeripheralControl::InvalidSwipe) != 0;
        }
    }
    t_b_ControllerRecord row = controller;
    // The whole linkage text is rewritten through Text, so the header fields are kept as parsed.
    row.PeripheralControl = c.Text();
    row.RowState = 3;
    // Any value other than 1 counts as a failed save, and the dialog stays open.
    if (BLL->SQL.SaveController(row) != 1) {
        ShowError(EditionText("设置没有保存：", "Settings not saved: ") + BLL->SQL.LastError);
        return;
    }
    // Committed only after the save succeeded, so result reaches the grid only for stored
    // settings.
    controller = row;
    control = c;
    result = flags;
    ShowInfo(EditionText("设置已更新,需上传配置后起效!", "Settings updated; upload the configuration to use them!"));
    accept();
}

// ---- duress password ---------------------------------------------------------------------------

TfmModifyXPPasswordForm::TfmModifyXPPasswordForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmModifyXPPasswordForm"));
    setWindowTitle(QStringLiteral("修改胁迫密码"));
    edt2 = DoorPasswordEdit("edt2", this);
    edt3 = DoorPasswordEdit("edt3", this);
    BuildPasswordPairForm(this, edt2, QStringLiteral("新密码："), edt3, QStringLiteral("确认新密码："), [this] { bt1Click(); });
}

void TfmModifyXPPasswordForm::Open()
{
    edt2->clear();
    edt3->clear();
}

bool TfmModifyXPPasswordForm::ShowDialog()
{
    Open();
    return exec() == QDialog::Accepted;
}

void TfmModifyXPPasswordForm::bt1Click()
{
    const QString text = edt2->text();
    // Empty or mismatched entries are refused before any number check.
    if (text.isEmpty() || text != edt3->text()) {
        ShowError(EditionText("新密码有误", "The new password is wrong"));
        edt2->setFocus();
        return;
    }
    bool ok = false;
    // A non-number becomes 0 and so fails the range check; leading zeros are accepted, e.g. "007"
    // is stored as "7".
    int value = text.toInt(&ok);
    if (!ok)
        value = 0;
    // Only values from 1 to 999999 pass.
    if (value < 1 || value > 999999) {
        ShowError(EditionText("密码超出范围(0-999999)", "Password out of range (0-999999)"));
        edt2->setFocus();
        return;
    }
    // Stored as its plain decimal, which the upload reads back as the same number.
    if (!BLL->SetSystemParamValue(QLatin1String(kDuress), QString::number(value))) {
        ShowError(EditionText("胁迫密码没有保存：", "Duress password not saved: ") + BLL->SQL.LastError);
        return;
    }
    // The log row is written only after the value was saved.
    BLL->WriteOperationLog(QStringLiteral("修改胁迫密码"));
    ShowInfo(EditionText("胁迫密码修改成功！", "Duress password modified!"));
    accept();
}

// ---- alarms of all controllers -------------------------------------------------------------------

TfmWarnSetForm::TfmWarnSetForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmWarnSetForm"));
    setWindowTitle(QStringLiteral("报警.消防.防盗.联动"));
    resize(900, 520);
    auto* layout = new QVBoxLayout(this);
    // Columns 0 and 1 hold number and SN, columns 2 to 5 are the four alarm check boxes, column 6
    // holds the door names, and the untitled column 7 holds the controller ID that OpenOutputs
    // reads.
    rows = new TCheckRowsModel({QStringLiteral("控制器编号"), QStringLiteral("产品序列号SN"), QStringLiteral("胁迫密码"),
                                QStringLiteral("门长时间未关报警[合法开门后]"), QStringLiteral("强行闯入"),
                                QStringLiteral("无效刷卡"), QStringLiteral("所控制的门"), QString()},
                               this);
    rows->setEditable(true);
    gd1 = new QTableView(this);
    gd1->setObjectName(QStringLiteral("gd1"));
    SetupCheckGrid(gd1, rows);
    layout->addWidget(gd1, 1);

    auto* line = new QHBoxLayout;
    edtSpin1 = new QSpinBox(this);
    edtSpin1->setObjectName(QStringLiteral("edtSpin1"));
    edtSpin1->setRange(0, 100);
    line->addWidget(DoorLabel(QStringLiteral("更改开门超时(单位：秒)[缺省:25]"), this));
    line->addWidget(edtSpin1);
    line->addStretch();
    lblPassword = DoorLabel(QString(), this);
    lblPassword->setObjectName(QStringLiteral("lblPassword"));
    line->addWidget(lblPassword);
    auto* bt4 = DoorButton("bt4", QStringLiteral("更改胁迫密码"), this);
    line->addWidget(bt4);
    layout->addLayout(line);

    auto* buttons = new QHBoxLayout;
    auto* bt3 = DoorButton("bt3", QStringLiteral("报警.消防.防盗.联动输出设置"), this);
    buttons->addWidget(bt3);
    buttons->addStretch();
    auto* bt1 = DoorButton("bt1", QStringLiteral("确定"), this);
    auto* bt2 = DoorButton("bt2", QStringLiteral("取消"), this);
    buttons->addWidget(bt1);
    buttons->addWidget(bt2);
    layout->addLayout(buttons);

    // The English edition has no duress password dialog.
    bt4->setVisible(!IsEnglishEdition());
    // Each button disables itself while its handler runs, so a second click cannot start the
    // handler again before the first one returns.
    connect(bt1, &QPushButton::clicked, this, [this, bt1] {
        bt1->setEnabled(false);
        RunShowingError([this] { bt1Click(); });
        bt1->setEnabled(true);
    });
    connect(bt2, &QPushButton::clicked, this, &QDialog::reject);
    connect(bt3, &QPushButton::clicked, this, [this, bt3] {
        bt3->setEnabled(false);
        RunShowingError([this] { bt3Click(); });
        bt3->setEnabled(true);
    });
    connect(gd1, &QTableView::doubleClicked, this, [this](const QModelIndex& i) {
        // The row is copied into the inner lambda when the double click arrives.
        RunShowingError([this, row = i.row()] { OpenOutputs(row); });
    });
    connect(bt4, &QPushButton::clicked, this, [this] { RunShowingError([this] { bt4Click(); }); });
    // Loaded here and again on every ShowDialog, so each show reflects the current caches.
    Load();
}

TfmWarnSetOutputForm* TfmWarnSetForm::outputForm()
{
    if (!m_output)
        m_output = new TfmWarnSetOutputForm(this);
    return m_output;
}

TfmModifyXPPasswordForm* TfmWarnSetForm::passwordForm()
{
    if (!m_password)
        m_password = new TfmModifyXPPasswordForm(this);
    return m_password;
}

void TfmWarnSetForm::ShowDialog()
{
    Load();
    exec();
}

void TfmWarnSetForm::showPassword()
{
    // Never shown in the clear.
    lblPassword->setText(QString(BLL->GetSystemParamValue(QLatin1String(kDuress)).size(), QLatin1Char('*')));
}

void TfmWarnSetForm::Load()
{
    // Row i is built from ControllerList.Items[i] after a fresh reload, and bt1Click relies on
    // that order.
    BLL->LoadControllerCache();
    QVector<TCheckRowsModel::Row> list;
    list.reserve(BLL->ControllerList.Count);
    // Column 2 takes DoorInvalidOpen, 3 DoorOpenTooLong, 4 ForceWarn and 5 InvalidCardWarn; any
    // positive value shows as checked.
    for (const t_b_ControllerRecord& c : BLL->ControllerList.Items)
        list.append(TCheckRowsModel::MakeRow({QString::number(c.ControllerNO), QString::number(c.ControllerSN), QString(),
                                              QString(), QString(), QString(), c.DoorNames, QString::number(c.ControllerID)},
                                             {{2, c.DoorInvalidOpen > 0},
                                              {3, c.DoorOpenTooLong > 0},
                                              {4, c.ForceWarn > 0},
                                              {5, c.InvalidCardWarn > 0}}));
    rows->setRows(std::move(list));
    BLL->LoadSystemParamCache();
    showPassword();
    bool ok = false;
    const int overtime = BLL->GetSystemParamValue(QLatin1String(kOvertime)).toInt(&ok);
    // A missing or non-numeric timeout shows the default 25.
    edtSpin1->setValue(ok ? overtime : 25);
}

void TfmWarnSetForm::bt1Click()
{
    // A timeout of 0 is saved as the default 25.
    const int overtime = edtSpin1->value() <= 0 ? 25 : edtSpin1->value();
    if (!BLL->SetSystemParamValue(QLatin1String(kOvertime), QString::number(overtime))) {
        ShowError(EditionText("开门超时没有保存：", "Door open time-out not saved: ") + BLL->SQL.LastError);
        return;
    }
    // Both caches are reloaded before the loop, so each save starts from the stored record rather
    // than from what Load saw.
    BLL->LoadSystemParamCache();
    BLL->LoadControllerCache();
    QStringList failed;
    for (int i = 0; i < BLL->ControllerList.Count; ++i) {
        t_b_ControllerRecord c = BLL->ControllerList.Items[i];
        // Row i is matched to controller i by position and confirmed by SN. A controller whose SN
        // differs is still saved, with its stored flags unchanged.
        if (rows->cell(i, 1) == QString::number(c.ControllerSN)) {
            // Only check value 1 counts as on; anything else saves 0.
            c.DoorInvalidOpen = rows->check(i, 2) == 1 ? 1 : 0;
            c.DoorOpenTooLong = rows->check(i, 3) == 1 ? 1 : 0;
            c.ForceWarn = rows->check(i, 4) == 1 ? 1 : 0;
            c.InvalidCardWarn = rows->check(i, 5) == 1 ? 1 : 0;
        }
        c.RowState = 3;
        // Failures are collected, so one failed controller does not stop the others from being
        // saved.
        if (BLL->SQL.SaveController(c) != 1)
            failed << QString::number(c.ControllerSN) + QStringLiteral(": ") + BLL->SQL.LastError;
    }
    if (!failed.isEmpty()) {
        // After any failure the cache is read again and the dialog stays open, listing the failed
        // SNs.
        BLL->LoadControllerCache();
        ShowError(EditionText("以下控制器的设置没有保存：\n", "The settings of these controllers were not saved:\n") + failed.join(QLatin1Char('\n')));
        return;
    }
    accept();
}

void TfmWarnSetForm::bt3Click()
{
    // OpenOutputs range-checks the row, so a row outside the grid opens nothing.
    OpenOutputs(SelectedGridRow(gd1));
}

void TfmWarnSetForm::OpenOutputs(int row)
{
    if (row < 0 || row >= rows->rowCount())
        return;
    // A row without a positive controller ID opens nothing.
    const int id = rows->cellInt(row, 7);
    if (id <= 0)
        return;
    TfmWarnSetOutputForm* f = outputForm();
    // The return value is ignored; when the controller cannot be read, result stays as Open
    // cleared it, so no box changes.
    f->ShowDialog(id);
    // Only ever checks a box.
    const auto& r = f->result;
    const bool flags[4] = {r.duress, r.openTooLong, r.forcedEntry, r.invalidSwipe};
    // Flag i sets column 2 + i, matching the order duress, open too long, forced entry, invalid
    // swipe of the grid's check columns.
    for (int i = 0; i < 4; ++i)
        if (flags[i])
            rows->setCheck(row, 2 + i, true);
}

void TfmWarnSetForm::bt4Click()
{
    // The label is refreshed from a reloaded cache whether or not the password changed.
    passwordForm()->ShowDialog();
    BLL->LoadSystemParamCache();
    showPassword();
}
