/*
 * Dialog for timed controller tasks: a grid of stored tasks above a shared input panel. Adding
 * reads the panel into a fresh record and saves it. Deleting and editing work on the grid's
 * selected rows, whose column 0 holds each task's id. Editing is done in a separate edit dialog.
 * After each action, LoadTasks rebuilds the grid from the database.
 */
#include "ControllerTaskManagerForm.h"
#include "ui_ControllerTaskManagerForm.h"

#include "AddTaskForm.h"
#include "TaskInputs.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/TextTableModel.h"
#include "common/ProgramKind.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>

TfmControllerTaskManagerForm::TfmControllerTaskManagerForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ControllerTaskManagerForm>())
{
    // setupUi must run first, because every statement below reaches widgets through ui.
    ui->setupUi(this);
    m_model = new TTextTableModel(this);
    m_model->setCheckColumns({4, 5, 6, 7, 8, 9, 10});
    SetupListView(ui->gd1, m_model);
    // Each handler runs inside Guarded. bt2 only rejects, so it needs no guard.
    connect(ui->bt3, &QPushButton::clicked, this, [this] { Guarded([this] { bt3Click(); }); });
    connect(ui->bt4, &QPushButton::clicked, this, [this] { Guarded([this] { bt4Click(); }); });
    connect(ui->bt1, &QPushButton::clicked, this, [this] { Guarded([this] { bt1Click(); }); });
    connect(ui->gd1, &QTableView::doubleClicked, this, [this] { Guarded([this] { gd1DblClick(); }); });
    connect(ui->bt2, &QPushButton::clicked, this, &QDialog::reject);
    // ResetInputs ends with LoadTasks, so building the dialog already reads the task list once.
    ResetInputs();
}

TfmControllerTaskManagerForm::~TfmControllerTaskManagerForm() = default;

TTaskInputs& TfmControllerTaskManagerForm::inputs() const
{
    return *ui->inputs;
}

QTableView* TfmControllerTaskManagerForm::grid() const
{
    return ui->gd1;
}

TfmAddTaskForm* TfmControllerTaskManagerForm::editForm()
{
    // Created on the first edit and parented to this dialog, so Qt deletes it along with the
    // dialog.
    if (!m_editForm)
        m_editForm = new TfmAddTaskForm(this);
    return m_editForm;
}

void TfmControllerTaskManagerForm::ShowDialog()
{
    // Reloads before exec so the grid shows the current tasks each time the dialog opens.
    LoadTasks();
    exec();
}

void TfmControllerTaskManagerForm::ResetInputs()
{
    ui->inputs->edt1->setDate(QDate::currentDate());
    ui->inputs->edt3->setDate(QDate(2029, 12, 31));
    ui->inputs->edtTime1->setTime(QTime(0, 0, 0));
    for (QCheckBox* c : ui->inputs->weekdays)
        c->setChecked(true);
    ui->inputs->cbb1->setCurrentIndex(0);
    m_model->setHeadings(TTaskInputs::GridHeadings());
    LoadTasks();
}

void TfmControllerTaskManagerForm::LoadTasks()
{
    // The door choices are refilled with 0 before each reload.
    ui->inputs->fillDoors(0);
    t_b_ControllerTaskListRecordList tasks;
    BLL->SQL.GetControllerTaskListList({}, {}, tasks);
    // A read failure is reported, but the grid is still rebuilt from whatever items the list
    // holds.
    if (tasks.ReadFailed)
        ShowError(EditionText("读取定时任务失败：%1", "Timed tasks not read: %1").arg(tasks.ReadError));
    QVector<QStringList> rows;
    rows.reserve(tasks.Count);
    for (const auto& t : tasks.Items)
        rows.append(TTaskInputs::GridRow(t));
    m_model->setRows(std::move(rows));
}

void TfmControllerTaskManagerForm::bt3Click()
{
    t_b_ControllerTaskListRecord t;
    BLL->SQL.ClearControllerTaskList(t);
    // Id and RowState are set after read, so nothing read from the inputs can override them.
    ui->inputs->read(t);
    t.Id = 0;
    t.RowState = 1;
    // Any result other than 1 counts as a failure. The list is reloaded either way.
    if (BLL->SQL.SaveControllerTaskList(t) != 1)
        ShowError(EditionText("添加任务失败：%1", "Task not added: %1").arg(BLL->SQL.LastError));
    LoadTasks();
}

void TfmControllerTaskManagerForm::bt4Click()
{
    const QList<int> rows = SelectedRows(ui->gd1);
    if (!rows.isEmpty()) {
        // The default answer is No. The list is reloaded even when nothing is selected or the
        // answer is No.
        const auto answer = Prompt().question(EditionText("确定需要删除 %1 条任务吗？", "Are you sure to delete %1 tasks?").arg(rows.size()),
                                              EditionText("系统提示", "Information"), PromptService::Buttons::YesNo,
                                              PromptService::Answer::No);
        if (answer == PromptService::Answer::Yes) {
            // Each task is deleted by the id in column 0, and the results of the deletes are not
            // checked.
            for (int r : rows)
                BLL->SQL.DeleteControllerTaskList(m_model->text(r, 0).toInt());
        }
    }
    LoadTasks();
}

void TfmControllerTaskManagerForm::bt1Click()
{
    const QList<int> rows = SelectedRows(ui->gd1);
    if (rows.isEmpty())
        return;
    {
        // The busy marker is scoped by this block, so it ends before LoadTasks runs. Ids are
        // joined with a trailing comma; ids 3 and 7 give "3,7,".
        TBusyButton busy(ui->bt1);
        QString ids;
        for (int r : rows)
            ids += m_model->text(r, 0) + QLatin1Char(',');
        editForm()->ShowDialog(ids);
    }
    LoadTasks();
}

void TfmControllerTaskManagerForm::gd1DblClick()
{
    const QList<int> rows = SelectedRows(ui->gd1);
    if (rows.isEmpty())
        return;
    // Only the first selected row's id is passed, with no trailing comma.
    editForm()->ShowDialog(m_model->text(rows.first(), 0));
    LoadTasks();
}
