/*
 * Edits the holiday table through two dialogs. TfmSetHolidayForm shows the Saturday and Sunday
 * rules, stored as type "1" records found by their English name, as two radio groups, and lists
 * holidays (type "2") and must-work days (type "3") in two grids. Adding opens TfmAddHolidayForm,
 * which inserts one record of the given type, and deleting removes the selected rows; each add or
 * delete is stored at once and followed by a reload. "确定" writes only the two weekend rules.
 */
#include "HolidayForms.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QVBoxLayout>

#include "AttCommon.h"
#include "bll/KVBLL.h"
#include "db/Schema.h"
#include "common/FormHelpers.h"
#include "common/WaitCursor.h"
#include "settings/PubData.h"
#include "settings/RunValues.h"

#include "NumberedMessage.h"
#include "common/ProgramKind.h"

// The half-day text itself is saved in Value1 and Value3, so the stored word depends on
// RunValues.English.
QStringList HalfDayItems()
{
    if (RunValues.English)
        return {QStringLiteral("AM"), QStringLiteral("PM")};
    return {QStringLiteral("上午"), QStringLiteral("下午")};
}

namespace {

QString dayWithWeek(const QString& text)
{
    // Only a trimmed yyyy-MM-dd text gets its weekday; any other text is shown unchanged.
    const QDate d = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? DateWeekText(d) : text;
}

// The "从" and "到" columns show whole dates with any weekday.
const QList<int> kDateColumns = {2, 4};

// Seven consecutive days give each weekday once, so the date columns are widened to fit the
// longest weekday text.
QStringList dateSamples()
{
    QStringList out;
    for (int day = 0; day < 7; ++day)
        out << DateWeekText(QDate(2000, 12, 25).addDays(day));
    return out;
}

} // namespace

// ---- one holiday ------------------------------------------------------------------------

TfmAddHolidayForm::TfmAddHolidayForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAddHolidayForm"));
    auto* layout = new QVBoxLayout(this);
    auto* g = new QGridLayout;
    edt2 = new QLineEdit(this);
    edt2->setObjectName(QStringLiteral("edt2"));
    edt2->setMaxLength(50);
    edt1 = att::NewDateEdit(QStringLiteral("edt1"), this);
    edt3 = att::NewDateEdit(QStringLiteral("edt3"), this);
    cbb1 = new QComboBox(this);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->addItems(HalfDayItems());
    // Start defaults to the morning half and the end (index 1 below) to the afternoon half, so a
    // new record covers whole days.
    cbb1->setCurrentIndex(0);
    cbb2 = new QComboBox(this);
    cbb2->setObjectName(QStringLiteral("cbb2"));
    cbb2->addItems(HalfDayItems());
    cbb2->setCurrentIndex(1);
    mmo1 = new QPlainTextEdit(this);
    mmo1->setObjectName(QStringLiteral("mmo1"));
    g->addWidget(att::NewLabel(QStringLiteral("名称："), this), 0, 0);
    g->addWidget(edt2, 0, 1, 1, 2);
    g->addWidget(att::NewLabel(QStringLiteral("从："), this), 1, 0);
    g->addWidget(edt1, 1, 1);
    g->addWidget(cbb1, 1, 2);
    g->addWidget(att::NewLabel(QStringLiteral("到："), this), 2, 0);
    g->addWidget(edt3, 2, 1);
    g->addWidget(cbb2, 2, 2);
    g->addWidget(att::NewLabel(QStringLiteral("备注："), this), 3, 0);
    g->addWidget(mmo1, 3, 1, 1, 2);
    layout->addLayout(g);
    layout->addLayout(att::OkCancelButtons(this, [this] { bt1Click(); }));
    // the end follows a start moved past it
    connect(edt1, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (edt3->date() < d)
            edt3->setDate(d);
    });
}

