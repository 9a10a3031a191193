#pragma once

class TMainForm;
class TReportPage;
class TShiftSetPage;
class TLeavePage;
class TSignInPage;
class TSchedulePage;
class TfmSetAttendenceForm;
class TfmShiftSetForm;
class TfmSetHolidayForm;

struct TAttendanceArea {
    TReportPage* report = nullptr;
    TShiftSetPage* shifts = nullptr;
    TLeavePage* leave = nullptr;
    TSignInPage* signIns = nullptr;
    TSchedulePage* schedule = nullptr;
    // Dialogs, created on first use.
    TfmSetAttendenceForm* rulesForm();
    TfmShiftSetForm* shiftParamsForm();
    TfmSetHolidayForm* holidayForm();
    TMainForm* main = nullptr;

private:
    TfmSetAttendenceForm* m_rules = nullptr;
    TfmShiftSetForm* m_shiftParams = nullptr;
    TfmSetHolidayForm* m_holiday = nullptr;
};

// Hangs the attendance pages and dialogs on the attendance area; the area
// lives as long as the main window.
TAttendanceArea* InstallAttendanceArea(TMainForm* main);
