#pragma once
#include <QDialog>
#include <QList>
#include <memory>

#include "db/Records.h"

namespace Ui {
class AddTaskForm;
}
class QCheckBox;
class TTaskInputs;

// Edits one timed task, or the ticked parts of several.
class TfmAddTaskForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddTaskForm(QWidget* parent = nullptr);
    ~TfmAddTaskForm() override;

    // idText: task IDs, each followed by ",".
    int ShowDialog(const QString& idText);
    // Fills the dialog; false when there is nothing to edit (reported).
    bool Prepare(const QString& idText);
    void ShowTasks();
    void bt2Click();

    TTaskInputs& inputs() const;
    QCheckBox* applyBox(int group) const;
    bool multiMode() const { return m_ids.size() > 1; }

private:
    std::unique_ptr<Ui::AddTaskForm> ui;
    QList<int> m_ids;
    t_b_ControllerTaskListRecord m_task;
};
