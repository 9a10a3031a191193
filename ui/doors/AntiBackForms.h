#pragma once
// Anti-passback of each controller and the interlock modes of all controllers.
#include <QDialog>
#include <array>

#include "db/Records.h"

class QRadioButton;
class QTableView;
class TCheckRowsModel;

class TfmAntiBackSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmAntiBackSetForm(QWidget* parent = nullptr);

    void ShowDialog(int controllerNO);
    // False when the controller cannot be read.
    bool Open(int controllerNO);
    void bt1Click();

    std::array<QRadioButton*, 5> rb{};
    t_b_ControllerRecord controller;
};

class TfmAntiBackManagerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmAntiBackManagerForm(QWidget* parent = nullptr);

    void ShowDialog();
    void Load();
    // The set dialog for the selected row, then the list again.
    void gd1Click();
    TfmAntiBackSetForm* setForm();

    QTableView* gd1 = nullptr;
    TCheckRowsModel* rows = nullptr;

private:
    TfmAntiBackSetForm* m_set = nullptr;
};

class TfmInterLockManagerForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmInterLockManagerForm(QWidget* parent = nullptr);

    void ShowDialog();
    void Load();
    // A box of the grid changed (columns 2..5); false when it was not stored.
    bool gd1CheckBoxChange(int row, int column, bool on);

    QTableView* gd1 = nullptr;
    TCheckRowsModel* rows = nullptr;
};
