#pragma once
// "时段管理": one time segment added or changed.
#include <QDialog>

#include "db/Records.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimeEdit;

class TfmSegModifyForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmSegModifyForm(QWidget* parent = nullptr);

    // mode 1 modify the segment, 2 add one; runs the dialog when it could be prepared.
    void ShowDialog(int mode, int segID);
    // What ShowDialog does before it runs the dialog; false (error shown)
    // when the segment cannot be read or no ID is free.
    bool Prepare(int mode, int segID);
    // "确定": true when the segment was saved and the dialog closed.
    bool bt1Click();

    // The ID an added segment gets: one above the highest while that is at
    // most 255, else the lowest free one from 2; 0 when 2..255 are all used
    // or the segments cannot be read.
    static int ProposeSegmentID(QString* error = nullptr);

    QComboBox* idList() const { return cbb2; }
    QLineEdit* nameEdit() const { return edt1; }
    QComboBox* linkedList() const { return cbb3; }
    QCheckBox* weekday(int i) const { return ckb[i]; } // 0 Monday .. 6 Sunday
    QTimeEdit* time(int i) const { return edtTime[i]; } // 0..5: begin 1, end 1, ..., end 3
    QDateEdit* beginDate() const { return edtDate1; }
    QDateEdit* endDate() const { return edtDate2; }

private:
    int m_mode = 2;
    t_b_ControlSegRecord m_seg;
    QComboBox* cbb2;
    QLineEdit* edt1;
    QComboBox* cbb3;
    QCheckBox* ckb[7];
    QTimeEdit* edtTime[6];
    QDateEdit* edtDate1;
    QDateEdit* edtDate2;
};
