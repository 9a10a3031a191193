#pragma once
// Alarms and linkage outputs: the alarm flags of all controllers with the
// door-open timeout, the four linkage outputs of one controller, the advanced
// options of one output, and the duress password.
#include <QDialog>
#include <array>

#include "PeripheralControl.h"
#include "db/Records.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class TCheckRowsModel;

class TfmWarnSetSupperForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmWarnSetSupperForm(QWidget* parent = nullptr);

    // Shows mode and selection; changes both when confirmed.
    void ShowDialog(int& mode, int& selection);
    void Open(int mode, int selection);
    // The mode and selection the controls give.
    void Result(int& mode, int& selection) const;

    std::array<QRadioButton*, 5> rb{};
    QGroupBox* rz1 = nullptr;
    std::array<QCheckBox*, 8> inputs{};

private:
    void updateInputs();
};

class TfmWarnSetOutputForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmWarnSetOutputForm(QWidget* parent = nullptr);

    // Opens the outputs of the controller and runs the dialog; false when the
    // controller cannot be read.
    bool ShowDialog(int controllerID);
    bool Open(int controllerID);
    void bt1Click();
    void bt4Click(int output);

    // Grid flags to set after a confirmed save.
    struct Flags {
        bool duress = false, openTooLong = false, forcedEntry = false, invalidSwipe = false;
    } result;

    struct Output {
        QCheckBox* ckb = nullptr;
        QWidget* panel = nullptr;
        std::array<QRadioButton*, 5> source{}; // doors 1..4, anti-theft
        std::array<QCheckBox*, 6> events{};
        QSpinBox* delay = nullptr;
        QPushButton* advanced = nullptr;
    };
    std::array<Output, 4> outputs;
    QLineEdit* edt1 = nullptr;
    QLineEdit* edt2 = nullptr;
    QTabWidget* pgc1 = nullptr;
    TPeripheralControl control; // modes and input selections live here
    t_b_ControllerRecord controller;

private:
    void updatePanels();
    TfmWarnSetSupperForm* m_supper = nullptr;
};

class TfmModifyXPPasswordForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmModifyXPPasswordForm(QWidget* parent = nullptr);

    // True when the password was changed.
    bool ShowDialog();
    void Open();
    void bt1Click();

    QLineEdit* edt2 = nullptr;
    QLineEdit* edt3 = nullptr;
};

class TfmWarnSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmWarnSetForm(QWidget* parent = nullptr);

    void ShowDialog();
    void Load();
    void bt1Click();
    // The output settings of the grid row.
    void bt3Click();
    void OpenOutputs(int row);
    void bt4Click();

    TfmWarnSetOutputForm* outputForm();
    TfmModifyXPPasswordForm* passwordForm();

    QTableView* gd1 = nullptr;
    TCheckRowsModel* rows = nullptr;
    QLabel* lblPassword = nullptr;
    QSpinBox* edtSpin1 = nullptr;

private:
    void showPassword();
    TfmWarnSetOutputForm* m_output = nullptr;
    TfmModifyXPPasswordForm* m_password = nullptr;
};
