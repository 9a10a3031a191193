#pragma once
// The inputs of one timed task, shared by the task manager and the edit dialog.
#include <QList>
#include <QString>
#include <QStringList>

#include "db/Records.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QTimeEdit;
class QWidget;

struct TTaskInputs {
    enum Group { Dates, Time, Weekdays, Door, Control, Notes, GroupCount };

    // Builds the six groups as children of parent.
    explicit TTaskInputs(QWidget* parent);

    QGroupBox* groups[GroupCount] = {};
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
};
