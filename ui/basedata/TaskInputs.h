#pragma once
// The inputs of one timed task, shared by the task manager and the edit dialog.
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "db/Records.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QTimeEdit;
namespace Ui {
class TaskInputs;
}

// Six groups of inputs, each with an apply box beside it (shown only where
// several tasks are edited at once).
class TTaskInputs : public QWidget {
    Q_OBJECT
public:
    enum Group { Dates, Time, Weekdays, Door, Control, Notes, GroupCount };

    explicit TTaskInputs(QWidget* parent = nullptr);
    ~TTaskInputs() override;

    // Shows or hides the apply boxes; unticks them and enables (hidden) or
    // disables (shown) every group.
    void resetApply(bool shown);
    QList<bool> applied() const;

    QGroupBox* groups[GroupCount] = {};
    QCheckBox* apply[GroupCount] = {};
    QDateEdit* edt1 = nullptr;      // begin date
    QDateEdit* edt3 = nullptr;      // end date
    QTimeEdit* edtTime1 = nullptr;
    QCheckBox* weekdays[7] = {};    // Monday first
    QComboBox* cbbDoors = nullptr;
    QComboBox* cbb1 = nullptr;
    QLineEdit* edt2 = nullptr;

    // Reloads the door cache; "(全部)" (0) and every door; selects doorID.
    void fillDoors(int doorID = 0);
    void show(const t_b_ControllerTaskListRecord& task);
    // Copies the chosen groups of the inputs into the task (all by default).
    void read(t_b_ControllerTaskListRecord& task, const QList<bool>& apply = {}) const;

    static QStringList ControlTexts();
    // The grid row of a task: 14 texts.
    static QStringList GridRow(const t_b_ControllerTaskListRecord& task);
    static QStringList GridHeadings();

private:
    std::unique_ptr<Ui::TaskInputs> ui;
};
