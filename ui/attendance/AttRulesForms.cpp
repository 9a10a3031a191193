/*
 * Builds the normal-day rules dialog and its advanced-options dialog, which edit the same
 * attendance configuration record. Each dialog keeps its own copy of the record: LoadControls
 * reads it through BLL into the controls, and bt1Click copies the controls back into that copy and
 * saves the whole record, so fields a dialog does not show keep the values just loaded. ShowDialog
 * always loads before exec and returns Rejected without showing anything when the load fails. The
 * rules dialog creates the advanced dialog once, as its child, and reloads its own copy after it
 * closes so a later save keeps the advanced options. Times of day are stored as date-times built
 * from hour, minute and second, and a stored time that is not valid shows as 00:00.
 */
#include "AttRulesForms.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "AttCommon.h"
#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "common/TypedDateTime.h"
#include "common/WaitCursor.h"

#include "NumberedMessage.h"

namespace {

// The default format shows seconds; the advanced dialog passes "HH:mm" for its single time field.
QTimeEdit* timeEdit(const char* name, QWidget* parent, const QString& format = QStringLiteral("HH:mm:ss"))
{
    auto* e = new TTimeField(parent, format);
    e->setObjectName(QLatin1String(name));
    return e;
}

// The range always starts at 0, so negative values cannot be entered; QSpinBox::setValue clamps
// stored values outside 0..max to the nearest bound.
QSpinBox* spin(const char* name, int max, QWidget* parent)
{
    auto* s = new QSpinBox(parent);
    s->setObjectName(QLatin1String(name));
    s->setRange(0, max);
    return s;
}

// The item index is what gets stored: 0 for "0天", 1 for "半天", 2 for "1天".
QComboBox* dayCombo(const char* name, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems({QStringLiteral("0天"), QStringLiteral("半天"), QStringLiteral("1天")});
    return c;
}

// An invalid (for example null) stored date-time shows as midnight instead of an empty or
// undefined time.
QTime timeOf(const QDateTime& t)
{
    return t.isValid() ? t.time() : QTime(0, 0);
}

// Milliseconds are dropped; only hour, minute and second go into the stored value.
QDateTime dayZero(const QTime& t)
{
    return kvdb::TimeOfDay(t.hour(), t.minute(), t.second());
}

} // namespace

// ---- advanced options ---------------------------------------------------------------------

TfmAttentSupperSetForm::TfmAttentSupperSetForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAttentSupperSetForm"));
    setWindowTitle(IsEnglishEdition() ? QStringLiteral("Shift Normal Option") : QStringLiteral("考勤高级选项"));
    auto* layout = new QVBoxLayout(this);
    auto check = [&](const char* name, const QString& caption) {
        auto* c = new QCheckBox(caption, this);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    ckb1 = check("ckb1", QStringLiteral("正常考勤时，上班取最早刷卡时间为上班时间"));
    ckb2 = check("ckb2", QStringLiteral("只统计上班刷卡，下班不用刷卡"));
    ckb3 = check("ckb3", QStringLiteral("无效刷卡记录不做考勤（同时适用于正常班和倒班）"));
    layout->addWidget(ckb1);
    layout->addWidget(ckb2);
    layout->addWidget(ckb3);
    auto* group = new QGroupBox(QStringLiteral("只适用于正常2次刷卡考勤"), this);
    auto* g = new QGridLayout(group);
    ckb4 = check("ckb4", QStringLiteral("每天2次刷卡，取最早和最晚"));
    cbb1 = new QComboBox(group);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    // 49 items from "0.0" to "24.0" in half-hour steps, so item i means i/2 hours and the stored
    // NormalWorkTime is that index; the default index 16 shows "8.0", and index 17 would be "8.5".
    for (int i = 0; i <= 48; ++i)
        cbb1->addItem(QString::asprintf("%.1f", i / 2.0));
    cbb1->setCurrentIndex(16);
    g->addWidget(ckb4, 0, 0, 1, 2);
    g->addWidget(att::NewLabel(QStringLiteral("每天工作时间（小时）"), group), 1, 0);
    g->addWidget(cbb1, 1, 1);
    layout->addWidget(group);
    // stored as hours and minutes
    edtTime1 = timeEdit("edtTime1", this, QStringLiteral("HH:mm"));
    auto* row = new QHBoxLayout;
    row->addWidget(att::NewLabel(QStringLiteral("正常考勤时，上班允许最早考勤时间，最早时间"), this));
    row->addWidget(edtTime1);
    layout->addLayout(row);
    // "确定" runs bt1Click, which closes the dialog only after a successful save.
    layout->addLayout(att::OkCancelButtons(this, [this] { bt1Click(); }));
}

