/*
 * Edits timed tasks whose IDs arrive as text. One ID loads that task into the TTaskInputs editor
 * and saves all of its fields. Several IDs show empty inputs and write only the ticked groups into
 * each task, which is read again first. Tasks that have vanished and saves that failed are
 * gathered and reported in one message, and the dialog closes either way.
 */
#include "AddTaskForm.h"
#include "ui_AddTaskForm.h"

#include "TaskInputs.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/ProgramKind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

TfmAddTaskForm::TfmAddTaskForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AddTaskForm>())
{
    ui->setupUi(this);
    connect(ui->bt2, &QPushButton::clicked, this, [this] { Guarded([this] { bt2Click(); }); });
    connect(ui->bt4, &QPushButton::clicked, this, &QDialog::reject);
}

TfmAddTaskForm::~TfmAddTaskForm() = default;

TTaskInputs& TfmAddTaskForm::inputs() const
{
    return *ui->inputs;
}

QCheckBox* TfmAddTaskForm::applyBox(int group) const
{
    return ui->inputs->apply[group];
}

bool TfmAddTaskForm::Prepare(const QString& idText)
{
    m_ids.clear();
    // For example, "3,5," gives [3, 5]. Parts that are not numbers, and numbers of 0 or less, are
    // dropped.
    for (const QString& part : idText.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (const int id = part.trimmed().toInt(); id > 0)
            m_ids.append(id);
    ui->edt4->setText(idText);
    // With no usable ID, false is returned without any message.
    if (m_ids.isEmpty())
        return false;
    ShowTasks();
    // In single mode, a task that was not found leaves m_task.Id at 0 or less.
    if (!multiMode() && m_task.Id <= 0) {
        ShowError(EditionText("任务%1已被删除", "Task %1 has been deleted").arg(m_ids.first()));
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
    ui->inputs->resetApply(multi); // every opening starts with nothing applied
    if (multi) {
        // In multi mode no task is shown; the door list is filled with 0 as the current door.
        ui->inputs->fillDoors(0);
        return;
    }
    BLL->SQL.GetControllerTaskListByID(m_ids.first(), m_task);
    ui->inputs->fillDoors(m_task.DoorID);
    ui->inputs->show(m_task);
}

void TfmAddTaskForm::bt2Click()
{
    QStringList gone;
    QStringList failed;
    if (!multiMode()) {
        ui->inputs->read(m_task);
        m_task.RowState = 3;
        if (BLL->SQL.SaveControllerTaskList(m_task) != 1) {
            // A save that did not return 1 with LastError empty counts as a task deleted
            // meanwhile; with an error it counts as failed.
            if (BLL->SQL.LastError.isEmpty())
                gone << QString::number(m_task.Id);
            else
                failed << QString::number(m_task.Id);
        }
    } else {
        const QList<bool> apply = ui->inputs->applied();
        for (int id : m_ids) {
            t_b_ControllerTaskListRecord t;
            // Each task is read fresh, so groups left unticked keep their stored values.
            if (!BLL->SQL.GetControllerTaskListByID(id, t) || t.Id <= 0) {
                gone << QString::number(id);
                continue;
            }
            ui->inputs->read(t, apply);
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
        problems << EditionText("任务已被删除：%1", "Tasks deleted meanwhile: %1").arg(gone.join(QLatin1Char(' ')));
    if (!failed.isEmpty())
        problems << EditionText("保存任务失败：%1\n%2", "Tasks not saved: %1\n%2").arg(failed.join(QLatin1Char(' ')), BLL->SQL.LastError);
    if (!problems.isEmpty())
        ShowError(problems.join(QLatin1Char('\n')));
    // The dialog closes even when problems were reported.
    accept();
}
