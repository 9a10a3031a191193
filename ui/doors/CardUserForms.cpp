/*
 * Provides door lists and per-door editors for multi-card and first-card opening. TDoorManagerForm
 * builds the shared grid and calls lastCell and openDoor, which each list class supplies with its
 * own last column and editor. Load is reached from the derived constructors through finish, once
 * their lastCell is in place. Each editor reads its door by ID and rebuilds every widget from that
 * door record in buildView; its checkbox changes the record and rebuilds. OK builds a changed copy
 * and a user list, saves both through BLL, and only then replaces door and accepts.
 */
#include "CardUserForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSet>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "CheckRowsModel.h"
#include "DoorWidgets.h"
#include "bll/KVBLL.h"
#include "common/PubUtils.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/TypedDateTime.h"
#include "common/UserPicker.h"
#include "common/WaitCursor.h"
#include "settings/PubData.h"
#include "common/ProgramKind.h"

namespace {

// A chosen-list row for a stored user row; a cardholder that no longer
// exists keeps its stored ID with empty texts.
QStringList storedUserCells(int consumerID)
{
    // The fallback row puts the ID in the fourth cell and leaves the other three empty.
    t_b_ConsumerRecord c;
    if (BLL->GetConsumer(consumerID, c))
        return TUserPicker::UserCells(c);
    return {QString(), QString(), QString(), QString::number(consumerID)};
}

// The chosen list from the door's stored user rows, each cardholder once,
// after the cardholder cache was reloaded; lead gives a leading cell.
template <class L>
QVector<QStringList> storedChosenRows(const L& stored, const QString& what,
                                      const std::function<QStringList(const typename L::Record&)>& lead)
{
    // A failed read is reported, and the loop still goes on over whatever Items holds.
    if (stored.ReadFailed)
        ShowError(what + stored.ReadError);
    QVector<QStringList> chosen;
    QSet<int> seen;
    for (const auto& r : stored.Items) {
        // Skips non-positive IDs and repeated IDs. For example, stored rows for consumers 5, 7 and
        // 5 give two rows, and the first row for 5 supplies its lead cell.
        if (r.ConsumerID <= 0 || seen.contains(r.ConsumerID))
            continue;
        seen.insert(r.ConsumerID);
        // The lead cells come first: the group number for multi-card, and none for first-card.
        chosen.append(lead(r) + storedUserCells(r.ConsumerID));
    }
    return chosen;
}

} // namespace

// ---- door lists ----------------------------------------------------------------------------