void TfmAttentSupperSetForm::LoadControls()
{
    BLL->LoadAttendenceConfig(m_config);
    ckb1->setChecked(m_config.EarliestOnDuty);
    ckb2->setChecked(m_config.OnlyOnDuty);
    ckb3->setChecked(m_config.InvalidNotAttendance);
    ckb4->setChecked(m_config.EarliestOnLatestOff);
    // a stored value the list cannot show leaves no item chosen and is kept
    const bool shown = m_config.NormalWorkTime >= 0 && m_config.NormalWorkTime < cbb1->count();
    cbb1->setCurrentIndex(shown ? m_config.NormalWorkTime : -1);
    edtTime1->setTime(timeOf(m_config.OffDutyLatest));
}

int TfmAttentSupperSetForm::ShowDialog()
{
    // When loading fails the dialog is not shown and the caller gets Rejected.
    if (!RunShowingError([this] { LoadControls(); }))
        return QDialog::Rejected;
    return exec();
}

void TfmAttentSupperSetForm::bt1Click()
{
    m_config.EarliestOnDuty = ckb1->isChecked();
    m_config.OnlyOnDuty = ckb2->isChecked();
    m_config.InvalidNotAttendance = ckb3->isChecked();
    m_config.EarliestOnLatestOff = ckb4->isChecked();
    // No chosen item (an unshowable stored value) keeps the stored NormalWorkTime instead of
    // writing -1.
    if (cbb1->currentIndex() >= 0)
        m_config.NormalWorkTime = cbb1->currentIndex();
    m_config.OffDutyLatest = dayZero(edtTime1->time());
    // On failure the dialog stays open with the user's choices, so they can retry or cancel.
    if (!BLL->SaveAttendenceConfig(m_config)) {
        ShowError(EditionText("保存失败：%1", "Not saved: %1").arg(BLL->SQL.LastError));
        return;
    }
    accept();
}

// ---- normal-day rules -------------------------------------------------------------------

TfmSetAttendenceForm::TfmSetAttendenceForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSetAttendenceForm"));
    setWindowTitle(IsEnglishEdition() ? QStringLiteral("Attendance Normal Shift Configuation") : QStringLiteral("正常班设置"));
    auto* layout = new QVBoxLayout(this);
    auto* reads = new QHBoxLayout;
    rb1 = new QRadioButton(QStringLiteral("每天刷卡2次"), this);
    rb1->setObjectName(QStringLiteral("rb1"));
    rb2 = new QRadioButton(QStringLiteral("每天刷卡4次"), this);
    rb2->setObjectName(QStringLiteral("rb2"));
    reads->addWidget(rb1);
    reads->addWidget(rb2);
    reads->addStretch();
    layout->addLayout(reads);

    rzgrpbx1 = new QGroupBox(this);
    rzgrpbx1->setObjectName(QStringLiteral("rzgrpbx1"));
    auto* g1 = new QGridLayout(rzgrpbx1);
    edtTime1 = timeEdit("edtTime1", rzgrpbx1);
    edtTime2 = timeEdit("edtTime2", rzgrpbx1);
    g1->addWidget(att::NewLabel(QStringLiteral("上班时间："), rzgrpbx1), 0, 0);
    g1->addWidget(edtTime1, 0, 1);
    g1->addWidget(att::NewLabel(QStringLiteral("下班时间："), rzgrpbx1), 1, 0);
    g1->addWidget(edtTime2, 1, 1);
    layout->addWidget(rzgrpbx1);

    rzgrpbx2 = new QGroupBox(this);
    rzgrpbx2->setObjectName(QStringLiteral("rzgrpbx2"));
    auto* g2 = new QGridLayout(rzgrpbx2);
    edtTime3 = timeEdit("edtTime3", rzgrpbx2);
    edtTime4 = timeEdit("edtTime4", rzgrpbx2);
    edtTime5 = timeEdit("edtTime5", rzgrpbx2);
    edtTime6 = timeEdit("edtTime6", rzgrpbx2);
    const std::pair<const char*, QTimeEdit*> four[] = {
        {"上午上班时间：", edtTime3}, {"上午下班时间：", edtTime4}, {"下午上班时间：", edtTime5}, {"下午下班时间：", edtTime6}};
    int r = 0;
    for (const auto& [caption, edit] : four) {
        g2->addWidget(att::NewLabel(QString::fromUtf8(caption), rzgrpbx2), r, 0);
        g2->addWidget(edit, r++, 1);
    }
    layout->addWidget(rzgrpbx2);

    edtSpin1 = spin("edtSpin1", 120, this);
    edtSpin2 = spin("edtSpin2", 120, this);
    edtSpin3 = spin("edtSpin3", 120, this);
    edtSpin4 = spin("edtSpin4", 120, this);
    edtSpin5 = spin("edtSpin5", 120, this);
    cbb1 = dayCombo("cbb1", this);
    cbb2 = dayCombo("cbb2", this);
    auto* rules = new QGridLayout;
    auto line = [&](int row, const char* before, QSpinBox* s, const char* after, QComboBox* c = nullptr) {
        rules->addWidget(att::NewLabel(QString::fromUtf8(before), this), row, 0);
        rules->addWidget(s, row, 1);
        rules->addWidget(att::NewLabel(QString::fromUtf8(after), this), row, 2);
        if (c)
            rules->addWidget(c, row, 3);
    };
    line(0, "迟到", edtSpin1, "分钟以内不算迟到");
    line(1, "迟到", edtSpin2, "分钟作旷工", cbb1);
    line(2, "提前", edtSpin3, "分钟离开不算早退");
    line(3, "早退", edtSpin4, "分钟作旷工", cbb2);
    line(4, "下午下班", edtSpin5, "分钟后刷卡才算加班");
    layout->addLayout(rules);

    auto* bottom = att::OkCancelButtons(this, [this] { bt1Click(); });
    bottom->insertWidget(0, att::NewButton(QStringLiteral("bt3"), QStringLiteral("高级选项"), this, [this] { bt3Click(); }));
    layout->addLayout(bottom);
    // The clicks only toggle which group is visible; the hidden group's times are still saved by
    // bt1Click.
    connect(rb1, &QRadioButton::clicked, this, [this] { showGroups(); });
    connect(rb2, &QRadioButton::clicked, this, [this] { showGroups(); });
}

