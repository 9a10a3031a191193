// The raw swipe record page on the real main window and a seeded database.
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimeEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ApplicationCore.h"
#include "app/Features.h"
#include "bll/KVBLL.h"
#include "support/Seeding.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/Secrets.h"
#include "controller/ControllerProtocol.h"
#include "db/NewDatabase.h"
#include "main/MainForm.h"
#include "records/SwipeRecordFilter.h"
#include "records/SwipeRecordModel.h"
#include "records/SwipeRecordOtherInqForm.h"
#include "records/SwipeRecordPage.h"
#include "settings/RunValues.h"
#include "support/ProgramStart.h"
#include "support/QueuedKeys.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

namespace {

// Encodes a raw controller record with fixed fields; only the reason varies. The page derives a
// row's 描述 from the reason stored in f_RecordAll.
QString Raw(quint8 reason)
{
    kvproto::RawRecord r;
    r.index = 1;
    r.reason = reason;
    r.door = 1;
    r.reader = 1;
    r.flags = 1;
    r.number = 100;
    r.time = QDateTime(QDate(2016, 12, 23), QTime(8, 0, 0));
    return kvproto::EncodeRawRecord(r);
}

class SwipePageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // RunValues is reset before the core starts. The function switches are cleared after the
        // start, so every test begins with all switches off. A test that needs one sets it before
        // open().
        RunValues = TRunValues();
        ASSERT_TRUE(StartProgramCore(dir, core));
        RunValues.FunctionSwitches.fill(false);
        main = std::make_unique<TMainForm>([] { return nullptr; });
        InstallFeatures(main.get());
        // The record page is created by InstallFeatures as a child of the main window; every test
        // goes through this pointer.
        page = main->findChild<TSwipeRecordPage*>();
        ASSERT_TRUE(page);
    }
    void TearDown() override
    {
        // The main window is destroyed while the core is still running, and only then is the core
        // shut down.
        main.reset();
        core.DoneApplicationCore(false);
    }

    int addGroup(const QString& name) { return SeedGroup(*BLL, name); }
    int addConsumer(const QString& no, const QString& name, qint64 card, int group)
    {
        return SeedConsumer(*BLL, no, name, card, group);
    }
    int addController(int sn, int zone)
    {
        t_b_ControllerRecord c;
        BLL->SQL.ClearController(c);
        c.RowState = 1;
        // The controller number is the serial modulo 1000, so 223000001 becomes 1. The new row's
        // ID comes from LastInsertID.
        c.ControllerNO = sn % 1000;
        c.ControllerSN = sn;
        c.ZoneID = zone;
        EXPECT_EQ(BLL->SQL.SaveController(c), 1);
        return BLL->SQL.LastInsertID;
    }
    int addReader(int controller, int no, const QString& name)
    {
        t_b_ReaderRecord r;
        BLL->SQL.ClearReader(r);
        r.RowState = 1;
        r.ControllerID = controller;
        r.ReaderNO = no;
        r.ReaderName = name;
        EXPECT_EQ(BLL->SQL.SaveReader(r), 1);
        return BLL->SQL.LastInsertID;
    }
    int addZone(const QString& name)
    {
        t_b_Controller_ZoneRecord z;
        BLL->SQL.ClearControllerZone(z);
        z.RowState = 1;
        z.ZoneName = name;
        EXPECT_EQ(BLL->SQL.SaveControllerZone(z), 1);
        return BLL->SQL.LastInsertID;
    }
    struct Swipe {
        QString time;
        qint64 card;
        int consumer;
        int reader;
        int character;
        QString raw;
    };
    // Inserts all rows in one transaction with one prepared statement. Bind order follows the
    // column list, so character is bound before reader even though Swipe declares reader first.
    // Any failed insert aborts the test before the commit.
    void addSwipes(const QList<Swipe>& swipes)
    {
        QSqlDatabase db = BLL->SQL.Database();
        ASSERT_TRUE(db.transaction());
        QSqlQuery q(db);
        ASSERT_TRUE(q.prepare(QStringLiteral("insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_Character, "
                                             "f_ReaderID, f_RecordAll) values (?, ?, ?, ?, ?, ?)")));
        for (const Swipe& s : swipes) {
            q.addBindValue(s.time);
            q.addBindValue(s.card);
            q.addBindValue(s.consumer);
            q.addBindValue(s.character);
            q.addBindValue(s.reader);
            q.addBindValue(s.raw);
            ASSERT_TRUE(q.exec());
        }
        ASSERT_TRUE(db.commit());
    }

    // Six swipes around 2016-12-23 (IDs 1..6 in time order).
    void seed()
    {
        groupA = addGroup(QStringLiteral("部门A"));
        // The backslash name makes this group a sub-department of 部门A. The department filter must
        // treat it as separate.
        groupSub = addGroup(QStringLiteral("部门A\\研发"));
        c1 = addConsumer(QStringLiteral("001"), QStringLiteral("张三"), 100, groupA);
        c2 = addConsumer(QStringLiteral("002"), QStringLiteral("李四"), 200, groupSub);
        // Consumer 003 has group 0, meaning no department. Below, controller 2 has zone 0, so
        // reader 后门进 is in no zone.
        c3 = addConsumer(QStringLiteral("003"), QStringLiteral("王五"), 300, 0);
        zone = addZone(QStringLiteral("一号楼"));
        const int ctl1 = addController(223000001, zone);
        const int ctl2 = addController(223000002, 0);
        r1 = addReader(ctl1, 1, QStringLiteral("大门进"));
        r2 = addReader(ctl2, 1, QStringLiteral("后门进"));
        // Swipe 6 has consumer 0 and reader 77, neither of which exists, and a raw text that is
        // not an encoded record. It exercises the empty-cell and unknown-reason paths.
        addSwipes({
            {QStringLiteral("2016-12-22 23:59:59"), 100, c1, r1, 1, Raw(1)},
            {QStringLiteral("2016-12-23 00:00:00"), 200, c2, r2, 1, Raw(1)},
            {QStringLiteral("2016-12-23 08:00:00"), 100, c1, r1, 1, Raw(130)},
            {QStringLiteral("2016-12-23 23:59:59"), 300, c3, r2, 0, Raw(6)},
            {QStringLiteral("2016-12-24 00:00:00"), 200, c2, r1, 1, Raw(1)},
            {QStringLiteral("2016-12-24 12:30:00"), 999, 0, 77, 0, QStringLiteral("not a record")},
        });
    }

    // Opening the page happens only through the left button, as a user would do it; the page loads
    // its list on that click.
    void open() { main->leftButton(QStringLiteral("actCardRecords"))->click(); }
    // RecID is the database ID, so the list order can be compared with the seeded order. IDs 1 to
    // 6 are in time order.
    QList<int> shownIDs() const
    {
        QList<int> ids;
        for (int r = 0; r < page->model()->rowCount(); ++r)
            ids << page->model()->row(r).RecID;
        return ids;
    }
    QStringList rowTexts(int row) const
    {
        QStringList out;
        for (int c = 0; c < page->model()->columnCount(); ++c)
            out << page->model()->index(row, c).data().toString();
        return out;
    }
    void selectData(QComboBox* combo, int value)
    {
        // Fails the test instead of silently selecting nothing when the ID is not among the combo
        // entries.
        const int i = combo->findData(value);
        ASSERT_GE(i, 0);
        combo->setCurrentIndex(i);
    }

    TempProgramDir dir;
    RecordingPrompt prompt;
    ApplicationCore core;
    std::unique_ptr<TMainForm> main;
    TSwipeRecordPage* page = nullptr;
    int groupA = 0, groupSub = 0, c1 = 0, c2 = 0, c3 = 0, zone = 0, r1 = 0, r2 = 0;
};

