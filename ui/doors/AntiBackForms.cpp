/*
 * Provides three dialogs over the controller list: a per-controller anti-passback chooser, a list
 * that opens it, and an interlock grid that is edited in place. Each list rebuilds its rows from
 * BLL's controller cache in Load, and does so again after every change, so the grid shows what was
 * stored. Anti-passback is a mode index from 0 to 4, and the choices offered depend on the door
 * count derived from the controller's serial number. Interlock is one bit per grid column from 2
 * to 5, and this grid stores one mode at a time. The set dialog is created on first use and
 * reused, and its Open must succeed before exec runs.
 */
#include "AntiBackForms.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "CheckRowsModel.h"
#include "DoorWidgets.h"
#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "common/WaitCursor.h"

#include "NumberedMessage.h"

namespace {

// Door count of a controller for these modes: 1, 2 or 4 by the serial number.
int doorCount(int serial)
{
    // Integer division keeps the leading digits. For example, 223456789 gives 2 and 412345678
    // gives 4. A serial below 100000000 gives 0, and one of 1000000000 or more gives 10 or higher;
    // both fall to the four-door branches.
    return serial / 100000000;
}

} // namespace

// ---- the mode of one controller -------------------------------------------------------------

TfmAntiBackSetForm::TfmAntiBackSetForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAntiBackSetForm"));
    auto* layout = new QVBoxLayout(this);
    for (int i = 0; i < 5; ++i) {
        rb[i] = new QRadioButton(this);
        rb[i]->setObjectName(QStringLiteral("rb%1").arg(i + 1));
        layout->addWidget(rb[i]);
    }
    // OK runs bt1Click, which accepts only after the save has succeeded.
    layout->addLayout(DoorDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"), [this] { bt1Click(); }));
}

bool TfmAntiBackSetForm::Open(int controllerNO)
{
    // When the lookup fails, Open returns false before any button is touched, so ShowDialog skips
    // exec.
    if (!ReportUnread(BLL->SQL.GetController(SqlText("where f_ControllerNO = ?", controllerNO), controller),
                      EditionText("控制器不存在", "The controller does not exist")))
        return false;
    const bool en = IsEnglishEdition();
    setWindowTitle((en ? QStringLiteral("Anti-passback [%1]") : QStringLiteral("反潜回：[%1]")).arg(controller.ControllerSN));
    QStringList texts;
    // The number of texts decides how many buttons are shown. For example, two doors give three
    // texts, so buttons 4 and 5 are hidden.
    switch (doorCount(controller.ControllerSN)) {
    case 1:
        texts = en ? QStringList{QStringLiteral("Disable"), QStringLiteral("No.1 ")}
                   : QStringList{QStringLiteral("不启用"), QStringLiteral("1号门反潜")};
        break;
    case 2:
        texts = en ? QStringList{QStringLiteral("Disable"), QStringLiteral("No.1, No.2"), QStringLiteral("No.1 / No.2")}
                   : QStringList{QStringLiteral("不启用"), QStringLiteral("1号门，2号门各自反潜"),
                                 QStringLiteral("1号，2号门互为反潜")};
        break;
    default:
        // Four doors, and any other serial number: all five choices.
        texts = en ? QStringList{QStringLiteral("Disable"), QStringLiteral("No. 1 / No. 2,  No.3 / No.4"),
                                 QStringLiteral("No.1, No.3 / No.2, No.4"), QStringLiteral("No.1 / No.2, No.3"),
                                 QStringLiteral("No.1 / No.2, No.3, No.4")}
                   : QStringList{QStringLiteral("不启用"), QStringLiteral("1号，2号门互为反潜；3号，4号互为反潜"),
                                 QStringLiteral("1号，3号门与2号，4号门互为反潜"), QStringLiteral("1号门与2号，3号互为反潜"),
                                 QStringLiteral("1号门与2号，3号，4号门互为反潜")};
        break;
    }
    // Every show starts with no choice; hidden buttons are never left checked.
    for (int i = 0; i < 5; ++i) {
        // Auto-exclusive radio buttons cannot be unchecked directly, so exclusivity is switched
        // off around setChecked(false).
        rb[i]->setAutoExclusive(false);
        rb[i]->setChecked(false);
        rb[i]->setAutoExclusive(true);
        // value(i) gives an empty string past the end of the list, which leaves the hidden buttons
        // blank.
        rb[i]->setText(texts.value(i));
        rb[i]->setVisible(i < texts.size());
    }
    // A stored mode outside the shown choices, such as 3 when three choices are shown, leaves
    // every button unchecked, and saving then keeps that stored mode.
    const int mode = controller.AntiBack;
    if (mode >= 0 && mode < texts.size())
        rb[mode]->setChecked(true);
    return true;
}

void TfmAntiBackSetForm::ShowDialog(int controllerNO)
{
    if (Open(controllerNO))
        exec();
}

void TfmAntiBackSetForm::bt1Click()
{
    // Works on a copy, so a failed save leaves controller as it was stored.
    t_b_ControllerRecord row = controller;
    // No choice keeps the stored mode.
    for (int i = 0; i < 5; ++i)
        if (rb[i]->isChecked() && !rb[i]->isHidden())
            row.AntiBack = i;
    row.RowState = 3;
    // Only a result of 1 counts as saved. Any other result shows the error and keeps the dialog
    // open.
    if (BLL->SQL.SaveController(row) != 1) {
        ShowError(EditionText("设置没有保存：", "Settings not saved: ") + BLL->SQL.LastError);
        return;
    }
    controller = row;
    ShowInfoNumbered(12, QStringLiteral("设置成功，控制台上传设置后起效！"));
    accept();
}

