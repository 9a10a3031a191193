#pragma once
// The attendance rules of normal days ("正常班设置") and their further
// options ("考勤高级选项").
#include <QDialog>

#include "bll/AttendenceConfig.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

class TfmAttentSupperSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmAttentSupperSetForm(QWidget* parent = nullptr);
    // Loads the rules into the controls and shows the dialog modally.
    int ShowDialog();
    void LoadControls();
    void bt1Click(); // "确定"

    QCheckBox *ckb1, *ckb2, *ckb3, *ckb4;
    QComboBox* cbb1;
    QTimeEdit* edtTime1;

private:
    TAttendenceConfig m_config;
};

class TfmSetAttendenceForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmSetAttendenceForm(QWidget* parent = nullptr);
    int ShowDialog();
    void LoadControls();
    void bt1Click(); // "确定"
    void bt3Click(); // "高级选项"
    void showGroups();
    TfmAttentSupperSetForm* superForm();

    QRadioButton *rb1, *rb2;
    QGroupBox *rzgrpbx1, *rzgrpbx2;
    QTimeEdit *edtTime1, *edtTime2, *edtTime3, *edtTime4, *edtTime5, *edtTime6;
    QSpinBox *edtSpin1, *edtSpin2, *edtSpin3, *edtSpin4, *edtSpin5;
    QComboBox *cbb1, *cbb2;

private:
    TAttendenceConfig m_config;
    TfmAttentSupperSetForm* m_super = nullptr;
};
