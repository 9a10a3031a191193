/*
 * The time-segment page, built around the main window's segment grid. The constructor removes the
 * grid from the ControlSet stack, puts this page at the same index, then lays a button row over
 * the grid. LoadTimeSegmentList refills the grid from BLL's segment cache. Column 0 holds "ID
 * name", which SelectedSegmentID parses back. Add and modify open a segment dialog that is created
 * on first use, then reload the grid. Delete shows how many privileges use the segment, asks, and
 * reloads. Print and Excel work on the grid's model, and "假期约束" opens the holiday dialog.
 */
#include "ControlSegPage.h"

#include "AccessWidgets.h"
#include "ControlHolidayForm.h"
#include "SegModifyForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "bll/KVBLL.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "common/WaitCursor.h"
#include "main/MainForm.h"

#include "NumberedMessage.h"
#include "settings/PubData.h"

TControlSegPage::TControlSegPage(TMainForm* main)
    : QWidget(main)
    , m_main(main)
    , m_grid(main->controlSegGrid())
{
    setObjectName(QStringLiteral("tabControlSeg"));
    QStackedWidget* pages = main->clientPages(ClientPage::ControlSet);
    // The index is taken before removal so the page lands in the grid's old position. removeWidget
    // does not delete the grid, which the page's layout then adopts.
    const int at = pages->indexOf(m_grid);
    pages->removeWidget(m_grid);
    pages->insertWidget(at, this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PlainLabel(QStringLiteral("1号时段为每天的任意时间有效； 0号时段为完全禁止 ；【这两个时段为系统内置，不可更改】"), this));
    auto* buttons = new QHBoxLayout;
    AddPageButtons<TControlSegPage>(buttons, this,
                                    {
                                        {"btTimeSeg_Add", "添加", &TControlSegPage::actTimeSeg_AddExecute},
                                        {"btTimeSeg_Modify", "修改", &TControlSegPage::actTimeSeg_ModifyExecute},
                                        {"btTimeSeg_Delete", "删除", &TControlSegPage::actTimeSeg_DeleteExecute},
                                        {"btTimeSeg_Print", "打印", &TControlSegPage::actTimeSeg_PrintExecute},
                                        {"btTimeSeg_Excel", "导出Excel", &TControlSegPage::actTimeSeg_ExcelExecute},
                                        {"btTimeSeg_holiday", "假期约束", &TControlSegPage::btTimeSeg_holidayClick},
                                    });
    layout->addLayout(buttons);
    layout->addWidget(m_grid, 1);
    m_grid->show(); // the stack had hidden it as one of its other pages
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click does what "修改" does.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { RunShowingError([this] { actTimeSeg_ModifyExecute(); }); });
}