TDoorManagerForm::TDoorManagerForm(const QString& caption, const QString& lastHeader, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(caption);
    resize(700, 420);
    auto* layout = new QVBoxLayout(this);
    rows = new TCheckRowsModel({QStringLiteral("序号"), QStringLiteral("所属控制器SN"), QStringLiteral("门编号"),
                                QStringLiteral("门名称"), lastHeader},
                               this);
    gd1 = new QTableView(this);
    gd1->setObjectName(QStringLiteral("gd1"));
    SetupCheckGrid(gd1, rows);
    layout->addWidget(gd1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* bt1 = DoorButton("bt1", QStringLiteral("设置"), this);
    auto* bt2 = DoorButton("bt2", QStringLiteral("关闭"), this);
    buttons->addWidget(bt1);
    buttons->addWidget(bt2);
    layout->addLayout(buttons);
    // The Set button and a click on a cell share one handler, and errors go through
    // RunShowingError.
    auto click = [this] { RunShowingError([this] { gd1Click(); }); };
    connect(bt1, &QPushButton::clicked, this, click);
    connect(gd1, &QTableView::clicked, this, click);
    connect(bt2, &QPushButton::clicked, this, &QDialog::reject);
}

void TDoorManagerForm::finish()
{
    // Filled on creation and after each edit.
    Load();
}

void TDoorManagerForm::ShowDialog()
{
    exec();
}

void TDoorManagerForm::Load()
{
    // Controllers are loaded as well, because each door's serial number comes from the controller
    // cache.
    BLL->LoadControllerCache();
    BLL->LoadDoorCache();
    QVector<TCheckRowsModel::Row> list;
    list.reserve(BLL->DoorList.Count);
    for (const t_b_DoorRecord& d : BLL->DoorList.Items) {
        t_b_ControllerRecord c;
        // A door whose controller cannot be found shows an empty serial number.
        const QString serial = BLL->GetController(d.ControllerID, c) ? QString::number(c.ControllerSN) : QString();
        const auto [text, box] = lastCell(d);
        QList<QPair<int, bool>> boxes;
        // NoBox leaves the last cell as text. Otherwise 1 checks the box and any other value
        // leaves it unchecked.
        if (box != TCheckRowsModel::NoBox)
            boxes << qMakePair(4, box == 1);
        list.append(TCheckRowsModel::MakeRow(
            {QString::number(d.DoorID), serial, QString::number(d.DoorNO), d.DoorName, text}, boxes));
    }
    rows->setRows(std::move(list));
}

void TDoorManagerForm::gd1Click()
{
    const int row = SelectedGridRow(gd1);
    if (row < 0)
        return;
    // Column 0 holds the door ID, and the list is reloaded after the editor closes, however it
    // closed.
    openDoor(rows->cellInt(row, 0));
    Load();
}

TfmMultCardManagerForm::TfmMultCardManagerForm(QWidget* parent)
    : TDoorManagerForm(QStringLiteral("多卡开门"), QStringLiteral("同时刷卡数"), parent)
{
    setObjectName(QStringLiteral("fmMultCardManagerForm"));
    finish();
}

TfmMultCardModifyForm* TfmMultCardManagerForm::modifyForm()
{
    if (!m_modify)
        m_modify = new TfmMultCardModifyForm(this);
    return m_modify;
}

QPair<QString, int> TfmMultCardManagerForm::lastCell(const t_b_DoorRecord& door) const
{
    // The total is shown as text with no box, so 0 reads as disabled.
    return {QString::number(door.MoreCards_Total), TCheckRowsModel::NoBox};
}

void TfmMultCardManagerForm::openDoor(int doorID)
{
    modifyForm()->ShowDialog(doorID);
}

TfmFirstCardManagerForm::TfmFirstCardManagerForm(QWidget* parent)
    : TDoorManagerForm(QStringLiteral("首卡开门"), QStringLiteral("启用首卡开门"), parent)
{
    setObjectName(QStringLiteral("fmFirstCardManagerForm"));
    finish();
    PaintDarkGrey(this);
}

TfmFirstCardModifyForm* TfmFirstCardManagerForm::modifyForm()
{
    if (!m_modify)
        m_modify = new TfmFirstCardModifyForm(this);
    return m_modify;
}

QPair<QString, int> TfmFirstCardManagerForm::lastCell(const t_b_DoorRecord& door) const
{
    // The column has no text: a positive FirstCard_Enabled checks the box, and anything else
    // leaves it clear.
    return {QString(), door.FirstCard_Enabled > 0 ? 1 : 0};
}

void TfmFirstCardManagerForm::openDoor(int doorID)
{
    modifyForm()->ShowDialog(doorID);
}

// ---- multi-card settings of one door ---------------------------------------------------------------

TfmMultCardModifyForm::TfmMultCardModifyForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmMultCardModifyForm"));
    resize(900, 600);
    auto* layout = new QVBoxLayout(this);
    ckb1 = new QCheckBox(QStringLiteral("启用多卡开门"), this);
    ckb1->setObjectName(QStringLiteral("ckb1"));
    layout->addWidget(ckb1);

    settingsBox = new QGroupBox(this);
    auto* grid = new QGridLayout(settingsBox);
    edtSpin2 = new QSpinBox(settingsBox);
    edtSpin2->setObjectName(QStringLiteral("edtSpin2"));
    // The total starts at 2, while each group count may be 0.
    edtSpin2->setRange(2, 100);
    grid->addWidget(DoorLabel(QStringLiteral("同时刷卡人数"), settingsBox), 0, 0);
    grid->addWidget(edtSpin2, 0, 1);
    grid->addWidget(DoorLabel(QStringLiteral("必须包括以下："), settingsBox), 1, 0);
    for (int g = 0; g < 8; ++g) {
        groups[g] = new QSpinBox(settingsBox);
        groups[g]->setObjectName(QStringLiteral("edtSpin%1").arg(g + 3));
        groups[g]->setRange(0, 100);
        // Four groups fit in each grid row, each taking a label and spin pair. For example, group
        // 5 (g=4) sits in row 3, columns 0 and 1.
        grid->addWidget(DoorLabel(QStringLiteral("第%1组人数").arg(g + 1), settingsBox), 2 + g / 4, (g % 4) * 2);
        grid->addWidget(groups[g], 2 + g / 4, (g % 4) * 2 + 1);
    }
    layout->addWidget(settingsBox);

    usersBox = new QGroupBox(this);
    auto* users = new QVBoxLayout(usersBox);
    auto* groupRow = new QHBoxLayout;
    edtSpin1 = new QSpinBox(usersBox);
    edtSpin1->setObjectName(QStringLiteral("edtSpin1"));
    // The group number, from 1 to 8, that the picker writes into the lead cell of users added
    // while it is selected.
    edtSpin1->setRange(1, 8);
    groupRow->addWidget(DoorLabel(QStringLiteral("指定组号"), usersBox));
    groupRow->addWidget(edtSpin1);
    groupRow->addStretch();
    users->addLayout(groupRow);
    // The lead cell is computed when a user is added, so users picked under different group
    // numbers keep their own groups.
    picker = new TUserPicker({true, false, QStringLiteral("多卡组"), [this] { return QString::number(edtSpin1->value()); }},
                             usersBox);
    users->addWidget(picker, 1);
    layout->addWidget(usersBox, 1);
    layout->addLayout(DoorDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"), [this] { bt1Click(); }));
    connect(ckb1, &QCheckBox::clicked, this, [this] { ckb1Click(); });
}

void TfmMultCardModifyForm::ShowDialog(int doorID)
{
    if (Open(doorID))
        exec();
}

bool TfmMultCardModifyForm::Open(int doorID)
{
    // When the door cannot be read, the dialog is not shown.
    if (!ReportUnread(BLL->SQL.GetDoorByID(doorID, door), EditionText("门不存在", "The door does not exist")))
        return false;
    picker->LoadDepartments();
    setWindowTitle(EditionText("设置多卡开门 %1, %2", "Multi-card Opening %1, %2").arg(door.DoorNO).arg(door.DoorName));
    buildView();
    return true;
}

void TfmMultCardModifyForm::buildView()
{
    // Multi-card is on when the stored total is above 0.
    const bool on = door.MoreCards_Total > 0;
    {
        // Signals are blocked while the box is set from the record, so that the record is not read
        // back through ckb1Click.
        const QSignalBlocker b(ckb1);
        ckb1->setChecked(on);
    }
    settingsBox->setVisible(on);
    usersBox->setVisible(on);
    // Both lists are emptied first, so a disabled door shows no users and rows from an earlier
    // door never remain.
    picker->ClearChosen();
    picker->availableModel()->clear();
    if (!on)
        return;
    edtSpin2->setValue(door.MoreCards_Total);
    const int counts[8] = {door.MoreCards_Grp1, door.MoreCards_Grp2, door.MoreCards_Grp3, door.MoreCards_Grp4,
                           door.MoreCards_Grp5, door.MoreCards_Grp6, door.MoreCards_Grp7, door.MoreCards_Grp8};
    for (int g = 0; g < 8; ++g)
        groups[g]->setValue(counts[g]);
    // The cardholders as they are now name the stored rows.
    BLL->LoadConsumerCache();
    t_d_doorMoreCardsUsersRecordList stored;
    // Rows come ordered by row ID, so the chosen list keeps the order in which rows were stored.
    BLL->SQL.GetDoorMoreCardsUsersList(SqlText("where f_DoorID = ?", door.DoorID), SqlText("order by f_doorMoreCardsUsersId"), stored);
    picker->chosenModel()->setRows(storedChosenRows<t_d_doorMoreCardsUsersRecordList>(
        stored, EditionText("多卡用户读取失败：", "Multi-card users not read: "),
        [](const t_d_doorMoreCardsUsersRecord& r) { return QStringList{QString::number(r.MoreCards_GrpID)}; }));
    picker->LoadUserChoices();
}

void TfmMultCardModifyForm::ckb1Click()
{
    // Unchecking sets the total to 0. Checking raises it to at least 2, the spin box's minimum: a
    // stored 0 becomes 2 and a stored 3 stays 3. The rebuild then resets the spins and the chosen
    // list from the record, so edits not yet saved are replaced.
    if (!ckb1->isChecked())
        door.MoreCards_Total = 0;
    else if (door.MoreCards_Total < 2)
        door.MoreCards_Total = 2;
    buildView();
}

void TfmMultCardModifyForm::bt1Click()
{
    // Works on a copy, so a failed save leaves door unchanged.
    t_b_DoorRecord d = door;
    QList<QPair<int, int>> users;
    if (ckb1->isChecked()) {
        d.MoreCards_Total = edtSpin2->value();
        int* counts[8] = {&d.MoreCards_Grp1, &d.MoreCards_Grp2, &d.MoreCards_Grp3, &d.MoreCards_Grp4,
                          &d.MoreCards_Grp5, &d.MoreCards_Grp6, &d.MoreCards_Grp7, &d.MoreCards_Grp8};
        for (int g = 0; g < 8; ++g)
            *counts[g] = groups[g]->value();
        const TPickRowsModel* m = picker->chosenModel();
        // Each pair is the group number from the chosen row's first cell and the consumer ID. Rows
        // without a positive ID are skipped, and a first cell that is not a number gives group 0.
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->id(r) > 0)
                users.append({m->row(r).value(0).trimmed().toInt(), m->id(r)});
    } else {
        // Disabling stores a total of 0 and an empty user list, and keeps the group counts from
        // the record.
        d.MoreCards_Total = 0;
    }
    if (!BLL->SaveDoorMoreCards(d, users)) {
        ShowError(EditionText("多卡开门设置没有保存：", "Multi-card settings not saved: ") + BLL->SQL.LastError);
        return;
    }
    door = d;
    accept();
}

