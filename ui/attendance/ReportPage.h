#pragma once
// The attendance report page ("考勤报表"): the day rows of the last report
// with filters, "生成报表", the statistics view and the advanced query.
#include <QDialog>
#include <QHash>
#include <QVector>
#include <vector>

#include "AttCommon.h"
#include "bll/AttendenceConfig.h"
#include "db/SqlText.h"

class QCheckBox;
class QLabel;
class TfmBuildAttentReportForm;
struct t_d_shift_AttReportRecord;

// The advanced query ("高级搜索"): report rows in which any description
// column equals one of the chosen words.
class TfmSuperQueryForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmSuperQueryForm(QWidget* parent = nullptr);
    // Clears the condition, shows the dialog and gives the condition (empty
    // when closed or nothing chosen).
    SqlText ShowDialog();
    void bt1Click();
    // The condition for the checked boxes; the words are bound values.
    SqlText BuildCondition() const;

    QCheckBox* boxes[6];

private:
    SqlText m_condition;
};

class TfmShowAttStatisticForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmShowAttStatisticForm(QWidget* parent = nullptr);
    int ShowDialog();
    void InitStatistics();
    void QueryStatistics();
    void CountLeaveDays(int consumerID);

    QComboBox *cbbUser, *cbbGroup;
    QLabel* lblLog;
    QTableView* gd1;
    TAttGridModel* model;

private:
    TAttendenceConfig m_config;
    QStringList m_leaveTypes;   // shown names, one column each
    QHash<QString, QString> m_leaveTypeOf; // each name a type is stored under: its shown name
    std::vector<int> m_halfDays; // the current user's half days per type
};

class TReportPage : public TAttListPage {
    Q_OBJECT
public:
    enum class Layout { None, Shift, TwoReads, FourReads };
    explicit TReportPage(QWidget* parent = nullptr);

    void InitReportPage();
    // Lists the report rows of the chosen range, user or department; extra
    // is a further condition with bound values.
    void QueryReport(const SqlText& extra = SqlText());
    void actAcc1_ClearExecute();
    void actAcc1_BuildReportExecute();
    void actAcc1_TotalExecute();
    void actAcc1_SuperInqExecute();
    // The dates of a newly shown main window: today.
    void ResetDates();

    Layout layout() const { return m_layout; }
    QLabel* logLabel() const { return lblLog; }
    TfmShowAttStatisticForm* statisticForm();
    TfmSuperQueryForm* superQueryForm();
    TfmBuildAttentReportForm* buildForm();

    static QStringList Headers(Layout layout);
    static QStringList Cells(Layout layout, const t_d_shift_AttReportRecord& r, const QString& group,
                             const QString& number, const QString& name);

private:
    void fitDateColumn();

    Layout m_layout = Layout::None;
    QLabel* lblLog;
    TfmShowAttStatisticForm* m_statistic = nullptr;
    TfmSuperQueryForm* m_super = nullptr;
    TfmBuildAttentReportForm* m_build = nullptr;
};
