/*
 * Edits the shift attendance parameters, edits one shift definition and lists all shifts. The
 * parameters dialog loads the values through the BLL, shows four of them in spin boxes and saves
 * with SaveShiftParamsAddingMissing, which first inserts a row for any named parameter that has
 * none. The shift dialog is filled by LoadShift and saved by bt1Click: ID 0 adds a shift under the
 * next free number up to 99, any other ID updates that shift. The page builds grid rows from the
 * shift list and opens one lazily created shift dialog for add and modify. It reloads the list
 * after every add, modify or delete, whatever the outcome.
 */
#include "ShiftForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "AttCommon.h"
#include "bll/KVBLL.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/TypedDateTime.h"
#include "common/WaitCursor.h"

#include "common/ProgramKind.h"
#include "NumberedMessage.h"

namespace {

// Stored parameter names, matched against the EName of the parameter rows. Index i here and index
// i in paramValue must name the same parameter.
const char* const kParamNames[7] = {"LateTimeout", "LeaveTimeout", "OvertimeTimeout", "AheadMinutesOnDutyFirst",
                                    "AheadMinutes", "DelayMinutes", "OvertimeMinutes"};

// Picks parameter i from p in the order of kParamNames; i must be 0 to 6.
int paramValue(const TShiftAttendenceParams& p, int i)
{
    const int v[7] = {p.LateTimeout, p.LeaveTimeout, p.OvertimeTimeout, p.AheadMinutesOnDutyFirst,
                      p.AheadMinutes, p.DelayMinutes, p.OvertimeMinutes};
    return v[i];
}

// A null or invalid date-time gives 00:00. An unset time field therefore shows midnight, and an
// unset on/off pair compares equal and is listed blank.
QTime timeOf(const QDateTime& t)
{
    return t.isValid() ? t.time() : QTime(0, 0);
}

} // namespace

// Nothing is written if the read failed. New rows are numbered after the highest NO already
// stored; for example, with rows numbered 3 and 5, the first missing parameter gets 6 and the next
// gets 7.
bool SaveShiftParamsAddingMissing(TKVBLL& bll, const TShiftAttendenceParams& params)
{
    t_a_Shift_AttendenceRecordList rows;
    bll.SQL.GetShiftAttendenceList({}, {}, rows);
    if (rows.ReadFailed)
        return false;
    int next = 0;
    for (const auto& r : rows.Items)
        next = std::max(next, r.NO);
    for (int i = 0; i < 7; ++i) {
        const QString name = QLatin1String(kParamNames[i]);
        bool found = false;
        // A row counts only if its name matches and its NO is above 0, so a row with NO 0 gets
        // another row inserted beside it.
        for (const auto& r : rows.Items)
            found = found || (r.EName == name && r.NO > 0);
        if (found)
            continue;
        // An insert (RowState 1) that carries the value about to be saved, so the BLL save that
        // follows finds all seven rows present.
        t_a_Shift_AttendenceRecord r;
        bll.SQL.ClearShiftAttendence(r);
        r.RowState = 1;
        r.NO = ++next;
        r.EName = name;
        r.Value = QString::number(paramValue(params, i));
        // The first failed insert ends the run and returns false; rows inserted before it stay
        // stored.
        if (bll.SQL.SaveShiftAttendence(r) != 1)
            return false;
    }
    // Runs only once every parameter has a row; its result is the function's result.
    return bll.SaveShiftAttendenceParams(params);
}

// ---- shift parameters --------------------------------------------------------------------

