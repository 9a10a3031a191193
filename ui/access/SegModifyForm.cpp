/*
 * Dialog for adding or changing one time segment. Prepare fills the widgets either from the stored
 * segment (mode 1) or from a cleared record with a proposed free ID, and bt1Click reads them back
 * into a copy, checks it and saves it. The weekday and time widgets map onto record fields by
 * index through two small helpers, so widget i and field i correspond. bt1Click relies on m_mode
 * and m_seg, which Prepare sets, so Prepare has to run before the dialog is used.
 */
#include "SegModifyForm.h"

#include "AccessWidgets.h"
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/TypedDateTime.h"
#include "common/WaitCursor.h"

#include "NumberedMessage.h"
#include "common/ProgramKind.h"

namespace {

// The ID list holds 2..255, so its index is the ID minus kFirstSeg: segment 2 is index 0 and
// segment 8 is index 6.
constexpr int kFirstSeg = 2;
constexpr int kLastSeg = 255;


// i must be 0..6, Monday to Sunday, the same order as the ckb check boxes.
int* weekdayField(t_b_ControlSegRecord& s, int i)
{
    int* const fields[] = {&s.Monday, &s.Tuesday, &s.Wednesday, &s.Thursday, &s.Friday, &s.Saturday, &s.Sunday};
    return fields[i];
}

// i must be 0..5: begin and end pairs for zones 1 to 3, the same order as edtTime.
QDateTime* timeField(t_b_ControlSegRecord& s, int i)
{
    QDateTime* const fields[] = {&s.BeginHMS1, &s.EndHMS1, &s.BeginHMS2, &s.EndHMS2, &s.BeginHMS3, &s.EndHMS3};
    return fields[i];
}

} // namespace