// ---- the list of controllers -----------------------------------------------------------------

TfmAntiBackManagerForm::TfmAntiBackManagerForm(QWidget* parent)
    : QDialog(parent)
{
    // Column 2 is the check cell for enabled, filled from AntiBack > 0. The other columns hold
    // text.
    rows = new TCheckRowsModel({QStringLiteral("控制器编号"), QStringLiteral("产品序列号SN"), QStringLiteral("启用"),
                                QStringLiteral("所控制的门")},
                               this);
    gd1 = BuildGridDialog(this, "fmAntiBackManagerForm", QStringLiteral("反潜回"), QSize(700, 420), rows);
    // A click on any cell opens the set dialog for the selected row, run through RunShowingError.
    connect(gd1, &QTableView::clicked, this, [this] { RunShowingError([this] { gd1Click(); }); });
    Load();
}

// Created on first use with this as its parent, so Qt deletes it together with the list.
TfmAntiBackSetForm* TfmAntiBackManagerForm::setForm()
{
    if (!m_set)
        m_set = new TfmAntiBackSetForm(this);
    return m_set;
}

void TfmAntiBackManagerForm::ShowDialog()
{
    exec();
}

void TfmAntiBackManagerForm::Load()
{
    // The cache is reloaded first, so rows saved by the set dialog appear with their new values.
    BLL->LoadControllerCache();
    QVector<TCheckRowsModel::Row> list;
    for (const t_b_ControllerRecord& c : BLL->ControllerList.Items)
        list.append(TCheckRowsModel::MakeRow(
            {QString::number(c.ControllerNO), QString::number(c.ControllerSN), QString(), c.DoorNames}, {{2, c.AntiBack > 0}}));
    rows->setRows(std::move(list));
}

void TfmAntiBackManagerForm::gd1Click()
{
    // A negative row means nothing is selected, so the click does nothing.
    const int row = SelectedGridRow(gd1);
    if (row < 0)
        return;
    // Column 0 holds the controller number that Open looks up. Load runs whether the dialog was
    // accepted or cancelled.
    setForm()->ShowDialog(rows->cellInt(row, 0));
    Load();
}

// ---- interlock ---------------------------------------------------------------------------------

TfmInterLockManagerForm::TfmInterLockManagerForm(QWidget* parent)
    : QDialog(parent)
{
    // Columns 2 to 5 are the four interlock modes. Column 7 holds the controller ID that
    // gd1CheckBoxChange stores by.
    rows = new TCheckRowsModel({QStringLiteral("控制器编号"), QStringLiteral("产品序列号SN"), QStringLiteral("1,2号门互锁"),
                                QStringLiteral("3,4号门互锁"), QStringLiteral("1,2,3号门互锁"),
                                QStringLiteral("1,2,3,4号门互锁"), QStringLiteral("所控制的门"), QStringLiteral("序号")},
                               this);
    rows->setEditable(true);
    // Tells the model whether the toggle was stored, so it can tell a stored change from one that
    // failed.
    rows->onToggle = [this](int row, int column, bool on) {
        bool stored = false;
        RunShowingError([&] { stored = gd1CheckBoxChange(row, column, on); });
        return stored;
    };
    gd1 = BuildGridDialog(this, "fmInterLockManagerForm", QStringLiteral("多门互锁"), QSize(900, 420), rows);
    Load();
}

void TfmInterLockManagerForm::ShowDialog()
{
    exec();
}

void TfmInterLockManagerForm::Load()
{
    BLL->LoadControllerCache();
    QVector<TCheckRowsModel::Row> list;
    for (const t_b_ControllerRecord& c : BLL->ControllerList.Items) {
        const int mode = c.InterLock;
        // Column 2 reads bit 1, and columns 3, 4 and 5 read bits 2, 4 and 8. For example,
        // InterLock 4 checks column 4 alone. Two-door controllers get the column 2 box only.
        QList<QPair<int, bool>> boxes{{2, (mode & 1) != 0}};
        if (doorCount(c.ControllerSN) != 2)
            boxes << qMakePair(3, (mode & 2) != 0) << qMakePair(4, (mode & 4) != 0) << qMakePair(5, (mode & 8) != 0);
        list.append(TCheckRowsModel::MakeRow({QString::number(c.ControllerNO), QString::number(c.ControllerSN), QString(),
                                              QString(), QString(), QString(), c.DoorNames, QString::number(c.ControllerID)},
                                             boxes));
    }
    rows->setRows(std::move(list));
}

bool TfmInterLockManagerForm::gd1CheckBoxChange(int row, int column, bool on)
{
    // Toggles outside the four mode columns are reported as not stored.
    if (column < 2 || column > 5)
        return false;
    const int id = rows->cellInt(row, 7);
    // A row without a positive controller ID has nothing to store against.
    if (id <= 0)
        return false;
    // For example, checking column 4 stores 1 << 2 = 4. Unchecking any box stores 0, which clears
    // the interlock completely.
    const int mode = on ? 1 << (column - 2) : 0;
    if (!BLL->SetControllerInterLock(id, mode)) {
        ShowError(EditionText("设置没有保存：", "Settings not saved: ") + BLL->SQL.LastError);
        return false;
    }
    // One mode per controller: the row shows only the stored one.
    if (on)
        for (int c = 2; c <= 5; ++c)
            if (c != column)
                rows->setCheck(row, c, false);
    return true;
}
