#pragma once
// The reader chooser of the swipe record query ("高级查询"): readers of a
// zone with check boxes; the result is the ticked readers' IDs joined by ",".
#include <QDialog>
#include <memory>

namespace Ui {
class SwipeRecordOtherInqForm;
}
class QComboBox;
class QPushButton;
class QTableWidget;

class TfmSwipeRecordOtherInqForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmSwipeRecordOtherInqForm(QWidget* parent = nullptr);
    ~TfmSwipeRecordOtherInqForm() override;

    // Loads the choices, runs modally and gives the chosen reader IDs
    // ("" when closed without 查询).
    QString ShowDialog();
    void LoadChoices();
    void ListReaders();

    QComboBox* areas() const;
    QTableWidget* readers() const;
    QPushButton* button(const char* name) const;

private:
    void setAllTicked(bool ticked);
    void bt1Click();

    std::unique_ptr<Ui::SwipeRecordOtherInqForm> ui;
    QString m_result;
};
