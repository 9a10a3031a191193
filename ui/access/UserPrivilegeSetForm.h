#pragma once
// "用户权限": the doors one cardholder may pass with their time segments;
// "确定 并 上传" replaces the cardholder's privileges by the chosen list.
#include <QDialog>
#include <functional>

#include "db/Records.h"

class QComboBox;
class QLabel;
class QPushButton;
class TPickLists;

class TfmUserPrivilegeSetForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmUserPrivilegeSetForm(QWidget* parent = nullptr);

    // Loads the cardholder's privileges and the doors, then runs the dialog.
    void ShowDialog(const t_b_ConsumerRecord& consumer);
    // What ShowDialog loads; false (error shown) when the privileges cannot be read.
    bool LoadConsumer(const t_b_ConsumerRecord& consumer);
    // The door rows of the chosen zone, without the chosen doors.
    void LoadDoorChoices();
    // "确定 并 上传": asks; the replacement and the upload to run under the
    // guard, or nothing when the answer was not Yes.
    std::function<void()> bt1Click();

    TPickLists* doors() const { return m_doors; }
    QComboBox* zones() const { return cbbAreas; }
    QComboBox* segments() const { return cbb1; }
    QLabel* availableCount() const { return lblMessage1; }
    QLabel* chosenCount() const { return lblMessage2; }
    QPushButton* button(const char* name) const;

private:
    void updateCounts();

    int m_consumerID = 0;
    TPickLists* m_doors;
    QComboBox* cbbAreas;
    QComboBox* cbb1;
    QLabel* lblMessage1;
    QLabel* lblMessage2;
};