TEST_F(SwipePageTest, StartsWithTodayAndTheWholeDay)
{
    EXPECT_EQ(page->fromDate()->date(), QDate::currentDate());
    EXPECT_EQ(page->toDate()->date(), QDate::currentDate());
    EXPECT_EQ(page->fromTime()->time(), QTime(0, 0, 0));
    EXPECT_EQ(page->toTime()->time(), QTime(23, 59, 59));
    EXPECT_EQ(page->startChoice()->currentText(), QStringLiteral("第一个记录"));
    EXPECT_EQ(page->endChoice()->currentText(), QStringLiteral("最后一个记录"));
    // Entry 1 of each choice means use the date field; entry 0 ignores it.
    EXPECT_EQ(page->endChoice()->itemText(1), QStringLiteral("<记录日期>"));
    // Ten characters is enough for the largest 32-bit card number, 4294967295.
    EXPECT_EQ(page->cardEdit()->maxLength(), 10);
}

TEST_F(SwipePageTest, OpeningListsNewestFirstWithTheNineColumns)
{
    seed();
    open();
    EXPECT_EQ(main->clientArea()->currentIndex(), static_cast<int>(ClientPage::BaseOp));
    EXPECT_EQ(main->clientPages(ClientPage::BaseOp)->currentWidget(), page);
    EXPECT_TRUE(main->leftButton(QStringLiteral("actCardRecords"))->isChecked());
    EXPECT_FALSE(main->leftButton(QStringLiteral("actConsole"))->isChecked());

    // Newest first: swipe 6 at 2016-12-24 12:30:00 is row 0.
    ASSERT_EQ(shownIDs(), QList<int>({6, 5, 4, 3, 2, 1}));
    QStringList headings;
    for (int c = 0; c < page->model()->columnCount(); ++c)
        headings << page->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headings, QStringList({"序号", "卡号", "工号", "姓名", "部门", "时间", "地点", "通过", "描述"}));
    // Reason 130 is code 2 of an exit reader.
    EXPECT_EQ(rowTexts(3), QStringList({"3", "100", "001", "张三", "部门A", "2016-12-23 08:00:00 星期五", "大门进", "是",
                                        "刷卡关"}));
    // Not cached: empty cells; a raw text that is not a record gives reason 0's text.
    const QStringList unknown = rowTexts(0);
    EXPECT_EQ(unknown.mid(0, 5), QStringList({"6", "999", "", "", ""}));
    EXPECT_EQ(unknown[6], QString());
    EXPECT_EQ(unknown[7], QStringLiteral("否"));
    EXPECT_EQ(unknown[8], TKVBLL::GetRecordReasonText(QStringLiteral("0")));

    // The filter combos: an empty first entry, then the caches.
    EXPECT_EQ(page->users()->count(), 4);
    EXPECT_EQ(page->users()->itemText(0), QString());
    EXPECT_EQ(page->users()->itemText(1), QStringLiteral("(001)-张三-100"));
    EXPECT_EQ(page->users()->itemData(1).toInt(), c1);
    // The department combo lists every cached group after an empty entry whose data is 0.
    ASSERT_EQ(page->groups()->count(), BLL->GroupList.Count + 1);
    EXPECT_EQ(page->groups()->itemData(0).toInt(), 0);
    EXPECT_EQ(page->groups()->itemText(page->groups()->findData(groupA)), QStringLiteral("部门A"));
}