// ---- first-card settings of one door ---------------------------------------------------------------

TfmFirstCardModifyForm::TfmFirstCardModifyForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmFirstCardModifyForm"));
    resize(900, 640);
    auto* layout = new QVBoxLayout(this);
    ckb1 = new QCheckBox(QStringLiteral("启用首卡开门"), this);
    ckb1->setObjectName(QStringLiteral("ckb1"));
    layout->addWidget(ckb1);

    // Builds one labelled box and writes the new time edit and combo box into the referenced
    // members.
    auto timeBox = [this](const QString& timeLabel, QTimeEdit*& time, const QString& comboLabel, QComboBox*& combo,
                          const QStringList& items, const char* timeName, const char* comboName) {
        auto* box = new QGroupBox(this);
        auto* row = new QHBoxLayout(box);
        time = new TTimeField(box);
        time->setObjectName(QLatin1String(timeName));
        time->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        combo = new QComboBox(box);
        combo->setObjectName(QLatin1String(comboName));
        combo->addItems(items);
        row->addWidget(DoorLabel(timeLabel, box));
        row->addWidget(time);
        row->addWidget(DoorLabel(comboLabel, box));
        row->addWidget(combo);
        row->addStretch();
        return box;
    };
    // The stop combo box adds a fourth mode, so cbb1 holds three items and cbb2 holds four.
    const QStringList controls{QStringLiteral("0. 在线"), QStringLiteral("1. 常开"), QStringLiteral("2. 常闭")};
    QWidget* start = timeBox(QStringLiteral("开始时间："), edtTime1, QStringLiteral("控制方式1"), cbb1, controls,
                             "edtTime1", "cbb1");
    QWidget* stop = timeBox(QStringLiteral("停止时间："), edtTime2, QStringLiteral("控制方式2"), cbb2,
                            controls + QStringList{QStringLiteral("3. 只许首卡开门")}, "edtTime2", "cbb2");
    auto* week = new QGroupBox(QStringLiteral("星期控制"), this);
    auto* weekRow = new QHBoxLayout(week);
    // Day i is bit i of FirstCard_Weekday, from Monday at bit 0 to Sunday at bit 6.
    const char* const days[7] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    for (int i = 0; i < 7; ++i) {
        weekdays[i] = new QCheckBox(QString::fromUtf8(days[i]), week);
        weekRow->addWidget(weekdays[i]);
    }
    auto* usersBox = new QGroupBox(this);
    auto* users = new QVBoxLayout(usersBox);
    picker = new TUserPicker({true, false, {}, {}}, usersBox);
    users->addWidget(picker);
    // These four boxes are shown or hidden together with the enabled box.
    boxes = {start, stop, week, usersBox};
    layout->addWidget(start);
    layout->addWidget(DoorLabel(QStringLiteral("在开始时间后，用户刷首卡后，此门会自动切换到控制方式1"), this));
    layout->addWidget(stop);
    layout->addWidget(DoorLabel(QStringLiteral("在停止时间后，门回到控制方式2，并且用户刷首卡不会切换到控制方式1"), this));
    layout->addWidget(week);
    layout->addWidget(usersBox, 1);
    layout->addLayout(DoorDialogButtons(this, QStringLiteral("确定"), QStringLiteral("取消"), [this] { bt1Click(); }));
    connect(ckb1, &QCheckBox::clicked, this, [this] { ckb1Click(); });
    PaintDarkGrey(this);
}

