#pragma once
// The shift schedule page ("倒班排班") and its dialogs: one-day change,
// automatic scheduling and range deletion.
#include <QDialog>
#include <QList>
#include <functional>

#include "AttCommon.h"
#include "db/Records.h"

class QGridLayout;

class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QTableWidget;

// Users of a scheduling run: the chosen user, or the shift users of the
// chosen department, or all shift users.
QList<int> ShiftUsers(int groupID, int consumerID);

class TfmModifyShiftOneDayForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmModifyShiftOneDayForm(QWidget* parent = nullptr);
    // False when the row or the day cannot be changed (shown).
    bool LoadDay(int recID, int day);
    int ShowDialog(int recID, int day);
    bool bt1Click();

    QComboBox* cbb1;

private:
    t_d_ShiftDataRecord m_row;
    int m_day = 0;
};

// The date, department and user controls both range dialogs share.
class TShiftRangeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TShiftRangeDialog(const QString& from, const QString& to, QWidget* parent = nullptr);
    // Reloads the departments and the shift users; dates today.
    void LoadChoices();
    void cbb6Change();
    QList<int> ChosenUsers() const;
    // Runs work for each chosen user with the button disabled and the
    // progress bar moving; "处理成功" only when every user went through.
    void RunForUsers(const QString& what, const std::function<bool(int user, QString* error)>& work);

    QDateEdit *edtFrom, *edtTo;
    QComboBox *cbb6, *cbb5;
    QProgressBar* pb1;

protected:
    QGridLayout* m_grid;
};

class TfmAutoShiftDataForm : public TShiftRangeDialog {
    Q_OBJECT
public:
    explicit TfmAutoShiftDataForm(QWidget* parent = nullptr);
    int ShowDialog();
    void LoadDialog();
    void edt1Change();
    void bt3Click(); // ">"
    void bt5Click(); // "<"
    void bt6Click(); // "<<"
    void bt1Click(); // "排班"
    // Shift IDs of the run of entries from the first row down.
    QList<int> Pattern() const;

    QLabel *lbl7, *lbl8;
    QTableWidget *gd1, *gd2;
};

class TfmShiftDataDeleteForm : public TShiftRangeDialog {
    Q_OBJECT
public:
    explicit TfmShiftDataDeleteForm(QWidget* parent = nullptr);
    int ShowDialog();
    void bt1Click(); // "删除"
};

class TSchedulePage : public TAttListPage {
    Q_OBJECT
public:
    explicit TSchedulePage(QWidget* parent = nullptr);
    void InitSchedulePage();
    void QuerySchedule();
    void bt4Click(); // "清空条件"
    void bt7Click(); // "修改"
    void bt8Click(); // "删除"
    void bt9Click(); // "全部清空"
    void bt10Click(); // "自动排班"
    void gd5ClickCell(int row, int column);

    TfmModifyShiftOneDayForm* modifyForm();
    TfmAutoShiftDataForm* autoForm();
    TfmShiftDataDeleteForm* deleteForm();

private:
    int m_row = -1;
    int m_column = -1;
    TfmModifyShiftOneDayForm* m_modify = nullptr;
    TfmAutoShiftDataForm* m_auto = nullptr;
    TfmShiftDataDeleteForm* m_delete = nullptr;
};
