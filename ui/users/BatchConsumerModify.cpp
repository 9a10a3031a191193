/*
 * Dialog that changes chosen fields of many consumer records at once. Prepare* resets the controls
 * and picks the source: a list of consumer numbers or a department. OK then loads the matching
 * records from BLL, asks for confirmation with their count, changes each ticked part in memory and
 * writes all of them with one UpdateConsumers call. ckb1 to ckb4 and ckb6 choose the parts to
 * change. ckb5 is only an option passed to the department query.
 */
#include "BatchConsumerModify.h"

#include "ui_BatchConsumerModify.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/ProgramKind.h"

TfmBatchConsumerModify::TfmBatchConsumerModify(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::BatchConsumerModify>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmBatchConsumerModify"));
    // The checks are stored by index 0 to 5; check(n) takes n from 1 to 6.
    QCheckBox* const checks[] = {ui->ckb1, ui->ckb2, ui->ckb3, ui->ckb4, ui->ckb5, ui->ckb6};
    std::copy(std::begin(checks), std::end(checks), ckb);
    // Each radio pair goes into a button group with ids 0 and 1, and chosen returns that id.
    const std::pair<QRadioButton*, QRadioButton*> items[] = {
        {ui->grp1_0, ui->grp1_1}, {ui->grp2_0, ui->grp2_1}, {ui->grp3_0, ui->grp3_1}};
    // This array lines up with ckb. Slot 4 is null because ckb5 enables no input, so the loop
    // skips it.
    QWidget* const inputs[] = {ui->grp1, ui->grp2, ui->grp3, ui->pnlDates, nullptr, ui->cbb1};
    for (int g = 0; g < 3; ++g) {
        grp[g] = new QButtonGroup(this);
        grp[g]->addButton(items[g].first, 0);
        grp[g]->addButton(items[g].second, 1);
    }
    // Each ticked part enables its own input.
    for (int i = 0; i < 6; ++i) {
        if (!inputs[i])
            continue;
        inputs[i]->setEnabled(false);
        // The input follows its box; it starts disabled to match the unticked box.
        connect(ckb[i], &QCheckBox::toggled, inputs[i], &QWidget::setEnabled);
    }
    // Default validity range. Reset does not touch these dates, so they keep earlier edits.
    ui->edtDate1->setDate(QDate(2010, 1, 1));
    ui->edtDate2->setDate(QDate(2029, 12, 31));
    connect(ui->btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Fills both group combos once, so cbbGroups holds items before either Prepare is called.
    Reset(true);
}

TfmBatchConsumerModify::~TfmBatchConsumerModify() = default;

QComboBox* TfmBatchConsumerModify::groups() const
{
    return ui->cbbGroups;
}

QComboBox* TfmBatchConsumerModify::newGroup() const
{
    return ui->cbb1;
}

QDateEdit* TfmBatchConsumerModify::date1() const
{
    return ui->edtDate1;
}

QCheckBox* TfmBatchConsumerModify::check(int n) const
{
    return ckb[n - 1];
}

void TfmBatchConsumerModify::choose(int group, int item)
{
    grp[group - 1]->button(item)->setChecked(true);
}

int TfmBatchConsumerModify::chosen(int group) const
{
    return grp[group - 1]->checkedId();
}

void TfmBatchConsumerModify::showDepartment(bool on)
{
    ui->lbl5->setVisible(on);
    ui->cbbGroups->setVisible(on);
    ckb[4]->setVisible(on);
}

// The group cache is reloaded on every reset so both combos list current departments. Unticking
// the boxes disables their inputs through toggled, and every radio group goes back to id 0.
void TfmBatchConsumerModify::Reset(bool forDepartment)
{
    BLL->LoadGroupCache();
    if (forDepartment) {
        ui->cbbGroups->clear();
        // Item data -1 stands for all users and 0 for users with no department; both are passed as
        // they are to GetConsumersByGroup.
        ui->cbbGroups->addItem(EditionText("(全部)", "(All)"), -1);
        ui->cbbGroups->addItem(EditionText("(默认部门)", "(Department is Empty)"), 0);
        for (const auto& g : BLL->GroupList.Items)
            ui->cbbGroups->addItem(g.GroupName, g.GroupID);
        ui->cbbGroups->setCurrentIndex(0);
    }
    ui->cbb1->clear();
    // The blank first item has data 0, the same value the department list uses for no department.
    ui->cbb1->addItem(QString(), 0);
    for (const auto& g : BLL->GroupList.Items)
        ui->cbb1->addItem(g.GroupName, g.GroupID);
    ui->cbb1->setCurrentIndex(0);
    for (QCheckBox* c : ckb)
        c->setChecked(false);
    for (int g = 1; g <= 3; ++g)
        choose(g, 0);
}

void TfmBatchConsumerModify::PrepareForNumbers(const QStringList& consumerNumbers)
{
    m_forDepartment = false;
    showDepartment(false);
    // Reset(false) leaves cbbGroups as filled before; it is hidden in this mode.
    Reset(false);
    m_numbers = consumerNumbers;
}

void TfmBatchConsumerModify::PrepareForDepartment()
{
    m_forDepartment = true;
    Reset(true);
    showDepartment(true);
}

int TfmBatchConsumerModify::ShowForNumbers(const QStringList& consumerNumbers)
{
    PrepareForNumbers(consumerNumbers);
    return exec();
}

int TfmBatchConsumerModify::ShowForDepartment()
{
    PrepareForDepartment();
    return exec();
}

void TfmBatchConsumerModify::btnOKClick()
{
    // ckb[4] is not read here, so ticking only ckb5 still counts as choosing nothing.
    const bool attend = ckb[0]->isChecked(), door = ckb[1]->isChecked(), shift = ckb[2]->isChecked(),
               dates = ckb[3]->isChecked(), group = ckb[5]->isChecked();
    if (!attend && !door && !shift && !dates && !group) {
        Prompt().message(EditionText("请设置需要批量修改的内容！", "Please choose what to modify!"), EditionText("系统提示", "Information"),
                         PromptService::Icon::Warning);
        return;
    }
    t_b_ConsumerRecordList list;
    if (m_forDepartment)
        BLL->GetConsumersByGroup(ui->cbbGroups->currentData().toInt(), ckb[4]->isChecked(), list);
    else
        BLL->GetConsumersByNumbers(m_numbers, list);
    if (list.ReadFailed) {
        ShowError(EditionText("读取用户失败：%1", "Users not read: %1").arg(list.ReadError));
        return;
    }
    // The count comes from the records just loaded, so the question is asked even when it is zero.
    if (!AskYesNo(EditionText("批量修改需谨慎，确定需要修改这【%1】个用户吗？", "Are You Sure To Modify  Total [%1] Users?").arg(list.Count),
                  EditionText("系统提示", "Information")))
        return;
    // Both dates are taken at midnight.
    const QDateTime begin(ui->edtDate1->date(), QTime(0, 0, 0));
    const QDateTime end(ui->edtDate2->date(), QTime(0, 0, 0));
    const int newGroup = ui->cbb1->currentData().toInt();
    for (t_b_ConsumerRecord& c : list.Items) {
        // Radio id 0 stores 1 and id 1 stores 0; for example, the first item of group 1 sets
        // AttendEnabled to 1. ShiftEnabled stores the id of group 3 unchanged.
        if (attend)
            c.AttendEnabled = chosen(1) == 0 ? 1 : 0;
        if (door)
            c.DoorEnabled = chosen(2) == 0 ? 1 : 0;
        if (group)
            c.GroupID = newGroup;
        if (shift)
            c.ShiftEnabled = chosen(3);
        if (dates) {
            c.BeginYMD = begin;
            c.EndYMD = end;
        }
    }
    // On failure the dialog stays open and the database error is shown; accept runs only after a
    // successful write.
    if (!BLL->UpdateConsumers(list)) {
        ShowError(EditionText("批量修改失败：%1", "Batch modify failed: %1").arg(BLL->SQL.LastError));
        return;
    }
    accept();
}
