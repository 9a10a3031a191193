#pragma once
#include <QDate>
#include <QDialog>
#include <QStringList>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QRadioButton;

// Sets flags, shift kind, validity or department of many cardholders at
// once: the users chosen on the users page, or a whole department.
class TfmBatchConsumerModify final : public QDialog {
    Q_OBJECT
public:
    explicit TfmBatchConsumerModify(QWidget* parent = nullptr);

    int ShowForNumbers(const QStringList& consumerNumbers);
    int ShowForDepartment();
    // Fills the dialog as the two do, without running it.
    void PrepareForNumbers(const QStringList& consumerNumbers);
    void PrepareForDepartment();

    void btnOKClick();

    QComboBox* groups() const { return cbbGroups; }
    QComboBox* newGroup() const { return cbb1; }
    QCheckBox* check(int n) const; // ckb1..ckb6
    // Chooses item (0 or 1) of radio group 1..3.
    void choose(int group, int item);
    QDateEdit* date1() const { return edtDate1; }
    QDateEdit* date2() const { return edtDate2; }

private:
    void Reset(bool forDepartment);
    void showDepartment(bool on);
    int chosen(int group) const;

    QLabel* lbl5;
    QComboBox* cbbGroups;
    QCheckBox* ckb[6];
    QButtonGroup* grp[3];
    QDateEdit* edtDate1;
    QDateEdit* edtDate2;
    QComboBox* cbb1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    bool m_forDepartment = false;
    QStringList m_numbers;
};
