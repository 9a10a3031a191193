/*
 * Hosts the swipe record query page: the user sets date, time, cardholder, department and card
 * conditions, and a query turns them into a filter, fetches up to kMaxRows records newest first
 * and loads them into the table model. Open reloads the caches and refills the combos before any
 * query, since Conditions checks the chosen cardholder against the consumer cache. The advanced
 * query adds the reader chooser's IDs; print and Excel export work from the model as it stands.
 */
#include "SwipeRecordPage.h"
#include "ui_SwipeRecordPage.h"

#include <QApplication>
#include <QHeaderView>

#include "SwipeRecordModel.h"
#include "SwipeRecordOtherInqForm.h"
#include "bll/KVBLL.h"
#include "common/ComboItems.h"
#include "common/Errors.h"
#include "common/EditionTexts.h"
#include "common/ProgramKind.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/WaitCursor.h"
#include "common/Prompt.h"
#include "settings/RunValues.h"

namespace {

// Disables a button while an operation runs and enables it again in every case.
class ButtonBusy {
public:
    // The button stays disabled for the guard's lifetime and is enabled again when it leaves
    // scope, also when the handler raises.
    explicit ButtonBusy(QPushButton* b)
        : m_button(b)
    {
        m_button->setEnabled(false);
    }
    ~ButtonBusy() { m_button->setEnabled(true); }

private:
    QPushButton* m_button;
};

} // namespace

TSwipeRecordPage::TSwipeRecordPage(QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::SwipeRecordPage>())
    , m_model(new TSwipeRecordModel(this))
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("pnlCardRecords"));
    ApplyEnglishCaptions(this, {{"打印", "Print"}, {"导出Excel", "Export to Excel"}, {"高级查询", "Advanced Query"},
                                {"从：", "From:"}, {"到：", "To:"}, {"时间：", "Time:"},
                                {"第一个记录", "First Record"}, {"最后一个记录", "Last Record"},
                                {"<记录日期>", "<Record Date>"}, {"姓名", "User Name"}, {"卡号", "Card NO"},
                                {"部门", "Department"}, {"查询", "Query"}, {"清空条件", "Clear"}});
    QTableView* grid = ui->gd1Records;
    grid->setModel(m_model);
    // Fixed row heights and column widths: nothing is measured row by row.
    grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setStretchLastSection(true);
    // Eight widths for the first eight columns; the ninth, the reason, stretches to fill the rest.
    const int widths[] = {70, 100, 80, 90, 120, 190, 140, 50};
    for (int c = 0; c < 8; ++c)
        grid->setColumnWidth(c, widths[c]);

    // Nothing a button raises crosses the event loop.
    auto onClick = [this](QPushButton* b, void (TSwipeRecordPage::*handler)()) {
        // The member pointer is captured by value; the inner lambda captures by reference only for
        // the synchronous RunShowingError call.
        connect(b, &QPushButton::clicked, this, [this, handler] { RunShowingError([&] { (this->*handler)(); }); });
    };
    onClick(ui->bt1, &TSwipeRecordPage::bt1Click);
    onClick(ui->bt2, &TSwipeRecordPage::ClearConditions);
    onClick(ui->btSupperInq, &TSwipeRecordPage::btSupperInqClick);
    onClick(ui->btnPrint, &TSwipeRecordPage::actInqRecord_PrintExecute);
    onClick(ui->btnExcel, &TSwipeRecordPage::actInqRecord_ExcelExecute);
    ClearConditions();
}

TSwipeRecordPage::~TSwipeRecordPage() = default;

QTableView* TSwipeRecordPage::grid() const { return ui->gd1Records; }
QComboBox* TSwipeRecordPage::startChoice() const { return ui->cbbStart; }
QComboBox* TSwipeRecordPage::endChoice() const { return ui->cbbEnd; }
QDateEdit* TSwipeRecordPage::fromDate() const { return ui->edtDate1; }
QDateEdit* TSwipeRecordPage::toDate() const { return ui->edtDate2; }
QTimeEdit* TSwipeRecordPage::fromTime() const { return ui->edtTime1; }
QTimeEdit* TSwipeRecordPage::toTime() const { return ui->edtTime2; }
QComboBox* TSwipeRecordPage::users() const { return ui->cbbUsers; }
QComboBox* TSwipeRecordPage::groups() const { return ui->cbbGroups2; }
QLineEdit* TSwipeRecordPage::cardEdit() const { return ui->edt1; }

QPushButton* TSwipeRecordPage::button(const char* name) const
{
    return findChild<QPushButton*>(QLatin1String(name));
}

TfmSwipeRecordOtherInqForm* TSwipeRecordPage::readerChooser()
{
    // Created once and parented to the page, which deletes it.
    if (!m_chooser)
        m_chooser = new TfmSwipeRecordOtherInqForm(this);
    return m_chooser;
}