void TfmAddHolidayForm::LoadDialog(const QString& type)
{
    m_type = type;
    // Type "3" is titled as a must-work day; every other type as a holiday.
    setWindowTitle(type == QLatin1String("3") ? QStringLiteral("必须上班日") : QStringLiteral("节假日"));
    edt2->clear();
    mmo1->clear();
    // Both dates reset to today on each opening, while the half-day combos keep the last choice.
    edt1->setDate(QDate::currentDate());
    edt3->setDate(QDate::currentDate());
}

int TfmAddHolidayForm::ShowDialog(const QString& type)
{
    LoadDialog(type);
    return exec();
}

bool TfmAddHolidayForm::bt1Click()
{
    // A name of only spaces counts as empty.
    if (edt2->text().trimmed().isEmpty()) {
        ShowInputErrorNumbered(16, QStringLiteral("请输入名称"));
        edt2->setFocus();
        return false;
    }
    // A one-day record with equal start and end dates is allowed.
    if (edt3->date() < edt1->date()) {
        ShowError(EditionText("结束日期不能早于开始日期", "The end date must not be before the start date"));
        edt3->setFocus();
        return false;
    }
    t_a_HolidayRecord r;
    // The record is cleared and marked with RowState 1, the value this file uses for records not
    // yet stored, so the save inserts a new row.
    BLL->SQL.ClearHoliday(r);
    r.RowState = 1;
    r.Name = edt2->text().trimmed();
    r.Value = DateToText(edt1->date());
    r.Value2 = DateToText(edt3->date());
    r.Value1 = cbb1->currentText();
    r.Value3 = cbb2->currentText();
    r.Note = mmo1->toPlainText();
    r.Type = m_type;
    // Anything but exactly one saved row counts as failure and keeps the dialog open.
    if (BLL->SQL.SaveHoliday(r) != 1) {
        ShowError(EditionText("保存失败：%1", "Not saved: %1").arg(BLL->SQL.LastError));
        return false;
    }
    accept();
    return true;
}

// ---- calendar ----------------------------------------------------------------------------

const QString TfmSetHolidayForm::kWeekendNote = kvdb::WeekendRuleNote();

TfmSetHolidayForm::TfmSetHolidayForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSetHolidayForm"));
    setWindowTitle(QStringLiteral("节假日设置（只适用于正常班）"));
    auto* layout = new QVBoxLayout(this);
    // Each group's button ids 0, 1, 2 are the indexes used by showRule and bt1Click.
    auto weekend = [&](const char* name, const QString& day, QButtonGroup*& group) {
        auto* box = new QGroupBox(day, this);
        box->setObjectName(QLatin1String(name));
        auto* row = new QHBoxLayout(box);
        group = new QButtonGroup(box);
        const QString items[3] = {day + QStringLiteral("休息　　　　　　"), day + QStringLiteral("上午上班，下午休息"),
                                  day + QStringLiteral("上正常班　　　　")};
        for (int i = 0; i < 3; ++i) {
            auto* b = new QRadioButton(items[i], box);
            b->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(name)).arg(i));
            group->addButton(b, i);
            row->addWidget(b);
        }
        layout->addWidget(box);
    };
    weekend("grp1", QStringLiteral("周六"), grp1);
    weekend("grp2", QStringLiteral("周日"), grp2);

    const QStringList headers = {QStringLiteral("序号"), QStringLiteral("名称"), QStringLiteral("从"), QStringLiteral("-"),
                                 QStringLiteral("到"), QStringLiteral("-"), QStringLiteral("备注")};
    auto list = [&](const char* name, const QString& title, TAttGridModel*& model, const char* add, const QString& addText,
                    const char* del, const QString& delText, void (TfmSetHolidayForm::*addFn)(),
                    void (TfmSetHolidayForm::*delFn)()) {
        layout->addWidget(att::NewLabel(title, this));
        model = new TAttGridModel(headers, 0, this);
        QTableView* g = att::NewGrid(QLatin1String(name), model, this);
        WidenColumnsToTexts(g, kDateColumns, dateSamples());
        layout->addWidget(g, 1);
        auto* row = new QHBoxLayout;
        // The member-function pointers let one builder wire either pair of add and delete buttons.
        row->addWidget(att::NewButton(QLatin1String(add), addText, this, [this, addFn] { (this->*addFn)(); }));
        row->addWidget(att::NewButton(QLatin1String(del), delText, this, [this, delFn] { (this->*delFn)(); }));
        row->addStretch();
        layout->addLayout(row);
        return g;
    };
    gd1 = list("gd1", QStringLiteral("节假日一览表"), model1, "bt3", QStringLiteral("添加假日"), "bt4",
               QStringLiteral("删除假日"), &TfmSetHolidayForm::bt3Click, &TfmSetHolidayForm::bt4Click);
    gd2 = list("gd2", QStringLiteral("必须上班日一览表"), model2, "bt5", QStringLiteral("添加必须上班日"), "bt6",
               QStringLiteral("删除必须上班日"), &TfmSetHolidayForm::bt5Click, &TfmSetHolidayForm::bt6Click);
    layout->addLayout(att::OkCancelButtons(this, [this] { bt1Click(); }));
    // Both rules default to "休息" until LoadDialog shows the stored ones.
    grp1->button(0)->setChecked(true);
    grp2->button(0)->setChecked(true);
}

