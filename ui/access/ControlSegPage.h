#pragma once
// The time segments page ("时段") around the main window's grid grdControlSeg.
#include <QWidget>

class QTableWidget;
class TMainForm;
class TfmControlHolidayForm;
class TfmSegModifyForm;

class TControlSegPage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSheetName = "时段设置";

    // Takes the main window's grid into the page, in the grid's place.
    explicit TControlSegPage(TMainForm* main);

    void LoadTimeSegmentList();
    // The segment ID of the first selected row: the first blank-separated
    // part of column 0; fallback when there is no row or it is not a number.
    int SelectedSegmentID(int fallback) const;

    void actTimeSeg_AddExecute();
    void actTimeSeg_ModifyExecute();
    void actTimeSeg_DeleteExecute();
    void actTimeSeg_PrintExecute();
    void actTimeSeg_ExcelExecute();
    void btTimeSeg_holidayClick();

    QTableWidget* grid() const { return m_grid; }
    TfmSegModifyForm* modifyForm();    // created on first use
    TfmControlHolidayForm* holidayForm();

private:
    TMainForm* m_main;
    QTableWidget* m_grid;
    TfmSegModifyForm* m_modify = nullptr;
    TfmControlHolidayForm* m_holiday = nullptr;
};