void TSwipeRecordPage::ClearConditions()
{
    const QDate today = QDate::currentDate();
    ui->cbbStart->setCurrentIndex(0);
    ui->cbbEnd->setCurrentIndex(0);
    ui->edtDate1->setDate(today);
    ui->edtDate2->setDate(today);
    ui->edtTime1->setTime(QTime(0, 0, 0));
    ui->edtTime2->setTime(QTime(23, 59, 59));
    // Index 0 is the blank "any" entry PrepareRecordQueryPage puts first; -1 when the combo has no
    // items yet.
    ui->cbbUsers->setCurrentIndex(ui->cbbUsers->count() > 0 ? 0 : -1);
    ui->cbbGroups2->setCurrentIndex(ui->cbbGroups2->count() > 0 ? 0 : -1);
    ui->edt1->clear();
}

void TSwipeRecordPage::Open()
{
    if (BLL) {
        BLL->LoadConsumerCache();
        BLL->LoadReaderCache();
        BLL->LoadGroupCache();
    }
    PrepareRecordQueryPage();
    // FunctionSwitches is zero-based, so index 9 is switch 10, "Swipe Records Page Opens Empty";
    // when it is set the list stays as it was until a query button is pressed.
    if (!RunValues.FunctionSwitches[10 - 1])
        QuerySwipeRecords(QString());
}

void TSwipeRecordPage::PrepareRecordQueryPage()
{
    ui->cbbGroups2->clear();
    // The blank first group carries 0; Conditions only reads the group when the index is above 0.
    ui->cbbGroups2->addItem(QString(), 0);
    QVector<TComboItem> users{{QString(), 0}};
    if (BLL) {
        for (const t_b_GroupRecord& g : BLL->GroupList.Items)
            ui->cbbGroups2->addItem(g.GroupName, g.GroupID);
        users.reserve(BLL->ConsumerList.Count + 1);
        for (const t_b_ConsumerRecord& c : BLL->ConsumerList.Items)
            users.append({QLatin1Char('(') + c.ConsumerNO.trimmed() + QStringLiteral(")-") + c.ConsumerName.trimmed()
                              + QLatin1Char('-') + QString::number(c.CardNO),
                          c.ConsumerID});
    }
    SetComboItems(ui->cbbUsers, std::move(users));
    ui->cbbGroups2->setCurrentIndex(0);
}

TSwipeRecordFilter TSwipeRecordPage::Conditions(const QString& readerList) const
{
    TSwipeRecordFilter f;
    // Index 1 of the start and end combos switches the date bound on; any other index leaves it
    // off.
    f.fromDateOn = ui->cbbStart->currentIndex() == 1;
    f.fromDate = ui->edtDate1->date();
    f.toDateOn = ui->cbbEnd->currentIndex() == 1;
    f.toDate = ui->edtDate2->date();
    f.fromTime = ui->edtTime1->time();
    f.toTime = ui->edtTime2->time();
    f.cardText = ui->edt1->text();
    const int consumer = ui->cbbUsers->currentData().toInt();
    t_b_ConsumerRecord c;
    // The chosen ID counts only when the consumer cache still holds that cardholder, so a stale
    // combo entry adds no condition.
    if (consumer >= 1 && BLL && BLL->GetConsumer(consumer, c) && c.ConsumerID > 0)
        f.consumerID = consumer;
    if (ui->cbbGroups2->currentIndex() > 0)
        f.groupID = ui->cbbGroups2->currentData().toInt();
    f.readerIDs = ParseReaderIDList(readerList);
    return f;
}

void TSwipeRecordPage::QuerySwipeRecords(const QString& readerList)
{
    WaitCursor wait;
    if (!BLL) {
        m_model->clear();
        return;
    }
    t_d_SwipeRecordRecordList list;
    // The where text's dialect follows the open database; records come newest first by f_RecID, at
    // most kMaxRows.
    BLL->SQL.GetSwipeRecordList(SwipeRecordWhere(Conditions(readerList), BLL->SQL.IsSqlite()),
                                SqlText("order by f_RecID desc"), list, kMaxRows);
    // Rows are set even when the read failed, so the grid shows whatever the list holds before the
    // error is shown.
    m_model->setRows(BuildSwipeRecordRows(list, *BLL));
    if (list.ReadFailed)
        ShowError(EditionText("查询原始记录失败：%1", "Query failed: %1").arg(list.ReadError));
}

void TSwipeRecordPage::bt1Click()
{
    ButtonBusy busy(ui->bt1);
    QuerySwipeRecords(QString());
}

void TSwipeRecordPage::btSupperInqClick()
{
    ButtonBusy busy(ui->btSupperInq);
    // An empty result, from 退出 or from no ticks, queries every reader.
    const QString readers = readerChooser()->ShowDialog();
    QuerySwipeRecords(readers);
}

void TSwipeRecordPage::actInqRecord_PrintExecute()
{
    PrintList(*m_model, EditionText(kSheetName, kSheetNameEnglish), this);
}

void TSwipeRecordPage::actInqRecord_ExcelExecute()
{
    ExportListToExcel(*m_model, EditionText(kSheetName, kSheetNameEnglish), this);
}
