#pragma once
// Multi-card and first-card opening: the door lists and the settings and
// users of one door.
#include <QDialog>
#include <array>

#include "db/Records.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QSpinBox;
class QTableView;
class QTimeEdit;
class TCheckRowsModel;
class TUserPicker;

// The door list both managers show; the last column (text, or a check box
// when the state is not NoBox) is theirs.
class TDoorManagerForm : public QDialog {
    Q_OBJECT
public:
    void ShowDialog();
    void Load();
    // The modify dialog for the selected door, then the list again.
    void gd1Click();

    QTableView* gd1 = nullptr;
    TCheckRowsModel* rows = nullptr;

protected:
    TDoorManagerForm(const QString& caption, const QString& lastHeader, QWidget* parent);
    virtual QPair<QString, int> lastCell(const t_b_DoorRecord& door) const = 0;
    virtual void openDoor(int doorID) = 0;
    void finish();
};

class TfmMultCardModifyForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmMultCardModifyForm(QWidget* parent = nullptr);

    void ShowDialog(int doorID);
    bool Open(int doorID);
    void ckb1Click();
    void bt1Click();

    t_b_DoorRecord door;
    QCheckBox* ckb1 = nullptr;
    QGroupBox* settingsBox = nullptr;
    QGroupBox* usersBox = nullptr;
    QSpinBox* edtSpin1 = nullptr; // group number of moved users
    QSpinBox* edtSpin2 = nullptr; // cards in total
    std::array<QSpinBox*, 8> groups{};
    TUserPicker* picker = nullptr;

private:
    void buildView();
};

class TfmFirstCardModifyForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmFirstCardModifyForm(QWidget* parent = nullptr);

    void ShowDialog(int doorID);
    bool Open(int doorID);
    void ckb1Click();
    void bt1Click();

    t_b_DoorRecord door;
    QCheckBox* ckb1 = nullptr;
    QTimeEdit* edtTime1 = nullptr;
    QTimeEdit* edtTime2 = nullptr;
    QComboBox* cbb1 = nullptr;
    QComboBox* cbb2 = nullptr;
    std::array<QCheckBox*, 7> weekdays{};
    QList<QWidget*> boxes; // start, stop, weekdays, users
    TUserPicker* picker = nullptr;

private:
    void buildView();
};

class TfmMultCardManagerForm : public TDoorManagerForm {
    Q_OBJECT
public:
    explicit TfmMultCardManagerForm(QWidget* parent = nullptr);
    TfmMultCardModifyForm* modifyForm();

protected:
    QPair<QString, int> lastCell(const t_b_DoorRecord& door) const override;
    void openDoor(int doorID) override;

private:
    TfmMultCardModifyForm* m_modify = nullptr;
};

class TfmFirstCardManagerForm : public TDoorManagerForm {
    Q_OBJECT
public:
    explicit TfmFirstCardManagerForm(QWidget* parent = nullptr);
    TfmFirstCardModifyForm* modifyForm();

protected:
    QPair<QString, int> lastCell(const t_b_DoorRecord& door) const override;
    void openDoor(int doorID) override;

private:
    TfmFirstCardModifyForm* m_modify = nullptr;
};