TfmShiftSetForm::TfmShiftSetForm(QWidget* parent)
    : QDialog(parent)
{
    // The loop writes each new spin box through the pointer-to-member array, so spins[i] and
    // texts[i] must stay in the same order. The range 0 to 1440 is one day in minutes.
    setObjectName(QStringLiteral("fmShiftSetForm"));
    setWindowTitle(QStringLiteral("倒班设置"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    QSpinBox** spins[4] = {&edtSpin1, &edtSpin2, &edtSpin3, &edtSpin4};
    const char* texts[4][2] = {{"迟到", "分钟以内不算迟到"},
                               {"提前", "分钟离开不算早退"},
                               {"上下班时间前后", "分钟范围内刷卡有效"},
                               {"最后下班", "分钟后刷卡才算加班"}};
    for (int i = 0; i < 4; ++i) {
        auto* s = new QSpinBox(this);
        s->setObjectName(QStringLiteral("edtSpin%1").arg(i + 1));
        s->setRange(0, 1440);
        *spins[i] = s;
        grid->addWidget(att::NewLabel(QString::fromUtf8(texts[i][0]), this), i, 0);
        grid->addWidget(s, i, 1);
        grid->addWidget(att::NewLabel(QString::fromUtf8(texts[i][1]), this), i, 2);
    }
    layout->addLayout(grid);
    layout->addLayout(att::OkCancelButtons(this, [this] { bt1Click(); }));
}

void TfmShiftSetForm::LoadControls()
{
    // Spin box 3 shows only AheadMinutes, although bt1Click writes its value into three fields.
    BLL->LoadShiftAttendenceParams(m_params);
    edtSpin1->setValue(m_params.LateTimeout);
    edtSpin2->setValue(m_params.LeaveTimeout);
    edtSpin3->setValue(m_params.AheadMinutes);
    edtSpin4->setValue(m_params.OvertimeTimeout);
}

int TfmShiftSetForm::ShowDialog()
{
    // When loading fails, the dialog is not shown and Rejected is returned.
    if (!RunShowingError([this] { LoadControls(); }))
        return Rejected;
    return exec();
}

void TfmShiftSetForm::bt1Click()
{
    // Spin box 3 sets AheadMinutes, DelayMinutes and AheadMinutesOnDutyFirst alike.
    // OvertimeMinutes is not on the dialog and keeps the value LoadControls read.
    m_params.LateTimeout = edtSpin1->value();
    m_params.LeaveTimeout = edtSpin2->value();
    m_params.AheadMinutes = edtSpin3->value();
    m_params.DelayMinutes = edtSpin3->value();
    m_params.AheadMinutesOnDutyFirst = edtSpin3->value();
    m_params.OvertimeTimeout = edtSpin4->value();
    if (!SaveShiftParamsAddingMissing(*BLL, m_params)) {
        // Shows LastError and falls back on LastReadError when LastError is empty, because the
        // failure may be the read inside SaveShiftParamsAddingMissing.
        ShowError(EditionText("保存失败：%1", "Not saved: %1").arg(BLL->SQL.LastError.isEmpty() ? BLL->SQL.LastReadError : BLL->SQL.LastError));
        return;
    }
    // The dialog closes only after a successful save; on failure it stays open with the entered
    // values.
    accept();
}

// ---- shift definition --------------------------------------------------------------------

TfmAddShiftSetForm::TfmAddShiftSetForm(QWidget* parent)
    : QDialog(parent)
{
    // Combo index k of cbb2 stands for k*2+2 card reads (2, 4, 6 or 8). Group g holds times[g*2]
    // (on duty) and times[g*2+1] (off duty) and has its own overtime box.
    setObjectName(QStringLiteral("fmAddShiftSetForm"));
    setWindowTitle(QStringLiteral("倒班班次"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    edt1 = new QLineEdit(this);
    edt1->setObjectName(QStringLiteral("edt1"));
    edt1->setMaxLength(50);
    cbb2 = new QComboBox(this);
    cbb2->setObjectName(QStringLiteral("cbb2"));
    cbb2->addItems({QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("8")});
    top->addWidget(att::NewLabel(QStringLiteral("班次编号："), this), 0, 0);
    top->addWidget(cbb1, 0, 1);
    top->addWidget(att::NewLabel(QStringLiteral("班次名称："), this), 1, 0);
    top->addWidget(edt1, 1, 1);
    top->addWidget(att::NewLabel(QStringLiteral("刷卡次数："), this), 2, 0);
    top->addWidget(cbb2, 2, 1);
    layout->addLayout(top);
    for (int g = 0; g < 4; ++g) {
        auto* box = new QGroupBox(this);
        box->setObjectName(QStringLiteral("rzgrpbx%1").arg(g + 1));
        auto* row = new QHBoxLayout(box);
        for (int k = 0; k < 2; ++k) {
            auto* t = new TTimeField(box, QStringLiteral("HH:mm"));
            t->setObjectName(QStringLiteral("edtTime%1").arg(g * 2 + k + 1));
            times[g * 2 + k] = t;
            row->addWidget(att::NewLabel(QStringLiteral("%1时间%2：").arg(k == 0 ? QStringLiteral("上班") : QStringLiteral("下班")).arg(g + 1), box));
            row->addWidget(t);
        }
        overtime[g] = new QCheckBox(QStringLiteral("加班段"), box);
        overtime[g]->setObjectName(QStringLiteral("ckb%1").arg(g + 1));
        row->addWidget(overtime[g]);
        groups[g] = box;
        layout->addWidget(box);
    }
    ckb5 = new QCheckBox(QStringLiteral("全部作为加班"), this);
    ckb5->setObjectName(QStringLiteral("ckb5"));
    layout->addWidget(ckb5);
    layout->addLayout(att::OkCancelButtons(this, [this] { bt1Click(); }));
    // The direct call after connecting sets the visibility for the starting index.
    connect(cbb2, &QComboBox::currentIndexChanged, this, [this] { cbb2Change(); });
    cbb2Change();
}

// Shows groups 0 to k and only the overtime box of the last visible group. For example, index 2
// (six reads) shows three groups and the overtime box of the third. The max guards the -1 index of
// an empty combo.
void TfmAddShiftSetForm::cbb2Change()
{
    const int k = std::max(0, cbb2->currentIndex());
    for (int g = 0; g < 4; ++g) {
        groups[g]->setVisible(g <= k);
        overtime[g]->setVisible(g == k);
    }
}

// For a new shift, the combo offers every number from the highest stored ID plus one to 99; with
// 12 stored it offers 13 to 99. An edited shift shows only its own ID, with the combo disabled.
bool TfmAddShiftSetForm::LoadShift(int shiftID)
{
    m_shiftID = shiftID;
    t_b_ShiftSetRecord s;
    cbb1->clear();
    if (shiftID == 0) {
        const int last = BLL->SQL.GetFieldInt(SqlText("select max(f_ShiftID) as f_ShiftID from t_b_ShiftSet"),
                                              QStringLiteral("f_ShiftID"));
        if (!BLL->SQL.LastReadError.isEmpty()) {
            ShowError(EditionText("读取班次失败：%1", "Shifts not read: %1").arg(BLL->SQL.LastReadError));
            return false;
        }
        if (last + 1 > 99) {
            ShowError(EditionText("班次编号已用完（1-99），不能再添加班次", "All shift numbers (1-99) are used, no more shifts can be added"));
            return false;
        }
        for (int id = last + 1; id <= 99; ++id)
            cbb1->addItem(QString::number(id), id);
        cbb1->setEnabled(true);
        BLL->SQL.ClearShiftSet(s);
        // The default of two reads selects combo index 0.
        s.ReadTimes = 2;
    } else {
        if (!BLL->SQL.GetShiftSetByID(shiftID, s)) {
            ShowError(EditionText("没有编号为%1的班次", "No shift numbered %1").arg(shiftID));
            return false;
        }
        cbb1->addItem(QString::number(shiftID), shiftID);
        cbb1->setEnabled(false);
    }
    edt1->setText(s.ShiftName.trimmed());
    // Maps the read count to the combo index: 4 gives 1. Values outside the list are clamped, so 0
    // gives index 0 and 10 gives index 3.
    cbb2->setCurrentIndex(std::clamp(s.ReadTimes / 2 - 1, 0, 3));
    cbb2Change();
    const QDateTime t[8] = {s.OnDuty1, s.OffDuty1, s.OnDuty2, s.OffDuty2, s.OnDuty3, s.OffDuty3, s.OnDuty4, s.OffDuty4};
    for (int i = 0; i < 8; ++i)
        times[i]->setTime(timeOf(t[i]));
    // Value 1 ticks "全部作为加班" and value 2 ticks every group's overtime box; only the last visible
    // one is shown.
    ckb5->setChecked(s.bOvertimeShift == 1);
    for (QCheckBox* c : overtime)
        c->setChecked(s.bOvertimeShift == 2);
    return true;
}

int TfmAddShiftSetForm::ShowDialog(int shiftID)
{
    bool ok = false;
    // ok stays false if LoadShift fails or does not return, and the dialog is then not shown.
    RunShowingError([&] { ok = LoadShift(shiftID); });
    return ok ? exec() : Rejected;
}

bool TfmAddShiftSetForm::bt1Click()
{
    t_b_ShiftSetRecord s;
    // A new shift is inserted (RowState 1) under the chosen number. An existing one is read again
    // (RowState 3), so stored fields the dialog does not show keep their values.
    if (m_shiftID == 0) {
        BLL->SQL.ClearShiftSet(s);
        s.RowState = 1;
        s.ShiftID = cbb1->currentText().trimmed().toInt();
        if (s.ShiftID < 1 || s.ShiftID > 99) {
            ShowError(EditionText("请选择班次编号", "Please choose the shift number"));
            return false;
        }
    } else {
        if (!BLL->SQL.GetShiftSetByID(m_shiftID, s)) {
            ShowError(EditionText("没有编号为%1的班次", "No shift numbered %1").arg(m_shiftID));
            return false;
        }
        s.RowState = 3;
    }
    if (edt1->text().trimmed().isEmpty()) {
        ShowInputErrorNumbered(10, QStringLiteral("请输入班次名字"));
        edt1->setFocus();
        return false;
    }
    s.ShiftName = edt1->text().trimmed();
    const int k = std::max(0, cbb2->currentIndex());
    // The reverse of the LoadShift mapping: index 1 stores 4 reads.
    s.ReadTimes = k * 2 + 2;
    TShiftAttendenceParams params;
    // Used only for DelayMinutes, the shortest on-to-off gap the check below allows.
    BLL->LoadShiftAttendenceParams(params);
    QDateTime* fields[8] = {&s.OnDuty1, &s.OffDuty1, &s.OnDuty2, &s.OffDuty2, &s.OnDuty3, &s.OffDuty3, &s.OnDuty4, &s.OffDuty4};
    for (int g = 0; g < 4; ++g) {
        if (g > k) {
            // pairs that are not read are stored empty
            *fields[g * 2] = kvdb::TimeOfDay(0, 0);
            *fields[g * 2 + 1] = kvdb::TimeOfDay(0, 0);
            continue;
        }
        const QTime on = times[g * 2]->time();
        const QTime off = times[g * 2 + 1]->time();
        const int onSecs = on.msecsSinceStartOfDay() / 1000;
        const int offSecs = off.msecsSinceStartOfDay() / 1000;
        // equal times make an empty pair (the list shows it blank)
        if (offSecs == onSecs || (offSecs > onSecs && offSecs < onSecs + params.DelayMinutes * 60)) {
            ShowError(EditionText("上下班间隔时间太小，不满足倒班设置中的设定值！", "The time between on and off duty is shorter than the shift settings allow!"));
            return false;
        }
        *fields[g * 2] = kvdb::TimeOfDay(on.hour(), on.minute(), on.second());
        *fields[g * 2 + 1] = kvdb::TimeOfDay(off.hour(), off.minute(), off.second());
    }
    // ckb5 is tested last, so when both boxes are ticked the value 1 wins over 2.
    s.bOvertimeShift = 0;
    if (overtime[k]->isChecked())
        s.bOvertimeShift = 2;
    if (ckb5->isChecked())
        s.bOvertimeShift = 1;
    // The dialog stays open unless exactly one row was saved.
    if (BLL->SQL.SaveShiftSet(s) != 1) {
        ShowError(EditionText("保存班次失败：%1", "Shift not saved: %1").arg(BLL->SQL.LastError));
        return false;
    }
    accept();
    return true;
}

// ---- shift definitions page ---------------------------------------------------------------

TShiftSetPage::TShiftSetPage(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("tabShiftSet"));
    const QStringList headers = {QStringLiteral("班次编号"), QStringLiteral("班次名称"), QStringLiteral("刷卡次数"),
                                 QStringLiteral("加班"), QStringLiteral("上班时间1"), QStringLiteral("下班时间1"),
                                 QStringLiteral("上班时间2"), QStringLiteral("下班时间2"), QStringLiteral("上班时间3"),
                                 QStringLiteral("下班时间3"), QStringLiteral("上班时间4"), QStringLiteral("下班时间4")};
    // Column 3 is the check column and receives "1" or "0" from LoadShiftList.
    m_model = new TAttGridModel(headers, 0, this);
    m_model->centred = true;
    m_model->checkColumn = 3;
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    row->addWidget(att::NewButton(QStringLiteral("btAcc2_Add"), QStringLiteral("添加"), this, [this] { actAcc2_AddExecute(); }));
    row->addWidget(att::NewButton(QStringLiteral("btAcc2_Modify"), QStringLiteral("修改"), this, [this] { actAcc2_ModifyExecute(); }));
    row->addWidget(att::NewButton(QStringLiteral("btAcc2_Delete"), QStringLiteral("删除"), this, [this] { actAcc2_DeleteExecute(); }));
    row->addWidget(att::NewButton(QStringLiteral("btAcc2_Print"), QStringLiteral("打印"), this, [this] { Print(); }));
    row->addWidget(att::NewButton(QStringLiteral("btAcc2_Excel"), QStringLiteral("导出到Excel"), this, [this] { Export(); }));
    row->addStretch();
    layout->addLayout(row);
    gd2 = att::NewGrid(QStringLiteral("gd2"), m_model, this);
    layout->addWidget(gd2, 1);
    // Double-click runs the same modify action as the button, inside RunShowingError.
    connect(gd2, &QTableView::doubleClicked, this, [this] { RunShowingError([this] { actAcc2_ModifyExecute(); }); });
}

// The grid is replaced with whatever rows were read before a read failure is reported, so a failed
// read can leave it empty.
void TShiftSetPage::LoadShiftList()
{
    t_b_ShiftSetRecordList list;
    BLL->SQL.GetShiftSetList({}, {}, list);
    // Equal on and off times give two blank cells, which is how unused pairs stored as 00:00 to
    // 00:00 appear.
    auto pair = [](const QDateTime& on, const QDateTime& off, QStringList& cells) {
        const QTime a = timeOf(on), b = timeOf(off);
        const bool empty = a == b;
        cells << (empty ? QString() : a.toString(QStringLiteral("HH:mm")))
              << (empty ? QString() : b.toString(QStringLiteral("HH:mm")));
    };
    QVector<QStringList> rows;
    rows.reserve(list.Count);
    for (const auto& s : list.Items) {
        QStringList cells = {QString::number(s.ShiftID), s.ShiftName, QString::number(s.ReadTimes),
                             s.bOvertimeShift > 0 ? QStringLiteral("1") : QStringLiteral("0")};
        pair(s.OnDuty1, s.OffDuty1, cells);
        pair(s.OnDuty2, s.OffDuty2, cells);
        pair(s.OnDuty3, s.OffDuty3, cells);
        pair(s.OnDuty4, s.OffDuty4, cells);
        rows.append(cells);
    }
    m_model->setRows(std::move(rows));
    if (list.ReadFailed)
        ShowError(EditionText("读取班次失败：%1", "Shifts not read: %1").arg(list.ReadError));
}

TfmAddShiftSetForm* TShiftSetPage::shiftForm()
{
    // Created once, parented to the top-level window, and reused for every add and modify.
    if (!m_form)
        m_form = new TfmAddShiftSetForm(window());
    return m_form;
}

int TShiftSetPage::selectedShift(QString* name) const
{
    // Returns 0 unless exactly one row is selected; the name is taken from column 1 of that row.
    const QList<int> rows = att::SelectedRows(gd2);
    if (rows.size() != 1)
        return 0;
    if (name)
        *name = m_model->row(rows.first()).value(1);
    return m_model->id(rows.first());
}

void TShiftSetPage::actAcc2_AddExecute()
{
    shiftForm()->ShowDialog(0);
    // The list is reloaded whether the dialog was accepted or cancelled.
    LoadShiftList();
}

void TShiftSetPage::actAcc2_ModifyExecute()
{
    const int id = selectedShift();
    if (id == 0)
        return;
    shiftForm()->ShowDialog(id);
    LoadShiftList();
}

void TShiftSetPage::actAcc2_DeleteExecute()
{
    QString name;
    const int id = selectedShift(&name);
    if (id == 0)
        return;
    // The numbered format fills %d with the ID and %s with the shift name.
    if (!AskYesNo(NumberedFormat(76, QStringLiteral("确定需要删除班次编号为%d （%s）的记录吗？"), id, name),
                   EditionText("系统提示", "Information")))
        return;
    // A failed delete is reported, and the list is reloaded either way.
    if (BLL->SQL.DeleteShiftSet(id) != 1)
        ShowError(EditionText("删除班次失败：%1", "Shift not deleted: %1").arg(BLL->SQL.LastError));
    LoadShiftList();
}

void TShiftSetPage::Print()
{
    // kSheetName serves as the print title and as the Excel sheet name.
    PrintList(*m_model, QString::fromUtf8(kSheetName), this);
}

void TShiftSetPage::Export()
{
    ExportListToExcel(*m_model, QString::fromUtf8(kSheetName), this);
}