TEST_F(SwipePageTest, SwitchTenOpensEmptyUntilQuery)
{
    seed();
    // Switch numbers are one-based, so switch 10 is element 9. With it on, opening the page loads
    // nothing until 查询 (bt1) is clicked.
    RunValues.FunctionSwitches[10 - 1] = true;
    open();
    EXPECT_EQ(page->model()->rowCount(), 0);
    page->button("bt1")->click();
    EXPECT_EQ(page->model()->rowCount(), 6);
}

TEST_F(SwipePageTest, Conditions)
{
    seed();
    open();
    struct Case {
        const char* name;
        std::function<void()> set;
        QList<int> ids;
    };
    const QDate day(2016, 12, 23);
    // Worked example for the time cases: the time of day is tested on its own against every date.
    // From 08:00:00 keeps 23:59:59 (IDs 1 and 4), 08:00:00 (ID 3) and 12:30:00 (ID 6), giving 6,
    // 4, 3, 1.
    const Case cases[] = {
        {"none", [] {}, {6, 5, 4, 3, 2, 1}},
        {"from day", [&] { page->startChoice()->setCurrentIndex(1); page->fromDate()->setDate(day); }, {6, 5, 4, 3, 2}},
        {"to day includes 23:59:59, not the next day",
         [&] { page->endChoice()->setCurrentIndex(1); page->toDate()->setDate(day); }, {4, 3, 2, 1}},
        {"one day",
         [&] {
             page->startChoice()->setCurrentIndex(1);
             page->fromDate()->setDate(day);
             page->endChoice()->setCurrentIndex(1);
             page->toDate()->setDate(day);
         },
         {4, 3, 2}},
        {"dates ignored while the choices say first and last", [&] { page->fromDate()->setDate(day.addDays(5)); }, {6, 5, 4, 3, 2, 1}},
        {"from 08:00:00 only", [&] { page->fromTime()->setTime(QTime(8, 0, 0)); }, {6, 4, 3, 1}},
        {"to 08:00:00 only", [&] { page->toTime()->setTime(QTime(8, 0, 0)); }, {5, 3, 2}},
        {"08:00:01 to 23:59:58", [&] { page->fromTime()->setTime(QTime(8, 0, 1)); page->toTime()->setTime(QTime(23, 59, 58)); }, {6}},
        {"card", [&] { page->cardEdit()->setText(QStringLiteral("100")); }, {3, 1}},
        {"card 12a adds nothing", [&] { page->cardEdit()->setText(QStringLiteral("12a")); }, {6, 5, 4, 3, 2, 1}},
        {"card 0 adds nothing", [&] { page->cardEdit()->setText(QStringLiteral("0")); }, {6, 5, 4, 3, 2, 1}},
        {"cardholder", [&] { selectData(page->users(), c2); }, {5, 2}},
        {"department without its sub-departments", [&] { selectData(page->groups(), groupA); }, {3, 1}},
        {"sub-department", [&] { selectData(page->groups(), groupSub); }, {5, 2}},
        {"card and department", [&] { page->cardEdit()->setText(QStringLiteral("200")); selectData(page->groups(), groupA); }, {}},
    };
    // Every case starts from cleared conditions, so conditions set by earlier cases do not pile
    // up.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page->button("bt2")->click(); // 清空条件
        c.set();
        page->button("bt1")->click();
        EXPECT_EQ(shownIDs(), c.ids);
        // The query button must be enabled again after each query.
        EXPECT_TRUE(page->button("bt1")->isEnabled());
    }
}