void TfmFirstCardModifyForm::ShowDialog(int doorID)
{
    if (Open(doorID))
        exec();
}

bool TfmFirstCardModifyForm::Open(int doorID)
{
    if (!ReportUnread(BLL->SQL.GetDoorByID(doorID, door), EditionText("门不存在", "The door does not exist")))
        return false;
    picker->LoadDepartments();
    setWindowTitle(EditionText("首卡开门 %1, %2", "First Card Opening %1, %2").arg(door.DoorNO).arg(door.DoorName));
    buildView();
    return true;
}

void TfmFirstCardModifyForm::buildView()
{
    const bool on = door.FirstCard_Enabled > 0;
    {
        const QSignalBlocker b(ckb1);
        ckb1->setChecked(on);
    }
    for (QWidget* w : boxes)
        w->setVisible(on);
    picker->ClearChosen();
    picker->availableModel()->clear();
    if (!on)
        return;
    // A stored time that does not parse falls back to the time of ZeroDateTime.
    const QDateTime zero = kvdb::ZeroDateTime();
    edtTime1->setTime(StrToDateTimeStdDef(door.FirstCard_BeginHMS, zero).time());
    edtTime2->setTime(StrToDateTimeStdDef(door.FirstCard_EndHMS, zero).time());
    // An index out of range, for either combo box, falls back to mode 0.
    cbb1->setCurrentIndex(door.FirstCard_BeginControl >= 0 && door.FirstCard_BeginControl < cbb1->count()
                              ? door.FirstCard_BeginControl
                              : 0);
    cbb2->setCurrentIndex(door.FirstCard_EndControl >= 0 && door.FirstCard_EndControl < cbb2->count()
                              ? door.FirstCard_EndControl
                              : 0);
    for (int i = 0; i < 7; ++i)
        weekdays[i]->setChecked((door.FirstCard_Weekday >> i) & 1);
    BLL->LoadConsumerCache();
    t_d_doorFirstCardUsersRecordList stored;
    BLL->SQL.GetDoorFirstCardUsersList(SqlText("where f_DoorID = ?", door.DoorID), SqlText("order by f_doorFirstCardUsersId"), stored);
    picker->chosenModel()->setRows(storedChosenRows<t_d_doorFirstCardUsersRecordList>(
        stored, EditionText("首卡用户读取失败：", "First card users not read: "), [](const t_d_doorFirstCardUsersRecord&) { return QStringList(); }));
    picker->LoadUserChoices();
}