void TfmSetAttendenceForm::showGroups()
{
    rzgrpbx1->setVisible(rb1->isChecked());
    rzgrpbx2->setVisible(!rb1->isChecked());
}

void TfmSetAttendenceForm::LoadControls()
{
    BLL->LoadAttendenceConfig(m_config);
    // Any stored count other than 2 is shown as the four-read mode.
    const bool two = m_config.EveryDayReadCardTimes == 2;
    rb1->setChecked(two);
    rb2->setChecked(!two);
    showGroups();
    edtTime1->setTime(timeOf(m_config.OnDuty0));
    edtTime2->setTime(timeOf(m_config.OffDuty0));
    edtTime3->setTime(timeOf(m_config.OnDuty1));
    edtTime4->setTime(timeOf(m_config.OffDuty1));
    edtTime5->setTime(timeOf(m_config.OnDuty2));
    edtTime6->setTime(timeOf(m_config.OffDuty2));
    // A stored minute value above 120 is clamped by the spin box and would be saved clamped.
    edtSpin1->setValue(m_config.LateTimeout);
    edtSpin2->setValue(m_config.LateAbsenceTimeOut);
    edtSpin3->setValue(m_config.LeaveTimeout);
    edtSpin4->setValue(m_config.LeaveAbsenceTimeout);
    edtSpin5->setValue(m_config.OvertimeTimeout);
    // Values outside 0..2 show as the nearest item, e.g. 5 shows "1天", and are saved as that item.
    cbb1->setCurrentIndex(std::clamp(m_config.LateAbsenceDay, 0, 2));
    cbb2->setCurrentIndex(std::clamp(m_config.LeaveAbsenceDay, 0, 2));
}

int TfmSetAttendenceForm::ShowDialog()
{
    if (!RunShowingError([this] { LoadControls(); }))
        return QDialog::Rejected;
    return exec();
}

void TfmSetAttendenceForm::bt1Click()
{
    // Only 2 or 4 is ever written, whatever the stored count was.
    m_config.EveryDayReadCardTimes = rb1->isChecked() ? 2 : 4;
    m_config.OnDuty0 = dayZero(edtTime1->time());
    m_config.OffDuty0 = dayZero(edtTime2->time());
    m_config.OnDuty1 = dayZero(edtTime3->time());
    m_config.OffDuty1 = dayZero(edtTime4->time());
    m_config.OnDuty2 = dayZero(edtTime5->time());
    m_config.OffDuty2 = dayZero(edtTime6->time());
    m_config.LateTimeout = edtSpin1->value();
    m_config.LateAbsenceTimeOut = edtSpin2->value();
    m_config.LeaveTimeout = edtSpin3->value();
    m_config.LeaveAbsenceTimeout = edtSpin4->value();
    m_config.OvertimeTimeout = edtSpin5->value();
    m_config.LateAbsenceDay = cbb1->currentIndex();
    m_config.LeaveAbsenceDay = cbb2->currentIndex();
    if (!BLL->SaveAttendenceConfig(m_config)) {
        ShowError(EditionText("保存失败：%1", "Not saved: %1").arg(BLL->SQL.LastError));
        return;
    }
    // On success a numbered confirmation is shown before the dialog closes.
    ShowInfoNumbered(17, QStringLiteral("设置成功！"));
    accept();
}

TfmAttentSupperSetForm* TfmSetAttendenceForm::superForm()
{
    // Created once with this dialog as parent, so Qt deletes it with this dialog and it keeps its
    // widgets between openings.
    if (!m_super)
        m_super = new TfmAttentSupperSetForm(this);
    return m_super;
}

void TfmSetAttendenceForm::bt3Click()
{
    // The advanced dialog saves the same record; without the reload below, bt1Click here would
    // save the copy loaded earlier and undo those options. The result is not checked, so the
    // reload happens on cancel too.
    superForm()->ShowDialog();
    // The advanced options as just set; the controls here stay as they are.
    BLL->LoadAttendenceConfig(m_config);
}