// Dates and times typed on the keyboard (Ctrl+A, Shift before each ":") are
// the ones the query takes.
TEST_F(SwipePageTest, TypedDatesAndTimesAreTheQuery)
{
    seed();
    open();
    page->startChoice()->setCurrentIndex(1);
    page->endChoice()->setCurrentIndex(1);
    // Date fields are typed with and without separators. Each field is focused first so the queued
    // keys reach it.
    const struct {
        QAbstractSpinBox* field;
        const char* keys;
    } typing[] = {{page->fromDate(), "2016-12-23"}, {page->toDate(), "20161224"},
                  {page->fromTime(), "8:00"}, {page->toTime(), "23:59:58"}};
    for (const auto& t : typing) {
        ASSERT_TRUE(FocusForKeys(t.field));
        ASSERT_TRUE(TypeOverQueued(t.field, QLatin1String(t.keys)));
    }
    EXPECT_EQ(page->fromTime()->time(), QTime(8, 0, 0));
    page->button("bt1")->click();
    // not 12-22, not before 08:00:00, not 23:59:59 or midnight
    EXPECT_EQ(shownIDs(), (QList<int>{6, 3}));

    // the end typed again, each over the last; "24" is no hour: the hour is
    // kept, the minutes after ":" are taken
    const struct {
        const char* keys;
        QTime end;
        QList<int> ids;
    } ends[] = {{"24:00", QTime(23, 0, 58), {6, 3}}, {"12:30", QTime(12, 30, 58), {6, 3}}, {"12:29:59", QTime(12, 29, 59), {3}}};
    for (const auto& e : ends) {
        SCOPED_TRACE(e.keys);
        ASSERT_TRUE(FocusForKeys(page->toTime()));
        ASSERT_TRUE(TypeOverQueued(page->toTime(), QLatin1String(e.keys)));
        EXPECT_EQ(page->toTime()->time(), e.end);
        page->button("bt1")->click();
        EXPECT_EQ(shownIDs(), e.ids);
    }
}

