/*
 * Widget that edits one timed controller task and converts between its controls and a
 * t_b_ControllerTaskListRecord. show copies a record into the controls, read copies the chosen
 * groups back, and GridRow with GridHeadings gives the 14 columns of a task grid. Each of the six
 * groups has an apply check box whose toggle enables that group, so when several tasks are edited
 * only the ticked groups are enabled and read.
 */
#include "TaskInputs.h"
#include "ui_TaskInputs.h"

#include "bll/KVBLL.h"
#include "common/EditionTexts.h"
#include "common/ProgramKind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QTimeEdit>

namespace {

// Date part for OperateTime, which only carries a time of day.
const QDate kZeroDate(1899, 12, 30);

// Maps 0..6, Monday first, to the record's weekday fields. The range of i is not checked.
int* weekdayField(t_b_ControllerTaskListRecord& t, int i)
{
    int* f[] = {&t.Monday, &t.Tuesday, &t.Wednesday, &t.Thursday, &t.Friday, &t.Saturday, &t.Sunday};
    return f[i];
}

int weekdayValue(const t_b_ControllerTaskListRecord& t, int i)
{
    // Reuses weekdayField's table; the cast is only there so the value can be read.
    return *weekdayField(const_cast<t_b_ControllerTaskListRecord&>(t), i);
}

} // namespace

TTaskInputs::TTaskInputs(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::TaskInputs>())
{
    ui->setupUi(this);
    // Both arrays follow the Group enum order, so groups[i] and apply[i] belong together.
    QGroupBox* g[] = {ui->grpDates, ui->grpTime, ui->rzgrpbx3, ui->grpDoor, ui->grpControl, ui->grpNotes};
    QCheckBox* a[] = {ui->ckb1, ui->ckb2, ui->ckb3, ui->ckb4, ui->ckb5, ui->ckb6};
    for (int i = 0; i < GroupCount; ++i) {
        groups[i] = g[i];
        apply[i] = a[i];
        // Ticking an apply box enables its group, and unticking disables it.
        connect(a[i], &QCheckBox::toggled, g[i], &QWidget::setEnabled);
    }
    edt1 = ui->edt1;
    edt3 = ui->edt3;
    edtTime1 = ui->edtTime1;
    QCheckBox* days[] = {ui->chkWeekday1, ui->chkWeekday2, ui->chkWeekday3, ui->chkWeekday4,
                         ui->chkWeekday5, ui->chkWeekday6, ui->chkWeekday7};
    std::copy(std::begin(days), std::end(days), weekdays);
    cbbDoors = ui->cbbDoors;
    cbb1 = ui->cbb1;
    cbb1->addItems(ControlTexts());
    edt2 = ui->edt2;
    // Starts in single-task use, with the boxes hidden and every group enabled.
    resetApply(false);
}

TTaskInputs::~TTaskInputs() = default;

void TTaskInputs::resetApply(bool shown)
{
    for (int i = 0; i < GroupCount; ++i) {
        apply[i]->setVisible(shown);
        apply[i]->setChecked(false);
        // Boxes that are shown start unticked, so every group stays disabled until it is chosen.
        groups[i]->setEnabled(!shown);
    }
}

QList<bool> TTaskInputs::applied() const
{
    QList<bool> out;
    // One flag per Group in enum order, which is the layout read expects.
    for (QCheckBox* c : apply)
        out.append(c->isChecked());
    return out;
}

QStringList TTaskInputs::ControlTexts()
{
    // The index of each text is the DoorControl value stored in a task; show and read use the
    // combo index directly.
    return {QStringLiteral("0. 在线"),
            QStringLiteral("1. 常开"),
            QStringLiteral("2. 常闭"),
            QStringLiteral("3. 静止"),
            QStringLiteral("4. 取消静止"),
            QStringLiteral("5. 刷卡-无密码"),
            QStringLiteral("6. （进门）刷卡 + 密码"),
            QStringLiteral("7. （进出门）刷卡 + 密码"),
            QStringLiteral("8. 多卡开门生效"),
            QStringLiteral("9. 单卡开门，不要求多卡"),
            QStringLiteral("10. 动作一次")};
}