namespace {

// Shows the stored rule: "0", "1" and "3" are items 0, 1, 2; a value the
// group cannot show leaves no item checked, so it is kept.
void showRule(QButtonGroup* group, const QString& value)
{
    const QString v = value.trimmed();
    const int item = v == QLatin1String("0") ? 0 : v == QLatin1String("1") ? 1 : v == QLatin1String("3") ? 2 : -1;
    if (item >= 0) {
        group->button(item)->setChecked(true);
        return;
    }
    // An exclusive group will not uncheck its checked button, so exclusivity is lifted while
    // clearing and restored after.
    group->setExclusive(false);
    for (QAbstractButton* b : group->buttons())
        b->setChecked(false);
    group->setExclusive(true);
}

} // namespace

void TfmSetHolidayForm::LoadDialog()
{
    auto fill = [](const char* type, TAttGridModel* model, QTableView* grid) {
        t_a_HolidayRecordList list;
        BLL->SQL.GetHolidayList(SqlText("where f_type = ?", QString::fromLatin1(type)), SqlText("order by f_NO"), list);
        QVector<QStringList> rows;
        for (const auto& r : list.Items)
            rows.append({QString::number(r.NO), r.Name, dayWithWeek(r.Value), r.Value1, dayWithWeek(r.Value2), r.Value3, r.Note});
        model->setRows(std::move(rows));
        WidenColumnsToTexts(grid, kDateColumns, dateSamples());
        // The rows read are still shown; the error is reported after the grid is filled.
        if (list.ReadFailed)
            ShowError(EditionText("读取节假日失败：%1", "Holidays not read: %1").arg(list.ReadError));
    };
    fill("2", model1, gd1);
    fill("3", model2, gd2);
    t_a_HolidayRecordList rules;
    BLL->SQL.GetHolidayList(SqlText("where f_type = ?", QStringLiteral("1")), SqlText("order by f_NO"), rules);
    // Names match trimmed and case-insensitively; when several records match, the last one in f_NO
    // order decides the shown rule.
    for (const auto& r : rules.Items) {
        if (r.EName.trimmed().compare(QLatin1String("Saturday"), Qt::CaseInsensitive) == 0)
            showRule(grp1, r.Value);
        else if (r.EName.trimmed().compare(QLatin1String("Sunday"), Qt::CaseInsensitive) == 0)
            showRule(grp2, r.Value);
    }
}

int TfmSetHolidayForm::ShowDialog()
{
    if (!RunShowingError([this] { LoadDialog(); }))
        return Rejected;
    return exec();
}