TEST_F(SwipePageTest, ClearResetsEveryCondition)
{
    seed();
    open();
    page->startChoice()->setCurrentIndex(1);
    page->endChoice()->setCurrentIndex(1);
    page->fromDate()->setDate(QDate(2016, 1, 1));
    page->toDate()->setDate(QDate(2016, 1, 2));
    page->fromTime()->setTime(QTime(1, 2, 3));
    page->toTime()->setTime(QTime(4, 5, 6));
    page->cardEdit()->setText(QStringLiteral("100"));
    page->users()->setCurrentIndex(2);
    page->groups()->setCurrentIndex(1);
    page->button("bt2")->click();
    EXPECT_EQ(page->startChoice()->currentIndex(), 0);
    EXPECT_EQ(page->endChoice()->currentIndex(), 0);
    EXPECT_EQ(page->fromDate()->date(), QDate::currentDate());
    EXPECT_EQ(page->toDate()->date(), QDate::currentDate());
    EXPECT_EQ(page->fromTime()->time(), QTime(0, 0, 0));
    EXPECT_EQ(page->toTime()->time(), QTime(23, 59, 59));
    EXPECT_EQ(page->cardEdit()->text(), QString());
    EXPECT_EQ(page->users()->currentIndex(), 0);
    EXPECT_EQ(page->groups()->currentIndex(), 0);
    // After clearing, the page's conditions give an empty where clause, so a query would list
    // everything.
    EXPECT_TRUE(SwipeRecordWhere(page->Conditions(QString()), true).isEmpty());
}

// Runs the reader chooser's answer once it is shown.
void WhenChooserShows(std::function<void(TfmSwipeRecordOtherInqForm*)> act)
{
    // A zero-delay timer runs from the modal dialog's event loop once exec has started, so
    // activeModalWidget is then the chooser. It must be queued before the click that opens the
    // dialog, because that click blocks.
    QTimer::singleShot(0, [act] {
        auto* dlg = qobject_cast<TfmSwipeRecordOtherInqForm*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dlg);
        act(dlg);
    });
}

TEST_F(SwipePageTest, ReaderChooser)
{
    seed();
    open();
    // Ticked readers of the zone.
    WhenChooserShows([&](TfmSwipeRecordOtherInqForm* dlg) {
        EXPECT_EQ(dlg->windowTitle(), QStringLiteral("权限管理"));
        EXPECT_EQ(dlg->areas()->itemText(0), QStringLiteral("(所有区域)"));
        EXPECT_EQ(dlg->readers()->rowCount(), 2);
        dlg->areas()->setCurrentIndex(dlg->areas()->findData(zone));
        ASSERT_EQ(dlg->readers()->rowCount(), 1);
        EXPECT_EQ(dlg->readers()->item(0, 1)->text(), QStringLiteral("大门进"));
        EXPECT_EQ(dlg->readers()->item(0, 2)->text(), QString::number(r1));
        dlg->button("bt9")->click();
        dlg->button("bt1")->click();
    });
    page->button("btSupperInq")->click();
    EXPECT_EQ(shownIDs(), QList<int>({5, 3, 1}));
    EXPECT_TRUE(page->button("btSupperInq")->isEnabled());

    // Everything ticked, then unticked: an empty list, which is no reader condition.
    WhenChooserShows([&](TfmSwipeRecordOtherInqForm* dlg) {
        dlg->button("bt9")->click();
        dlg->button("bt12")->click();
        dlg->button("bt1")->click();
    });
    page->button("btSupperInq")->click();
    EXPECT_EQ(shownIDs().size(), 6);

    // 退出 after ticking: no reader condition either.
    page->cardEdit()->setText(QStringLiteral("200"));
    // The chooser starts again on all zones. Quitting with bt2 drops the ticks, so only the card
    // condition 200 applies, giving IDs 5 and 2.
    WhenChooserShows([&](TfmSwipeRecordOtherInqForm* dlg) {
        EXPECT_EQ(dlg->areas()->currentIndex(), 0);
        dlg->button("bt9")->click();
        dlg->button("bt2")->click();
    });
    page->button("btSupperInq")->click();
    EXPECT_EQ(shownIDs(), QList<int>({5, 2}));
}

