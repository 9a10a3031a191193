/*
 * Two dialogs for holiday constraints. The list dialog shows the stored constraints split by
 * forceWork into two grids, rest days (0) above and must-work days (1) below, each with its own
 * add and delete buttons. "添加" opens the add dialog, created once and reused; it is reset for that
 * section, checks that the range is ordered and saves one record. After every add or delete, both
 * grids are read again from the database, so they show the stored state rather than an edited
 * copy.
 */
#include "ControlHolidayForm.h"

#include "AccessWidgets.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/PickLists.h"
#include "common/Prompt.h"
#include "common/ProgramKind.h"
#include "common/TypedDateTime.h"
#include "common/WaitCursor.h"

#include "NumberedMessage.h"

namespace {

// One second-precision format serves both the grid cells and the width samples below, so the
// widened columns fit the real texts.
QString stamp(const QDateTime& t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The "从" and "到" columns show whole date-times.
const QList<int> kStampColumns = {1, 2};

// Passed with kStampColumns to WidenColumnsToTexts on every load, so the 从 and 到 columns are sized
// from these texts rather than from whatever rows happen to be present.
QStringList stampSamples()
{
    return {stamp(QDateTime(QDate(2000, 12, 28), QTime(23, 58, 58))),
            stamp(QDateTime(QDate(2088, 8, 28), QTime(20, 58, 58)))};
}

} // namespace

// ---- adding one ----------------------------------------------------------------------

TfmAddControlHolidayForm::TfmAddControlHolidayForm(QWidget* parent)
    : QDialog(parent)
    , edtDate1(new TDateField(QDate::currentDate(), this))
    , edtTime1(new TTimeField(this, QStringLiteral("HH:mm")))
    , edtDate2(new TDateField(QDate::currentDate(), this))
    , edtTime2(new TTimeField(this, QStringLiteral("HH:mm")))
    , mmo1(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("fmAddControlHolidayForm"));
    setWindowTitle(QStringLiteral("添加假期约束"));
    edtDate1->setObjectName(QStringLiteral("edtDate1"));
    edtTime1->setObjectName(QStringLiteral("edtTime1"));
    edtDate2->setObjectName(QStringLiteral("edtDate2"));
    edtTime2->setObjectName(QStringLiteral("edtTime2"));
    mmo1->setObjectName(QStringLiteral("mmo1"));