void TfmFirstCardModifyForm::ckb1Click()
{
    // The enabled state goes into the record before the rebuild, so edits not yet saved in the
    // other fields are reset from the record.
    door.FirstCard_Enabled = ckb1->isChecked() ? 1 : 0;
    buildView();
}

void TfmFirstCardModifyForm::bt1Click()
{
    t_b_DoorRecord d = door;
    QList<int> users;
    if (ckb1->isChecked()) {
        d.FirstCard_Enabled = 1;
        // Only the time of day counts; the date is day 0, as everywhere.
        const QTime t1 = edtTime1->time(), t2 = edtTime2->time();
        d.FirstCard_BeginHMS = DateTimeToText(kvdb::TimeOfDay(t1.hour(), t1.minute(), t1.second()));
        d.FirstCard_EndHMS = DateTimeToText(kvdb::TimeOfDay(t2.hour(), t2.minute(), t2.second()));
        // currentIndex gives -1 when nothing is selected, and that is stored as mode 0.
        d.FirstCard_BeginControl = std::max(0, cbb1->currentIndex());
        d.FirstCard_EndControl = std::max(0, cbb2->currentIndex());
        int days = 0;
        for (int i = 0; i < 7; ++i)
            if (weekdays[i]->isChecked())
                days += 1 << i;
        d.FirstCard_Weekday = days;
        for (int id : picker->ChosenIDs())
            if (id > 0)
                users << id;
    } else {
        // Disabling stores an empty user list and keeps the other first-card fields from the
        // record.
        d.FirstCard_Enabled = 0;
    }
    if (!BLL->SaveDoorFirstCards(d, users)) {
        ShowError(EditionText("首卡开门设置没有保存：", "First card settings not saved: ") + BLL->SQL.LastError);
        return;
    }
    door = d;
    accept();
}
