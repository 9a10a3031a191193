#pragma once
// The raw swipe record page of the operations area: conditions, the list of
// at most 20,000 records (newest first), printing and Excel export.
#include <QWidget>
#include <memory>

#include "SwipeRecordFilter.h"

namespace Ui {
class SwipeRecordPage;
}
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimeEdit;
class TSwipeRecordModel;
class TfmSwipeRecordOtherInqForm;

class TSwipeRecordPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxRows = 20000;
    static constexpr const char* kSheetName = "原始刷卡记录";
    static constexpr const char* kSheetNameEnglish = "Swipe Records";

    explicit TSwipeRecordPage(QWidget* parent = nullptr);
    ~TSwipeRecordPage() override;

    // Reloads the caches the page shows, fills the headings and filter combos
    // and, unless function switch 10 is on, queries at once.
    void Open();
    void PrepareRecordQueryPage();
    // Runs the query with the page's conditions and the chooser's reader IDs ("" for all).
    void QuerySwipeRecords(const QString& readerList);
    // The conditions as the controls give them.
    TSwipeRecordFilter Conditions(const QString& readerList) const;
    // Dates today, times 00:00:00 and 23:59:59, every other condition cleared.
    void ClearConditions();

    void bt1Click();
    void btSupperInqClick();
    void actInqRecord_PrintExecute();
    void actInqRecord_ExcelExecute();

    TSwipeRecordModel* model() const { return m_model; }
    QTableView* grid() const;
    QComboBox* startChoice() const;
    QComboBox* endChoice() const;
    QDateEdit* fromDate() const;
    QDateEdit* toDate() const;
    QTimeEdit* fromTime() const;
    QTimeEdit* toTime() const;
    QComboBox* users() const;
    QComboBox* groups() const;
    QLineEdit* cardEdit() const;
    QPushButton* button(const char* name) const;
    TfmSwipeRecordOtherInqForm* readerChooser(); // created on first use

private:
    std::unique_ptr<Ui::SwipeRecordPage> ui;
    TSwipeRecordModel* m_model = nullptr;
    TfmSwipeRecordOtherInqForm* m_chooser = nullptr;
};