void TControlSegPage::LoadTimeSegmentList()
{
    // Cleared first, so the grid stays empty when BLL does not exist.
    m_grid->setRowCount(0);
    if (!BLL)
        return;
    // The cache is reloaded on each call, so edits made in the dialogs show up.
    BLL->LoadControlSegCache();
    const auto& segs = BLL->ControlSegList;
    m_grid->setRowCount(segs.Count);
    auto hm = [](const QDateTime& t) { return t.toString(QStringLiteral("HH:mm")); };
    auto ymd = [](const QDateTime& t) { return t.toString(QStringLiteral("yyyy-MM-dd")); };
    for (int r = 0; r < segs.Count; ++r) {
        const t_b_ControlSegRecord& s = segs.Items[r];
        // Seventeen cells per row: ID with name, seven weekday flags, three begin/end time pairs,
        // the linked segment ID, and the begin and end dates. Segment 3 named "Night" gives "3
        // Night" in column 0.
        const QStringList cells = {QStringLiteral("%1 %2").arg(s.ControlSegID).arg(s.ControlSegName),
                                   YesNoText(s.Monday), YesNoText(s.Tuesday), YesNoText(s.Wednesday), YesNoText(s.Thursday),
                                   YesNoText(s.Friday), YesNoText(s.Saturday), YesNoText(s.Sunday),
                                   hm(s.BeginHMS1), hm(s.EndHMS1), hm(s.BeginHMS2), hm(s.EndHMS2),
                                   hm(s.BeginHMS3), hm(s.EndHMS3),
                                   QString::number(s.ControlSegIDLinked), ymd(s.BeginYMD), ymd(s.EndYMD)};
        for (int c = 0; c < cells.size(); ++c)
            m_grid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    if (segs.ReadFailed)
        ShowError(EditionText("读取时段失败：%1", "Time segments not read: %1").arg(segs.ReadError));
}

int TControlSegPage::SelectedSegmentID(int fallback) const
{
    // selectedItems is not assumed to be in order; the loop keeps the smallest row. Items in rows
    // 5 and 3 give row 3.
    const QList<QTableWidgetItem*> items = m_grid->selectedItems();
    int row = -1;
    for (QTableWidgetItem* i : items)
        if (row < 0 || i->row() < row)
            row = i->row();
    if (row < 0)
        return fallback;
    const QTableWidgetItem* first = m_grid->item(row, 0);
    bool ok = false;
    // Takes the text before the first space: "12 Night" gives "12", then 12. A missing cell or
    // non-numeric text returns the fallback.
    const int id = first ? first->text().section(QLatin1Char(' '), 0, 0).toInt(&ok) : 0;
    return ok ? id : fallback;
}

TfmSegModifyForm* TControlSegPage::modifyForm()
{
    // Parented to the top-level window rather than the page, and reused on later calls.
    if (!m_modify)
        m_modify = new TfmSegModifyForm(window());
    return m_modify;
}

TfmControlHolidayForm* TControlSegPage::holidayForm()
{
    if (!m_holiday)
        m_holiday = new TfmControlHolidayForm(window());
    return m_holiday;
}

void TControlSegPage::actTimeSeg_AddExecute()
{
    // The dialog gets 2 with ID 0 here; Modify passes 1 with the selected ID.
    modifyForm()->ShowDialog(2, 0);
    LoadTimeSegmentList();
}

void TControlSegPage::actTimeSeg_ModifyExecute()
{
    if (m_grid->selectedItems().isEmpty())
        return;
    // A row is selected here, so fallback 2 applies only when its ID can't be parsed.
    modifyForm()->ShowDialog(1, SelectedSegmentID(2));
    LoadTimeSegmentList();
}

void TControlSegPage::actTimeSeg_DeleteExecute()
{
    const int id = SelectedSegmentID(0);
    // Fallback 0 covers an empty selection. The check also skips segments 0 and 1, which the
    // page's label names as built in.
    if (id <= 1)
        return;
    // The count of privileges using the segment is only shown in the question; deletion goes ahead
    // whatever its value.
    const int used = BLL->SQL.GetFieldInt(SqlText("select count(*) as n from t_d_Privilege where f_ControlSegID = ?", id),
                                          QStringLiteral("n"));
    if (!AskYesNo(NumberedFormat(67, QStringLiteral("您确定需要删除时段 %d 吗？"), id)
                       + EditionText("\n（有%1条权限使用此时段）", "\n(%1 privileges use it)").arg(used),
                   EditionText("系统提示", "Information")))
        return;
    // Exactly one deleted row counts as success. An empty LastError is shown as "no such time
    // segment", and the grid is reloaded either way.
    if (BLL->SQL.DeleteControlSeg(id) != 1) {
        ShowError(EditionText("删除时段失败：%1", "Time segment not deleted: %1").arg(BLL->SQL.LastError.isEmpty() ? EditionText("没有此时段", "no such time segment") : BLL->SQL.LastError));
        LoadTimeSegmentList();
        return;
    }
    ShowInfoNumbered(8, QStringLiteral("处理成功！"));
    LoadTimeSegmentList();
}

void TControlSegPage::actTimeSeg_PrintExecute()
{
    // Prints the grid's model as it is shown, titled kSheetName.
    PrintList(*m_grid->model(), QString::fromUtf8(kSheetName), this);
}

void TControlSegPage::actTimeSeg_ExcelExecute()
{
    ExportListToExcel(*m_grid->model(), QString::fromUtf8(kSheetName), this);
}

void TControlSegPage::btTimeSeg_holidayClick()
{
    // The dialog is reused, so its lists are read again before each showing.
    holidayForm()->LoadLists();
    holidayForm()->exec();
}
