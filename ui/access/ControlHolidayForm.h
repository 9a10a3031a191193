#pragma once
// "假期约束（适用于门禁）": holidays without work and days that must be worked,
// and "添加假期约束", the dialog that adds one.
#include <QDialog>

class QDateEdit;
class QPlainTextEdit;
class QTableView;
class QTimeEdit;
class TPickRowsModel;

class TfmAddControlHolidayForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddControlHolidayForm(QWidget* parent = nullptr);

    // forceWork 0: a holiday without work; 1: a day that must be worked.
    void ShowDialog(int forceWork);
    // Today 00:00 to today 23:59, empty memo.
    void Prepare(int forceWork);
    // "确定": true when the constraint was stored and the dialog closed.
    bool bt1Click();

    QDateEdit* beginDate() const { return edtDate1; }
    QTimeEdit* beginTime() const { return edtTime1; }
    QDateEdit* endDate() const { return edtDate2; }
    QTimeEdit* endTime() const { return edtTime2; }
    QPlainTextEdit* notes() const { return mmo1; }

private:
    int m_forceWork = 0;
    QDateEdit* edtDate1;
    QTimeEdit* edtTime1;
    QDateEdit* edtDate2;
    QTimeEdit* edtTime2;
    QPlainTextEdit* mmo1;
};

class TfmControlHolidayForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmControlHolidayForm(QWidget* parent = nullptr);

    void LoadLists();
    // "添加" of the upper (0) or lower (1) section.
    void AddClick(int forceWork);
    // "删除" of a section.
    void DeleteClick(int forceWork);

    TPickRowsModel* list(int forceWork) const { return forceWork ? m_work : m_rest; }
    QTableView* grid(int forceWork) const { return forceWork ? gd2 : gd1; }
    TfmAddControlHolidayForm* addForm(); // created on first use

private:
    TPickRowsModel* m_rest;
    TPickRowsModel* m_work;
    QTableView* gd1;
    QTableView* gd2;
    TfmAddControlHolidayForm* m_add = nullptr;
};
