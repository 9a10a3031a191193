#pragma once
#include <QDate>
#include <QDialog>
#include <QStringList>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;

namespace Ui {
class BatchConsumerModify;
}

// Sets flags, shift kind, validity or department of many cardholders at
// once: the users chosen on the users page, or a whole department.
class TfmBatchConsumerModify final : public QDialog {
    Q_OBJECT
public:
    explicit TfmBatchConsumerModify(QWidget* parent = nullptr);
    ~TfmBatchConsumerModify() override;

    int ShowForNumbers(const QStringList& consumerNumbers);
    int ShowForDepartment();
    // Fills the dialog as the two do, without running it.
    void PrepareForNumbers(const QStringList& consumerNumbers);
    void PrepareForDepartment();

    void btnOKClick();

    QComboBox* groups() const;
    QComboBox* newGroup() const;
    QCheckBox* check(int n) const; // ckb1..ckb6
    // Chooses item (0 or 1) of radio group 1..3.
    void choose(int group, int item);
    QDateEdit* date1() const;

private:
    void Reset(bool forDepartment);
    void showDepartment(bool on);
    int chosen(int group) const;

    std::unique_ptr<Ui::BatchConsumerModify> ui;
    QCheckBox* ckb[6];
    QButtonGroup* grp[3];
    bool m_forDepartment = false;
    QStringList m_numbers;
};
