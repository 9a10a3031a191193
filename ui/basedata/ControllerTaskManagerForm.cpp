#include "ControllerTaskManagerForm.h"

#include "AddTaskForm.h"
#include "TaskInputs.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/TextTableModel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

TfmControllerTaskManagerForm::TfmControllerTaskManagerForm(QWidget* parent)
    : QDialog(parent)
    , m_inputs(std::make_unique<TTaskInputs>(this))
{
    setObjectName(QStringLiteral("fmControllerTaskManagerForm"));
    setWindowTitle(QStringLiteral("控制器定时任务"));
    resize(900, 520);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(m_inputs->groups[TTaskInputs::Dates], 0, 0, 2, 1);
    top->addWidget(m_inputs->groups[TTaskInputs::Time], 0, 1);
    top->addWidget(m_inputs->groups[TTaskInputs::Weekdays], 1, 1, 1, 2);
    top->addWidget(m_inputs->groups[TTaskInputs::Door], 0, 2);
    top->addWidget(m_inputs->groups[TTaskInputs::Control], 2, 0);
    top->addWidget(m_inputs->groups[TTaskInputs::Notes], 2, 1, 1, 2);
    layout->addLayout(top);
    auto* bar = new QHBoxLayout;
    bt3 = AddButton(bar, this, "bt3", QStringLiteral("添加"));
    bt4 = AddButton(bar, this, "bt4", QStringLiteral("删除"));
    bt1 = AddButton(bar, this, "bt1", QStringLiteral("修改（可多选）"));
    bar->addStretch();
    bt2 = AddButton(bar, this, "bt2", QStringLiteral("关闭"));
    layout->addLayout(bar);
    gd1 = new QTableView(this);
    gd1->setObjectName(QStringLiteral("gd1"));
    m_model = new TTextTableModel(this);
    m_model->setCheckColumns({4, 5, 6, 7, 8, 9, 10});
    SetupListView(gd1, m_model);
    layout->addWidget(gd1, 1);

    connect(bt3, &QPushButton::clicked, this, [this] { Guarded([this] { bt3Click(); }); });
    connect(bt4, &QPushButton::clicked, this, [this] { Guarded([this] { bt4Click(); }); });
    connect(bt1, &QPushButton::clicked, this, [this] { Guarded([this] { bt1Click(); }); });
    connect(gd1, &QTableView::doubleClicked, this, [this] { Guarded([this] { gd1DblClick(); }); });
    connect(bt2, &QPushButton::clicked, this, &QDialog::reject);
    ResetInputs();
}

TfmControllerTaskManagerForm::~TfmControllerTaskManagerForm() = default;

TfmAddTaskForm* TfmControllerTaskManagerForm::editForm()
{
    if (!m_editForm)
        m_editForm = new TfmAddTaskForm(this);
    return m_editForm;
}

void TfmControllerTaskManagerForm::ShowDialog()
{
    LoadTasks();
    exec();
}

void TfmControllerTaskManagerForm::ResetInputs()
{
    m_inputs->edt1->setDate(QDate::currentDate());
    m_inputs->edt3->setDate(QDate(2029, 12, 31));
    m_inputs->edtTime1->setTime(QTime(0, 0, 0));
    for (QCheckBox* c : m_inputs->weekdays)
        c->setChecked(true);
    m_inputs->cbb1->setCurrentIndex(0);
    m_model->setHeadings(TTaskInputs::GridHeadings());
    LoadTasks();
}

void TfmControllerTaskManagerForm::LoadTasks()
{
    m_inputs->fillDoors(0);
    t_b_ControllerTaskListRecordList tasks;
    BLL->SQL.GetControllerTaskListList({}, {}, tasks);
    if (tasks.ReadFailed)
        ShowError(QStringLiteral("读取定时任务失败：%1").arg(tasks.ReadError));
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
    m_inputs->read(t);
    t.Id = 0;
    t.RowState = 1;
    if (BLL->SQL.SaveControllerTaskList(t) != 1)
        ShowError(QStringLiteral("添加任务失败：%1").arg(BLL->SQL.LastError));
    LoadTasks();
}

void TfmControllerTaskManagerForm::bt4Click()
{
    const QList<int> rows = SelectedRows(gd1);
    if (!rows.isEmpty()) {
        const auto answer = Prompt().question(QStringLiteral("确定需要删除 %1 条任务吗？").arg(rows.size()),
                                              QStringLiteral("系统提示"), PromptService::Buttons::YesNo,
                                              PromptService::Answer::No);
        if (answer == PromptService::Answer::Yes) {
            for (int r : rows)
                BLL->SQL.DeleteControllerTaskList(m_model->text(r, 0).toInt());
        }
    }
    LoadTasks();
}

void TfmControllerTaskManagerForm::bt1Click()
{
    const QList<int> rows = SelectedRows(gd1);
    if (rows.isEmpty())
        return;
    {
        TBusyButton busy(bt1);
        QString ids;
        for (int r : rows)
            ids += m_model->text(r, 0) + QLatin1Char(',');
        editForm()->ShowDialog(ids);
    }
    LoadTasks();
}

void TfmControllerTaskManagerForm::gd1DblClick()
{
    const QList<int> rows = SelectedRows(gd1);
    if (rows.isEmpty())
        return;
    editForm()->ShowDialog(m_model->text(rows.first(), 0));
    LoadTasks();
}
