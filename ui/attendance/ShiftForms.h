#pragma once
// Shifts: the shift parameters dialog ("倒班设置"), the shift definition
// dialog ("倒班班次") and the shift definitions page.
#include <QDialog>
#include <QWidget>

#include "bll/AttendenceConfig.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;
class QTableView;
class QTimeEdit;
class TAttGridModel;
class TKVBLL;

// Saves the shift parameters; rows that are missing are inserted first.
bool SaveShiftParamsAddingMissing(TKVBLL& bll, const TShiftAttendenceParams& params);

class TfmShiftSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmShiftSetForm(QWidget* parent = nullptr);
    int ShowDialog();
    void LoadControls();
    void bt1Click();

    QSpinBox *edtSpin1, *edtSpin2, *edtSpin3, *edtSpin4;

private:
    TShiftAttendenceParams m_params;
};

class TfmAddShiftSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddShiftSetForm(QWidget* parent = nullptr);
    // 0 adds a shift; false when the dialog could not open.
    bool LoadShift(int shiftID);
    int ShowDialog(int shiftID);
    void cbb2Change();
    // Validates and saves; true when saved (the dialog then closes).
    bool bt1Click();

    QComboBox* cbb1;
    QLineEdit* edt1;
    QComboBox* cbb2;
    QGroupBox* groups[4];
    QTimeEdit* times[8];
    QCheckBox* overtime[4]; // "加班段" of each group
    QCheckBox* ckb5;        // "全部作为加班"

private:
    int m_shiftID = 0;
};

class TShiftSetPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSheetName = "倒班班次";
    explicit TShiftSetPage(QWidget* parent = nullptr);

    void LoadShiftList();
    void actAcc2_AddExecute();
    void actAcc2_ModifyExecute();
    void actAcc2_DeleteExecute();
    void Print();
    void Export();

    QTableView* grid() const { return gd2; }
    TAttGridModel* model() const { return m_model; }
    TfmAddShiftSetForm* shiftForm();

private:
    // The ID of the one selected row, 0 otherwise.
    int selectedShift(QString* name = nullptr) const;

    TAttGridModel* m_model;
    QTableView* gd2;
    TfmAddShiftSetForm* m_form = nullptr;
};