bool TfmSetHolidayForm::bt1Click()
{
    // Indexed by the checked button id: 0 gives "0", 1 gives "1", 2 gives "3".
    static const char* const values[3] = {"0", "1", "3"};
    auto save = [&](QButtonGroup* group, const char* ename, const QString& name) {
        t_a_HolidayRecord r;
        // The record is looked up by its English name alone, not by type.
        const bool exists = BLL->SQL.GetHoliday(SqlText("where f_EName=?", QString::fromLatin1(ename)), r);
        // "Not found" with no read error means the rule is new and is created below.
        if (!exists && !BLL->SQL.LastReadError.isEmpty()) {
            ShowError(EditionText("读取节假日失败：%1", "Holidays not read: %1").arg(BLL->SQL.LastReadError));
            return false;
        }
        const int item = group->checkedId();
        // An unshowable stored value left nothing checked, so the record is not rewritten.
        if (item < 0 && exists)
            return true; // the stored rule stays
        if (exists) {
            r.RowState = 3;
        } else {
            BLL->SQL.ClearHoliday(r);
            r.RowState = 1;
            r.Name = name;
            r.EName = QString::fromLatin1(ename);
            r.Type = QStringLiteral("1");
            r.Note = kWeekendNote;
        }
        // With no stored record and nothing checked, item is -1 and "0" is saved, e.g. a new
        // Saturday rule defaults to rest.
        r.Value = QString::fromLatin1(values[std::max(0, item)]);
        if (BLL->SQL.SaveHoliday(r) == 1)
            return true;
        ShowError(EditionText("保存失败：%1", "Not saved: %1").arg(BLL->SQL.LastError));
        return false;
    };
    // Sunday is not tried when Saturday fails; when Sunday fails, Saturday is already saved.
    if (!save(grp1, "Saturday", QStringLiteral("周六")) || !save(grp2, "Sunday", QStringLiteral("周日")))
        return false;
    ShowInfoNumbered(17, QStringLiteral("设置成功！"));
    accept();
    return true;
}

TfmAddHolidayForm* TfmSetHolidayForm::addForm()
{
    // Created once as this dialog's child and reused for both list types.
    if (!m_add)
        m_add = new TfmAddHolidayForm(this);
    return m_add;
}

void TfmSetHolidayForm::bt3Click()
{
    // The lists are reloaded whether the record was added or the dialog cancelled.
    addForm()->ShowDialog(QStringLiteral("2"));
    LoadDialog();
}

void TfmSetHolidayForm::bt5Click()
{
    addForm()->ShowDialog(QStringLiteral("3"));
    LoadDialog();
}

void TfmSetHolidayForm::deleteSelected(QTableView* grid, TAttGridModel* model, const QString& question)
{
    const QList<int> rows = att::SelectedRows(grid);
    // With no selection nothing is asked or deleted, yet the lists are still reloaded below.
    if (!rows.isEmpty() && AskYesNo(question.arg(rows.size()), EditionText("删除确认", "Confirm Delete"))) {
        int failed = 0;
        // Rows are deleted one at a time, so one failure does not stop the others; failures are
        // only counted.
        for (int r : rows)
            if (BLL->SQL.DeleteHoliday(model->id(r)) != 1)
                ++failed;
        if (failed > 0)
            ShowError(EditionText("%1条记录删除失败：%2", "%1 records not deleted: %2").arg(failed).arg(BLL->SQL.LastError));
    }
    // Reloading shows what is actually stored after any deletions, failed or not.
    LoadDialog();
}

void TfmSetHolidayForm::bt4Click()
{
    deleteSelected(gd1, model1, EditionText("确定需要删除【%1】条节假日记录吗？", "Are you sure to delete [%1] holidays?"));
}

void TfmSetHolidayForm::bt6Click()
{
    deleteSelected(gd2, model2, EditionText("确定需要删除【%1】条必须上班日记录吗？", "Are you sure to delete [%1] working days?"));
}
