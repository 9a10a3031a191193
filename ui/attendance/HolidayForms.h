#pragma once
// The holiday calendar of normal days: weekend rules, holidays and must-work
// days ("节假日设置（只适用于正常班）") and the entry dialog of one holiday.
#include <QDialog>

class QButtonGroup;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QTableView;
class TAttGridModel;

// "上午" and "下午", or "AM" and "PM" in the English edition.
QStringList HalfDayItems();

class TfmAddHolidayForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmAddHolidayForm(QWidget* parent = nullptr);
    // type "2" holiday, "3" must-work day.
    void LoadDialog(const QString& type);
    int ShowDialog(const QString& type);
    bool bt1Click();

    QLineEdit* edt2;
    QDateEdit *edt1, *edt3;
    QComboBox *cbb1, *cbb2;
    QPlainTextEdit* mmo1;

private:
    QString m_type;
};

class TfmSetHolidayForm : public QDialog {
    Q_OBJECT
public:
    static const QString kWeekendNote;

    explicit TfmSetHolidayForm(QWidget* parent = nullptr);
    void LoadDialog();
    int ShowDialog();
    bool bt1Click(); // "确定": the weekend rules
    void bt3Click(); // "添加假日"
    void bt4Click(); // "删除假日"
    void bt5Click(); // "添加必须上班日"
    void bt6Click(); // "删除必须上班日"
    TfmAddHolidayForm* addForm();

    QTableView *gd1, *gd2;
    TAttGridModel *model1, *model2;
    QButtonGroup *grp1, *grp2; // ids 0, 1, 2; none checked: the stored value stays

private:
    void deleteSelected(QTableView* grid, TAttGridModel* model, const QString& question);
    TfmAddHolidayForm* m_add = nullptr;
};
