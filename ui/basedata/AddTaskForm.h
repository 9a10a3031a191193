#pragma once
#include <QDialog>
#include <QList>
#include <memory>

#include "db/Records.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
struct TTaskInputs;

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

    TTaskInputs& inputs() const { return *m_inputs; }
    QCheckBox* applyBox(int group) const { return m_apply[group]; }
    bool multiMode() const { return m_ids.size() > 1; }

private:
    std::unique_ptr<TTaskInputs> m_inputs;
    QList<int> m_ids;
    t_b_ControllerTaskListRecord m_task;
    QLineEdit* edt4 = nullptr;
    QCheckBox* m_apply[6] = {};
    QPushButton* bt2 = nullptr;
    QPushButton* bt4 = nullptr;
};