TEST_F(SwipePageTest, ReaderListReachesTheStatementOnlyAsIntegers)
{
    // Only comma-separated entries that are whole integers are kept: blanks, "x" and "1) or 1=1"
    // are dropped, so the in-list text is built from numbers alone.
    EXPECT_EQ(ParseReaderIDList(QStringLiteral("3,5, 9,,x,1) or 1=1")), QList<int>({3, 5, 9}));
    TSwipeRecordFilter f;
    f.readerIDs = ParseReaderIDList(QStringLiteral("3,5"));
    f.cardText = QStringLiteral("4294967295");
    // The card number is bound as a 64-bit value rather than written into the text, since
    // 4294967295 does not fit a signed 32-bit int.
    const SqlText where = SwipeRecordWhere(f, true);
    EXPECT_EQ(where.text(), QStringLiteral("Where f_CardNO = ? and f_ReaderID in (3,5)"));
    EXPECT_EQ(where.values(), QVariantList({QVariant(qlonglong(4294967295LL))}));
    // SQL Server compares the time of day as the number hhmmss.
    f = TSwipeRecordFilter();
    f.fromTime = QTime(8, 0, 0);
    // The second argument false selects the SQL Server form. 08:00:00 becomes 8*10000 + 0*100 + 0
    // = 80000, bound as a value.
    const SqlText server = SwipeRecordWhere(f, false);
    EXPECT_TRUE(server.text().contains(QStringLiteral("datepart(hour, f_ReadDate) * 10000")));
    EXPECT_EQ(server.values(), QVariantList({QVariant(80000)}));
}

TEST_F(SwipePageTest, MoreThanTwentyThousandShowTheNewest)
{
    QList<Swipe> swipes;
    // 20005 swipes one second apart with IDs 1 to 20005. Only the newest 20000 are shown, so row 0
    // is ID 20005 and row 19999 is ID 20005 - 19999 = 6.
    for (int i = 0; i < 20005; ++i)
        swipes.append({QDateTime(QDate(2020, 1, 1), QTime(0, 0, 0)).addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                       100 + i, 0, 0, 1, QString()});
    addSwipes(swipes);
    open();
    ASSERT_EQ(page->model()->rowCount(), 20000);
    EXPECT_EQ(page->model()->row(0).RecID, 20005);
    EXPECT_EQ(page->model()->row(19999).RecID, 6);
}

TEST_F(SwipePageTest, QueryThatFailsIsShown)
{
    seed();
    open();
    ASSERT_EQ(page->model()->rowCount(), 6);
    QSqlQuery q(BLL->SQL.Database());
    // Renaming the table makes the next query fail. The list must then be emptied and exactly one
    // prompt shown.
    ASSERT_TRUE(q.exec(QStringLiteral("alter table t_d_SwipeRecord rename to t_d_SwipeRecordGone")));
    page->button("bt1")->click();
    EXPECT_EQ(page->model()->rowCount(), 0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith(QStringLiteral("查询原始记录失败")));
}

TEST_F(SwipePageTest, PrintAndExport)
{
    seed();
    open();
    QTemporaryDir out;
    // 导出Excel: the grid as sheet "原始刷卡记录".
    prompt.fileNames << out.filePath(QStringLiteral("records"));
    page->button("btnExcel")->click();
    const QList<QStringList> rows = ReadXlsFirstSheet(out.filePath(QStringLiteral("records.xls")));
    // Header row plus six data rows. rows[4] is the fourth data row, ID 3, since rows are newest
    // first (6, 5, 4, 3).
    ASSERT_EQ(rows.size(), 7);
    EXPECT_EQ(rows[0][0], QStringLiteral("序号"));
    EXPECT_EQ(rows[4], QStringList({"3", "100", "001", "张三", "部门A", "2016-12-23 08:00:00 星期五", "大门进", "是", "刷卡关"}));
    QProcess xlrd;
    // Reads the first sheet's name with the python xlrd module, which the Qt-side reader does not
    // return.
    xlrd.start(QStringLiteral("/usr/bin/python3"),
               {QStringLiteral("-c"), QStringLiteral("import sys,xlrd; sys.stdout.write(xlrd.open_workbook(sys.argv[1]).sheet_names()[0])"),
                out.filePath(QStringLiteral("records.xls"))});
    ASSERT_TRUE(xlrd.waitForFinished(60000));
    EXPECT_EQ(QString::fromUtf8(xlrd.readAllStandardOutput()), QStringLiteral("原始刷卡记录"));

    // 打印: the printer set-up, then the rows.
    const QString pdf = out.filePath(QStringLiteral("records.pdf"));
    // Sends the page's printout to a PDF instead of a printer. The hook is cleared right after the
    // click so it cannot affect later tests.
    SetPrinterSetup([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    page->button("btnPrint")->click();
    SetPrinterSetup({});
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput());
    EXPECT_TRUE(printed.contains(QStringLiteral("共6条记录")));
    EXPECT_TRUE(printed.contains(QStringLiteral("刷卡关")));
    EXPECT_TRUE(printed.contains(QStringLiteral("张三")));
}

} // namespace
