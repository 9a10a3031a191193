#include "BatchConsumerModify.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "bll/KVBLL.h"
#include "common/DialogButtons.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"

TfmBatchConsumerModify::TfmBatchConsumerModify(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmBatchConsumerModify"));
    setWindowTitle(QStringLiteral("用户批量修改"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    lbl5 = new QLabel(QStringLiteral("部门："), this);
    cbbGroups = new QComboBox(this);
    cbbGroups->setObjectName(QStringLiteral("cbbGroups"));
    top->addWidget(lbl5);
    top->addWidget(cbbGroups, 1);
    layout->addLayout(top);
    const char* const checks[] = {"考勤功能", "门禁功能", "班次", "有效期", "另外包括所属选定部门的下级部门的所有用户",
                                  "新部门"};
    for (int i = 0; i < 6; ++i) {
        ckb[i] = new QCheckBox(QString::fromUtf8(checks[i]), this);
        ckb[i]->setObjectName(QStringLiteral("ckb%1").arg(i + 1));
    }
    layout->addWidget(ckb[4]);
    auto* grid = new QGridLayout;
    const char* const items[3][2] = {{"启用", "禁止"}, {"启用", "禁止"}, {"正常班", "倒班"}};
    for (int g = 0; g < 3; ++g) {
        grp[g] = new QButtonGroup(this);
        auto* box = new QWidget(this);
        box->setObjectName(QStringLiteral("grp%1").arg(g + 1));
        auto* row = new QHBoxLayout(box);
        for (int i = 0; i < 2; ++i) {
            auto* r = new QRadioButton(QString::fromUtf8(items[g][i]), box);
            grp[g]->addButton(r, i);
            row->addWidget(r);
        }
        grid->addWidget(ckb[g], g, 0);
        grid->addWidget(box, g, 1);
        connect(ckb[g], &QCheckBox::toggled, box, &QWidget::setEnabled);
        box->setEnabled(false);
    }
    auto* dates = new QWidget(this);
    auto* dateRow = new QHBoxLayout(dates);
    edtDate1 = new QDateEdit(QDate(2010, 1, 1), dates);
    edtDate1->setObjectName(QStringLiteral("edtDate1"));
    edtDate2 = new QDateEdit(QDate(2029, 12, 31), dates);
    edtDate2->setObjectName(QStringLiteral("edtDate2"));
    for (QDateEdit* d : {edtDate1, edtDate2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    dateRow->addWidget(new QLabel(QStringLiteral("起始日期："), dates));
    dateRow->addWidget(edtDate1);
    dateRow->addWidget(new QLabel(QStringLiteral("截止日期："), dates));
    dateRow->addWidget(edtDate2);
    grid->addWidget(ckb[3], 3, 0);
    grid->addWidget(dates, 3, 1);
    connect(ckb[3], &QCheckBox::toggled, dates, &QWidget::setEnabled);
    dates->setEnabled(false);
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    grid->addWidget(ckb[5], 4, 0);
    grid->addWidget(cbb1, 4, 1);
    connect(ckb[5], &QCheckBox::toggled, cbb1, &QWidget::setEnabled);
    cbb1->setEnabled(false);
    layout->addLayout(grid);
    const TOkCancel buttons = AddOkCancelRow(this, layout, QStringLiteral("btnOK"), QStringLiteral("btnCancel"));
    btnOK = buttons.ok;
    btnCancel = buttons.cancel;
    connect(btnOK, &QPushButton::clicked, this, [this] { Guarded([this] { btnOKClick(); }); });
    Reset(true);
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
    lbl5->setVisible(on);
    cbbGroups->setVisible(on);
    ckb[4]->setVisible(on);
}

void TfmBatchConsumerModify::Reset(bool forDepartment)
{
    BLL->LoadGroupCache();
    if (forDepartment) {
        cbbGroups->clear();
        cbbGroups->addItem(QStringLiteral("(全部)"), -1);
        cbbGroups->addItem(QStringLiteral("(默认部门)"), 0);
        for (const auto& g : BLL->GroupList.Items)
            cbbGroups->addItem(g.GroupName, g.GroupID);
        cbbGroups->setCurrentIndex(0);
    }
    cbb1->clear();
    cbb1->addItem(QString(), 0);
    for (const auto& g : BLL->GroupList.Items)
        cbb1->addItem(g.GroupName, g.GroupID);
    cbb1->setCurrentIndex(0);
    for (QCheckBox* c : ckb)
        c->setChecked(false);
    for (int g = 1; g <= 3; ++g)
        choose(g, 0);
}

void TfmBatchConsumerModify::PrepareForNumbers(const QStringList& consumerNumbers)
{
    m_forDepartment = false;
    showDepartment(false);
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
    const bool attend = ckb[0]->isChecked(), door = ckb[1]->isChecked(), shift = ckb[2]->isChecked(),
               dates = ckb[3]->isChecked(), group = ckb[5]->isChecked();
    if (!attend && !door && !shift && !dates && !group) {
        Prompt().message(QStringLiteral("请设置需要批量修改的内容！"), QStringLiteral("系统提示"),
                         PromptService::Icon::Warning);
        return;
    }
    t_b_ConsumerRecordList list;
    if (m_forDepartment)
        BLL->GetConsumersByGroup(cbbGroups->currentData().toInt(), ckb[4]->isChecked(), list);
    else
        BLL->GetConsumersByNumbers(m_numbers, list);
    if (list.ReadFailed) {
        ShowError(QStringLiteral("读取用户失败：%1").arg(list.ReadError));
        return;
    }
    if (!AskYesNo(QStringLiteral("批量修改需谨慎，确定需要修改这【%1】个用户吗？").arg(list.Count),
                  QStringLiteral("系统提示")))
        return;
    const QDateTime begin(edtDate1->date(), QTime(0, 0, 0));
    const QDateTime end(edtDate2->date(), QTime(0, 0, 0));
    const int newGroup = cbb1->currentData().toInt();
    for (t_b_ConsumerRecord& c : list.Items) {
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
    if (!BLL->UpdateConsumers(list)) {
        ShowError(QStringLiteral("批量修改失败：%1").arg(BLL->SQL.LastError));
        return;
    }
    accept();
}