QStringList TTaskInputs::GridHeadings()
{
    return {QStringLiteral("任务编号"), QStringLiteral("起始日期"), QStringLiteral("截止日期"), QStringLiteral("时间"),
            QStringLiteral("星期一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
            QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("日"), QStringLiteral("适用于门"),
            QStringLiteral("控制方式"), QStringLiteral("备注")};
}

QStringList TTaskInputs::GridRow(const t_b_ControllerTaskListRecord& t)
{
    QStringList row;
    row << QString::number(t.Id) << t.BeginYMD.date().toString(QStringLiteral("yyyy-MM-dd"))
        << t.EndYMD.date().toString(QStringLiteral("yyyy-MM-dd"))
        << t.OperateTime.time().toString(QStringLiteral("HH:mm:ss"));
    // A weekday column shows 1 for any positive value and 0 otherwise.
    for (int i = 0; i < 7; ++i)
        row << (weekdayValue(t, i) > 0 ? QStringLiteral("1") : QStringLiteral("0"));
    // Door names are data; the built-in texts take this edition's captions.
    row << (t.DoorID == 0 ? EditionCaption(QStringLiteral("全部门")) : BLL->GetDoorName(t.DoorID));
    // A DoorControl outside 0..10 gives an empty text through value().
    row << EditionCaption(ControlTexts().value(t.DoorControl));
    row << t.Notes;
    return row;
}

void TTaskInputs::fillDoors(int doorID)
{
    BLL->LoadDoorCache();
    cbbDoors->clear();
    cbbDoors->addItem(EditionText("(全部)", "(All)"), 0);
    for (const auto& d : BLL->DoorList.Items)
        cbbDoors->addItem(d.DoorName, d.DoorID);
    // A door id that is not found falls back to index 0, the all-doors entry whose data is 0.
    const int i = cbbDoors->findData(doorID);
    cbbDoors->setCurrentIndex(i < 0 ? 0 : i);
}

// Leaves the door combo unchanged; fillDoors is what selects the door.
void TTaskInputs::show(const t_b_ControllerTaskListRecord& t)
{
    edt1->setDate(t.BeginYMD.date());
    edt3->setDate(t.EndYMD.date());
    edtTime1->setTime(t.OperateTime.time());
    for (int i = 0; i < 7; ++i)
        weekdays[i]->setChecked(weekdayValue(t, i) > 0);
    cbb1->setCurrentIndex(t.DoorControl);
    edt2->setText(t.Notes);
}

void TTaskInputs::read(t_b_ControllerTaskListRecord& t, const QList<bool>& apply) const
{
    // An empty list applies every group. In a shorter list, missing groups count as not applied
    // because value() returns false.
    auto on = [&apply](Group g) { return apply.isEmpty() || apply.value(g); };
    if (on(Dates)) {
        // Both dates are stored at midnight.
        t.BeginYMD = QDateTime(edt1->date(), QTime(0, 0));
        t.EndYMD = QDateTime(edt3->date(), QTime(0, 0));
    }
    // The time is put on kZeroDate, so every task stores the same date part.
    if (on(Time))
        t.OperateTime = QDateTime(kZeroDate, edtTime1->time());
    if (on(Weekdays))
        for (int i = 0; i < 7; ++i)
            *weekdayField(t, i) = weekdays[i]->isChecked() ? 1 : 0;
    // The all-doors entry stores DoorID 0, which GridRow shows as all doors.
    if (on(Door))
        t.DoorID = cbbDoors->currentData().toInt();
    if (on(Control))
        t.DoorControl = cbb1->currentIndex();
    if (on(Notes))
        t.Notes = edt2->text();
}