TfmSegModifyForm::TfmSegModifyForm(QWidget* parent)
    : QDialog(parent)
    , cbb2(new QComboBox(this))
    , edt1(new QLineEdit(this))
    , cbb3(new QComboBox(this))
    , edtDate1(new TDateField(QDate::currentDate(), this))
    , edtDate2(new TDateField(QDate::currentDate(), this))
{
    setObjectName(QStringLiteral("fmSegModifyForm"));
    setWindowTitle(QStringLiteral("时段管理"));

    cbb2->setObjectName(QStringLiteral("cbb2"));
    for (int i = kFirstSeg; i <= kLastSeg; ++i)
        cbb2->addItem(QString::number(i), i);
    edt1->setObjectName(QStringLiteral("edt1"));
    cbb3->setObjectName(QStringLiteral("cbb3"));
    // The linked-segment list starts at 0, so its index equals the segment number, which Prepare
    // uses directly as an index.
    for (int i = 0; i <= kLastSeg; ++i)
        cbb3->addItem(QString::number(i), i);
    edtDate1->setObjectName(QStringLiteral("edtDate1"));
    edtDate2->setObjectName(QStringLiteral("edtDate2"));

    auto* layout = new QVBoxLayout(this);
    auto* top = new QGridLayout;
    top->addWidget(PlainLabel(QStringLiteral("时段号："), this), 0, 0);
    top->addWidget(cbb2, 0, 1);
    top->addWidget(PlainLabel(QStringLiteral("描述："), this), 1, 0);
    top->addWidget(edt1, 1, 1);
    top->addWidget(PlainLabel(QStringLiteral("下一个链接时段："), this), 2, 0);
    top->addWidget(cbb3, 2, 1);
    layout->addLayout(top);

    auto* week = new QGroupBox(QStringLiteral("有效星期选项"), this);
    auto* weekRow = new QHBoxLayout(week);
    const char* const days[] = {"星期一", "星期二", "星期三", "星期四", "星期五", "星期六", "星期日"};
    for (int i = 0; i < 7; ++i) {
        ckb[i] = new QCheckBox(QString::fromUtf8(days[i]), week);
        ckb[i]->setObjectName(QStringLiteral("ckb%1").arg(i + 1));
        weekRow->addWidget(ckb[i]);
    }
    layout->addWidget(week);

    auto* zones = new QGroupBox(QStringLiteral("每日有效时区"), this);
    auto* zoneGrid = new QGridLayout(zones);
    for (int z = 0; z < 3; ++z) {
        zoneGrid->addWidget(PlainLabel(QStringLiteral("时区%1：").arg(z + 1), zones), z, 0);
        for (int k = 0; k < 2; ++k) {
            // Zone z keeps its begin at z*2 and its end at z*2+1, which matches the order in
            // timeField.
            QTimeEdit*& t = edtTime[z * 2 + k];
            t = new TTimeField(zones, QStringLiteral("HH:mm"));
            t->setObjectName(QStringLiteral("edtTime%1").arg(z * 2 + k + 1));
            zoneGrid->addWidget(t, z, 1 + k);
        }
    }
    layout->addWidget(zones);

    auto* dates = new QGridLayout;
    dates->addWidget(PlainLabel(QStringLiteral("起始日期："), this), 0, 0);
    dates->addWidget(edtDate1, 0, 1);
    dates->addWidget(PlainLabel(QStringLiteral("截止日期："), this), 1, 0);
    dates->addWidget(edtDate2, 1, 1);
    layout->addLayout(dates);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = NamedButton(QStringLiteral("bt1"), QStringLiteral("确定"), this);
    QPushButton* cancel = NamedButton(QStringLiteral("bt2"), QStringLiteral("取消"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, [this] { RunShowingError([this] { bt1Click(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    PaintDarkGrey(this);
}

int TfmSegModifyForm::ProposeSegmentID(QString* error)
{
    t_b_ControlSegRecordList segs;
    BLL->SQL.GetControlSegList({}, SqlText("order by f_ControlSegID"), segs);
    // A failed read gives 0 together with the reason instead of proposing an ID from a partial
    // list.
    if (segs.ReadFailed) {
        if (error)
            *error = EditionText("读取时段失败：%1", "Time segments not read: %1").arg(segs.ReadError);
        return 0;
    }
    QSet<int> used;
    int highest = 0;
    for (const t_b_ControlSegRecord& s : segs.Items) {
        used.insert(s.ControlSegID);
        highest = std::max(highest, s.ControlSegID);
    }
    // Example: stored IDs 2, 3 and 7 give highest 7, so 8 is proposed. If 255 is in use and 4 is
    // free, the scan from 2 returns 4. With no segments, or only IDs below 2, the result is 2.
    if (highest < kFirstSeg)
        return kFirstSeg;
    if (highest < kLastSeg)
        return highest + 1;
    for (int id = kFirstSeg; id <= kLastSeg; ++id)
        if (!used.contains(id))
            return id;
    if (error)
        *error = EditionText("时段号2..255已全部使用，不能再添加时段！", "Segments 2..255 are all used, no more segments can be added!");
    return 0;
}

bool TfmSegModifyForm::Prepare(int mode, int segID)
{
    m_mode = mode;
    if (mode == 1) {
        if (!BLL->SQL.GetControlSegByID(segID, m_seg)) {
            ShowError(EditionText("读取时段 %1 失败！%2", "Time segment %1 not read! %2").arg(segID).arg(BLL->SQL.LastReadError));
            return false;
        }
        // A changed segment keeps its ID, so the ID list is locked. In add mode the proposed ID
        // can still be changed.
        cbb2->setEnabled(false);
    } else {
        BLL->SQL.ClearControlSeg(m_seg);
        QString error;
        m_seg.ControlSegID = ProposeSegmentID(&error);
        if (m_seg.ControlSegID == 0) {
            ShowError(error);
            return false;
        }
        cbb2->setEnabled(true);
    }
    cbb2->setCurrentIndex(m_seg.ControlSegID - kFirstSeg);
    edt1->setText(m_seg.ControlSegName);
    // A linked ID outside 0..255 leaves the list with no selection, and bt1Click saves that as 0.
    cbb3->setCurrentIndex(m_seg.ControlSegIDLinked >= 0 && m_seg.ControlSegIDLinked <= kLastSeg ? m_seg.ControlSegIDLinked : -1);
    edtDate1->setDate(m_seg.BeginYMD.date());
    edtDate2->setDate(m_seg.EndYMD.date());
    for (int i = 0; i < 7; ++i)
        ckb[i]->setChecked(*weekdayField(m_seg, i) == 1);
    for (int i = 0; i < 6; ++i)
        edtTime[i]->setTime(timeField(m_seg, i)->time());
    return true;
}

void TfmSegModifyForm::ShowDialog(int mode, int segID)
{
    if (Prepare(mode, segID))
        exec();
}

bool TfmSegModifyForm::bt1Click()
{
    if (edt1->text().isEmpty()) {
        ShowInputErrorNumbered(52, QStringLiteral("请对该时段进行描述！"));
        edt1->setFocus();
        return false;
    }
    // The edits go into a copy, so m_seg stays as it was when a check or the save fails.
    t_b_ControlSegRecord s = m_seg;
    if (m_mode != 1)
        s.ControlSegID = cbb2->currentIndex() >= 0 ? cbb2->currentData().toInt() : kFirstSeg;
    s.ControlSegName = edt1->text();
    s.ControlSegIDLinked = cbb3->currentIndex() >= 0 ? cbb3->currentData().toInt() : 0;
    s.BeginYMD = QDateTime(edtDate1->date(), QTime(0, 0));
    s.EndYMD = QDateTime(edtDate2->date(), QTime(0, 0));
    for (int i = 0; i < 7; ++i)
        *weekdayField(s, i) = ckb[i]->isChecked() ? 1 : 0;
    for (int i = 0; i < 6; ++i) {
        const QTime t = edtTime[i]->time();
        *timeField(s, i) = kvdb::TimeOfDay(t.hour(), t.minute(), t.second());
    }
    if (m_mode == 1) {
        s.RowState = 3;
    } else {
        t_b_ControlSegRecord existing;
        // A segment found under the chosen ID blocks the add. When none is found, LastReadError
        // tells a missing row from a failed read, and only a missing row lets the add go on.
        if (BLL->SQL.GetControlSegByID(s.ControlSegID, existing)) {
            ShowInputErrorNumbered(53, QStringLiteral("对不起，系统中已存在此时段！"));
            return false;
        }
        if (!BLL->SQL.LastReadError.isEmpty()) {
            ShowError(EditionText("读取时段失败：%1", "Time segments not read: %1").arg(BLL->SQL.LastReadError));
            return false;
        }
        s.RowState = 1;
    }
    // The save has to report exactly one row; any other count is shown as a failure with
    // LastError.
    if (BLL->SQL.SaveControlSeg(s) != 1) {
        ShowError(EditionText("保存时段失败：%1", "Time segment not saved: %1").arg(BLL->SQL.LastError));
        return false;
    }
    m_seg = s;
    ShowInfoNumbered(54, QStringLiteral("时段或假期进行添加、修改、删除操作后，必须在总控制台->上传设置[控制器基本配置]上传后，才生效。"));
    accept();
    return true;
}