    auto* layout = new QGridLayout(this);
    layout->addWidget(PlainLabel(QStringLiteral("从"), this), 0, 0);
    layout->addWidget(edtDate1, 0, 1);
    layout->addWidget(edtTime1, 0, 2);
    layout->addWidget(PlainLabel(QStringLiteral("到"), this), 1, 0);
    layout->addWidget(edtDate2, 1, 1);
    layout->addWidget(edtTime2, 1, 2);
    layout->addWidget(PlainLabel(QStringLiteral("备注"), this), 2, 0);
    // The memo spans the two field columns of row 2, and the button row below spans all three.
    layout->addWidget(mmo1, 2, 1, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* ok = NamedButton(QStringLiteral("bt1"), QStringLiteral("确定"), this);
    QPushButton* cancel = NamedButton(QStringLiteral("bt2"), QStringLiteral("取消"), this);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons, 3, 0, 1, 3);
    // Errors that bt1Click raises are shown by RunShowingError. A false return simply leaves the
    // dialog open for another try.
    connect(ok, &QPushButton::clicked, this, [this] { RunShowingError([this] { bt1Click(); }); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Runs on each opening because the dialog is reused; without it the previous entry would reappear.
void TfmAddControlHolidayForm::Prepare(int forceWork)
{
    m_forceWork = forceWork;
    const QDate today = QDate::currentDate();
    edtDate1->setDate(today);
    edtDate2->setDate(today);
    edtTime1->setTime(QTime(0, 0));
    edtTime2->setTime(QTime(23, 59));
    mmo1->clear();
}

void TfmAddControlHolidayForm::ShowDialog(int forceWork)
{
    Prepare(forceWork);
    exec();
}

bool TfmAddControlHolidayForm::bt1Click()
{
    const QDateTime begin(edtDate1->date(), edtTime1->time());
    const QDateTime end(edtDate2->date(), edtTime2->time());
    // The start must be strictly earlier than the end. A range from 08:00 to 08:00 on the same
    // date is refused, and the message is shown.
    if (!(begin < end)) {
        ShowInputErrorNumbered(1, QStringLiteral("结束日期必须大于开始日期！"));
        return false;
    }
    t_b_ControlHolidaysRecord h;
    // The record is handed to ClearControlHolidays before any of its fields are filled.
    BLL->SQL.ClearControlHolidays(h);
    h.RowState = 1;
    h.BeginYMDHMS = begin;
    h.EndYMDHMS = end;
    h.forceWork = m_forceWork;
    h.Notes = mmo1->toPlainText();
    // Only a result of exactly 1 counts as stored. Anything else shows LastError and keeps the
    // dialog open.
    if (BLL->SQL.SaveControlHolidays(h) != 1) {
        ShowError(EditionText("添加假期约束失败：%1", "Holiday constraint not added: %1").arg(BLL->SQL.LastError));
        return false;
    }
    ShowInfo(EditionText("添加成功！", "Added!"));
    // accept ends the exec in ShowDialog, so control returns to AddClick, which reloads the lists.
    accept();
    return true;
}

// ---- the lists --------------------------------------------------------------------------

TfmControlHolidayForm::TfmControlHolidayForm(QWidget* parent)
    : QDialog(parent)
    , m_rest(new TPickRowsModel({QStringLiteral("序号"), QStringLiteral("从"), QStringLiteral("到"), QStringLiteral("备注")}, 0, this))
    , m_work(new TPickRowsModel({QStringLiteral("序号"), QStringLiteral("从"), QStringLiteral("到"), QStringLiteral("备注")}, 0, this))
    , gd1(new QTableView(this))
    , gd2(new QTableView(this))
{
    setObjectName(QStringLiteral("fmControlHolidayForm"));
    setWindowTitle(QStringLiteral("假期约束（适用于门禁）"));
    resize(640, 520);
    gd1->setObjectName(QStringLiteral("gd1"));
    gd2->setObjectName(QStringLiteral("gd2"));
    // The rest model feeds the upper grid and the work model the lower one; list() and grid() map
    // forceWork to the same pair.
    gd1->setModel(m_rest);
    gd2->setModel(m_work);
    SetupPickGrid(gd1);
    SetupPickGrid(gd2);
    gd1->setSelectionMode(QAbstractItemView::SingleSelection);
    gd2->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PlainLabel(NumberedMessage(81, QStringLiteral("注意： 1号时段不受假期约束，其他时段受假期约束")), this));
    // Builds one group box. forceWork picks the button names (btAdd1/btDelete1 or
    // btAdd2/btDelete2) and is copied into both click handlers, so each section's buttons act only
    // on their own list.
    auto section = [&](int forceWork, const QString& title, const QString& note, QTableView* grid) {
        auto* box = new QGroupBox(title, this);
        auto* v = new QVBoxLayout(box);
        if (!note.isEmpty())
            v->addWidget(PlainLabel(note, box));
        auto* row = new QHBoxLayout;
        QPushButton* add = NamedButton(forceWork ? QStringLiteral("btAdd2") : QStringLiteral("btAdd1"), QStringLiteral("添加"), box);
        QPushButton* del = NamedButton(forceWork ? QStringLiteral("btDelete2") : QStringLiteral("btDelete1"), QStringLiteral("删除"), box);
        row->addWidget(add);
        row->addWidget(del);
        row->addStretch();
        v->addLayout(row);
        v->addWidget(grid, 1);
        layout->addWidget(box, 1);
        connect(add, &QPushButton::clicked, this, [this, forceWork] { RunShowingError([&] { AddClick(forceWork); }); });
        connect(del, &QPushButton::clicked, this, [this, forceWork] { RunShowingError([&] { DeleteClick(forceWork); }); });
    };
    section(0, QStringLiteral("假期不上班"), QString(), gd1);
    section(1, QStringLiteral("假期必须上班"), NumberedMessage(82, QStringLiteral("适用于：正常周六或周日不上班，但某些周六或周日要上班的设置")), gd2);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    QPushButton* exit = NamedButton(QStringLiteral("btExit"), QStringLiteral("退出"), this);
    bottom->addWidget(exit);
    layout->addLayout(bottom);
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);

    // Filled once here. The time-segment page also calls LoadLists before each exec, because the
    // dialog is reused.
    LoadLists();
}

void TfmControlHolidayForm::LoadLists()
{
    // Each list gets its own query, filtered by f_forceWork and ordered by f_Id.
    for (int forceWork : {1, 0}) {
        t_b_ControlHolidaysRecordList rows;
        BLL->SQL.GetControlHolidaysList(SqlText("where f_forceWork = ?", forceWork), SqlText("order by f_Id"), rows);
        QVector<QStringList> cells;
        for (const t_b_ControlHolidaysRecord& h : rows.Items)
            cells.append({QString::number(h.Id), stamp(h.BeginYMDHMS), stamp(h.EndYMDHMS), h.Notes});
        list(forceWork)->setRows(std::move(cells));
        WidenColumnsToTexts(grid(forceWork), kStampColumns, stampSamples());
        // A failed read still replaces the rows first, then reports the error for that list. The
        // loop goes on to the other list.
        if (rows.ReadFailed)
            ShowError(EditionText("读取假期约束失败：%1", "Holiday constraints not read: %1").arg(rows.ReadError));
    }
}

TfmAddControlHolidayForm* TfmControlHolidayForm::addForm()
{
    // Parented to this dialog and kept. Prepare clears its fields on each opening.
    if (!m_add)
        m_add = new TfmAddControlHolidayForm(this);
    return m_add;
}

void TfmControlHolidayForm::AddClick(int forceWork)
{
    // ShowDialog blocks until the add dialog closes. The lists are then reloaded whether or not
    // anything was saved.
    addForm()->ShowDialog(forceWork);
    LoadLists();
}

void TfmControlHolidayForm::DeleteClick(int forceWork)
{
    // Selection is single, so only the first selected row is ever used.
    const QList<int> rows = TPickLists::SelectedRows(grid(forceWork));
    if (rows.isEmpty())
        return;
    const int id = list(forceWork)->id(rows.first());
    // A row whose ID is 0 or less is not offered for deletion.
    if (id <= 0)
        return;
    if (!AskYesNo(NumberedFormat(44, QStringLiteral("您确定需要删除此假期约束，序号：%d 吗？"), id), EditionText("系统提示", "Information")))
        return;
    // The delete must report exactly one row. On failure an empty LastError is shown as "no such
    // record". Both paths reload, so the grids match the table.
    if (BLL->SQL.DeleteControlHolidays(id) != 1) {
        ShowError(EditionText("删除假期约束失败：%1", "Holiday constraint not deleted: %1").arg(BLL->SQL.LastError.isEmpty() ? EditionText("没有此记录", "no such record") : BLL->SQL.LastError));
        LoadLists();
        return;
    }
    ShowInfoNumbered(8, QStringLiteral("处理成功！"));
    LoadLists();
}
