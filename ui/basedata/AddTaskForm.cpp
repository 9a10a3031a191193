#include "AddTaskForm.h"

#include "TaskInputs.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfmAddTaskForm::TfmAddTaskForm(QWidget* parent)
    : QDialog(parent)
    , m_inputs(std::make_unique<TTaskInputs>(this))
{
    setObjectName(QStringLiteral("fmAddTaskForm"));
    setWindowTitle(QStringLiteral("控制器定时任务"));
    auto* layout = new QVBoxLayout(this);
    auto* idRow = new QHBoxLayout;
    auto* idLabel = PlainLabel(QStringLiteral("任务编号："), this);
    edt4 = new QLineEdit(this);
    edt4->setObjectName(QStringLiteral("edt4"));
    edt4->setReadOnly(true);
    idRow->addWidget(idLabel);
    idRow->addWidget(edt4, 1);
    layout->addLayout(idRow);
    const char* const captions[] = {"有效期", "时间", "星期选项", "适用于门", "控制方式", "备注"};
    auto* grid = new QGridLayout;
    for (int g = 0; g < TTaskInputs::GroupCount; ++g) {
        m_apply[g] = new QCheckBox(QString::fromUtf8(captions[g]), this);
        m_apply[g]->setObjectName(QStringLiteral("ckb%1").arg(g + 1));
        QGroupBox* box = m_inputs->groups[g];
        connect(m_apply[g], &QCheckBox::toggled, box, &QWidget::setEnabled);
        grid->addWidget(m_apply[g], g, 0);
        grid->addWidget(box, g, 1);
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bt2 = AddButton(buttons, this, "bt2", QStringLiteral("确定"));
    bt4 = AddButton(buttons, this, "bt4", QStringLiteral("取消"));
    layout->addLayout(buttons);
    connect(bt2, &QPushButton::clicked, this, [this] { Guarded([this] { bt2Click(); }); });
    connect(bt4, &QPushButton::clicked, this, &QDialog::reject);
}

TfmAddTaskForm::~TfmAddTaskForm() = default;

bool TfmAddTaskForm::Prepare(const QString& idText)
{
    m_ids.clear();
    for (const QString& part : idText.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int id = part.trimmed().toInt(); id > 0)
            m_ids.append(id);
    edt4->setText(idText);
    if (m_ids.isEmpty())
        return false;
    ShowTasks();
    if (!multiMode() && m_task.Id <= 0) {
        ShowError(QStringLiteral("任务%1已被删除").arg(m_ids.first()));
        return false;
    }
    return true;
}

int TfmAddTaskForm::ShowDialog(const QString& idText)
{
    if (!Prepare(idText))
        return QDialog::Rejected;
    return exec();
}

void TfmAddTaskForm::ShowTasks()
{
    const bool multi = multiMode();
    for (int g = 0; g < TTaskInputs::GroupCount; ++g) {
        m_apply[g]->setVisible(multi);
        m_apply[g]->setChecked(false); // every opening starts with nothing applied
        m_inputs->groups[g]->setEnabled(!multi);
    }
    if (multi) {
        m_inputs->fillDoors(0);
        return;
    }
    BLL->SQL.GetControllerTaskListByID(m_ids.first(), m_task);
    m_inputs->fillDoors(m_task.DoorID);
    m_inputs->show(m_task);
}

void TfmAddTaskForm::bt2Click()
{
    QStringList gone;
    QStringList failed;
    if (!multiMode()) {
        m_inputs->read(m_task);
        m_task.RowState = 3;
        if (BLL->SQL.SaveControllerTaskList(m_task) != 1) {
            if (BLL->SQL.LastError.isEmpty())
                gone << QString::number(m_task.Id);
            else
                failed << QString::number(m_task.Id);
        }
    } else {
        QList<bool> apply;
        for (QCheckBox* c : m_apply)
            apply.append(c->isChecked());
        for (int id : m_ids) {
            t_b_ControllerTaskListRecord t;
            if (!BLL->SQL.GetControllerTaskListByID(id, t) || t.Id <= 0) {
                gone << QString::number(id);
                continue;
            }
            m_inputs->read(t, apply);
            t.RowState = 3;
            if (BLL->SQL.SaveControllerTaskList(t) != 1) {
                if (BLL->SQL.LastError.isEmpty())
                    gone << QString::number(id);
                else
                    failed << QString::number(id);
            }
        }
    }
    QStringList problems;
    if (!gone.isEmpty())
        problems << QStringLiteral("任务已被删除：%1").arg(gone.join(QLatin1Char(' ')));
    if (!failed.isEmpty())
        problems << QStringLiteral("保存任务失败：%1\n%2").arg(failed.join(QLatin1Char(' ')), BLL->SQL.LastError);
    if (!problems.isEmpty())
        ShowError(problems.join(QLatin1Char('\n')));
    accept();
}
