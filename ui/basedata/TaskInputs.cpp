#include "TaskInputs.h"

#include "bll/KVBLL.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTimeEdit>

namespace {

const QDate kZeroDate(1899, 12, 30);

int* weekdayField(t_b_ControllerTaskListRecord& t, int i)
{
    int* f[] = {&t.Monday, &t.Tuesday, &t.Wednesday, &t.Thursday, &t.Friday, &t.Saturday, &t.Sunday};
    return f[i];
}

int weekdayValue(const t_b_ControllerTaskListRecord& t, int i)
{
    return *weekdayField(const_cast<t_b_ControllerTaskListRecord&>(t), i);
}

} // namespace

TTaskInputs::TTaskInputs(QWidget* parent)
{
    auto group = [&](Group g, const QString& title) {
        auto* box = new QGroupBox(title, parent);
        box->setObjectName(QStringLiteral("grp%1").arg(int(g)));
        groups[g] = box;
        return box;
    };
    auto* dates = new QFormLayout(group(Dates, QString()));
    edt1 = new QDateEdit(groups[Dates]);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edt1->setCalendarPopup(true);
    edt3 = new QDateEdit(groups[Dates]);
    edt3->setObjectName(QStringLiteral("edt3"));
    edt3->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    edt3->setCalendarPopup(true);
    dates->addRow(QStringLiteral("起始日期："), edt1);
    dates->addRow(QStringLiteral("截止日期："), edt3);

    auto* time = new QHBoxLayout(group(Time, QStringLiteral("动作时间：")));
    edtTime1 = new QTimeEdit(groups[Time]);
    edtTime1->setObjectName(QStringLiteral("edtTime1"));
    edtTime1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    time->addWidget(edtTime1);

    auto* week = new QHBoxLayout(group(Weekdays, QStringLiteral("星期选项")));
    groups[Weekdays]->setObjectName(QStringLiteral("rzgrpbx3"));
    const char* const names[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    for (int i = 0; i < 7; ++i) {
        weekdays[i] = new QCheckBox(QString::fromUtf8(names[i]), groups[Weekdays]);
        weekdays[i]->setObjectName(QStringLiteral("chkWeekday%1").arg(i + 1));
        week->addWidget(weekdays[i]);
    }

    auto* door = new QHBoxLayout(group(Door, QStringLiteral("适用于门：")));
    cbbDoors = new QComboBox(groups[Door]);
    cbbDoors->setObjectName(QStringLiteral("cbbDoors"));
    door->addWidget(cbbDoors);

    auto* control = new QHBoxLayout(group(Control, QStringLiteral("控制方式：")));
    cbb1 = new QComboBox(groups[Control]);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->addItems(ControlTexts());
    control->addWidget(cbb1);

    auto* notes = new QHBoxLayout(group(Notes, QStringLiteral("备注：")));
    edt2 = new QLineEdit(groups[Notes]);
    edt2->setObjectName(QStringLiteral("edt2"));
    notes->addWidget(edt2);
}

QStringList TTaskInputs::ControlTexts()
{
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
    for (int i = 0; i < 7; ++i)
        row << (weekdayValue(t, i) > 0 ? QStringLiteral("1") : QStringLiteral("0"));
    row << (t.DoorID == 0 ? QStringLiteral("全部门") : BLL->GetDoorName(t.DoorID));
    row << ControlTexts().value(t.DoorControl);
    row << t.Notes;
    return row;
}

void TTaskInputs::fillDoors(int doorID)
{
    BLL->LoadDoorCache();
    cbbDoors->clear();
    cbbDoors->addItem(QStringLiteral("(全部)"), 0);
    for (const auto& d : BLL->DoorList.Items)
        cbbDoors->addItem(d.DoorName, d.DoorID);
    const int i = cbbDoors->findData(doorID);
    cbbDoors->setCurrentIndex(i < 0 ? 0 : i);
}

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
    auto on = [&apply](Group g) { return apply.isEmpty() || apply.value(g); };
    if (on(Dates)) {
        t.BeginYMD = QDateTime(edt1->date(), QTime(0, 0));
        t.EndYMD = QDateTime(edt3->date(), QTime(0, 0));
    }
    if (on(Time))
        t.OperateTime = QDateTime(kZeroDate, edtTime1->time());
    if (on(Weekdays))
        for (int i = 0; i < 7; ++i)
            *weekdayField(t, i) = weekdays[i]->isChecked() ? 1 : 0;
    if (on(Door))
        t.DoorID = cbbDoors->currentData().toInt();
    if (on(Control))
        t.DoorControl = cbb1->currentIndex();
    if (on(Notes))
        t.Notes = edt2->text();
}
