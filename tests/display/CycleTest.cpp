/*
 * Tests the display main frame's refresh cycle against a seeded database. It covers the person
 * panel for the newest swipe, the day's presence and in/out counts, title and department rows
 * paged five at a time, and how database failures are prompted. The DisplayTest fixture supplies
 * open(), the add and swipe helpers, label lookup, a recording prompt service and a settable now.
 * Tests call RefreshPass and PageWaitDone directly instead of waiting on the refresh and page
 * timers, which keeps each step of a pass under the test's control.
 */
#include "DisplayFixture.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QTimer>

namespace {

using Set = TMainFrm::CountSet;

} // namespace

// Three cardholders and one from yesterday at an in, an out and a side reader.
class DisplayCycleTest : public DisplayTest {
protected:
    // Today's in reader gets swipes from a, b and c, plus b's refused swipe; b then swipes out and
    // c swipes at the side reader. That gives 3 counted entries and 1 exit. d's entry is dated
    // yesterday, so only ShowBeforeNDay counts it.
    void SetUp() override
    {
        DisplayTest::SetUp();
        const int rd = addGroup("研发部");
        const int xz = addGroup("行政部");
        in = addReader("大门进门");
        out = addReader("大门出门");
        side = addReader("侧门");
        a = addConsumer("张三", 1001, rd, "工程师");
        b = addConsumer("李四", 1002, xz, "经理");
        c = addConsumer("王五", 1003, rd, "工程师");
        d = addConsumer("赵六", 1004, xz, "司机");
        const QDate today = now.date();
        swipe(d, 1004, in, QDateTime(today.addDays(-1), QTime(17, 0)));
        swipe(a, 1001, in, QDateTime(today, QTime(8, 0)));
        swipe(b, 1002, in, QDateTime(today, QTime(8, 10)));
        swipe(b, 1002, in, QDateTime(today, QTime(8, 12)), 144); // refused: counts nowhere
        swipe(c, 1003, in, QDateTime(today, QTime(8, 20)));
        swipe(b, 1002, out, QDateTime(today, QTime(8, 30)));
        swipe(c, 1003, side, QDateTime(today, QTime(8, 40)));
    }
    // Reader IDs and consumer IDs that SetUp fills for the tests.
    int in = 0, out = 0, side = 0;
    int a = 0, b = 0, c = 0, d = 0;
};

TEST_F(DisplayCycleTest, StartSetsReaderDirectionsAndZeroesTheCounts)
{
    open();
    EXPECT_TRUE(prompt.shown.isEmpty());
    // open() alone shows zeros; only a refresh pass fills the counts.
    EXPECT_EQ(text("lblPresenceNum"), "0 人");
    EXPECT_EQ(text("lblCurrentInNum"), "0人次");
    EXPECT_EQ(text("lblCurrentOutNum"), "0人次");
    // Opening stores a direction for each reader, read back here in reader ID order.
    ASSERT_TRUE(sql->OpenAuxQuery(SqlText("select f_ReaderName, f_InOut from t_b_Reader order by f_ReaderID")));
    QStringList directions;
    for (sql->Query2.first(); !sql->Query2.eof(); sql->Query2.next())
        directions << sql->Query2.text("f_InOut");
    EXPECT_EQ(directions, QStringList({"进门", "出门", "侧门"}));
    // The refresh runs every 3 s and is already active after open().
    EXPECT_EQ(frm->refreshTimer()->interval(), 3000);
    EXPECT_TRUE(frm->refreshTimer()->isActive());
}

TEST_F(DisplayCycleTest, PassShowsTheLatestPersonAndTheDaysCounts)
{
    // Photo folder and file in other letter cases still match.
    QDir(dir.path()).mkpath("photo");
    QImage photo(40, 50, QImage::Format_RGB32);
    photo.fill(Qt::green);
    ASSERT_TRUE(photo.save(dir.file("photo/1003.jpg"), "JPG"));
    TMainFrm& f = open();
    f.refreshButton()->click();
    EXPECT_TRUE(prompt.shown.isEmpty());

    // Panel labels carry two trailing spaces. c's side swipe at 8:40 is today's newest, so the
    // panel shows c.
    EXPECT_EQ(text("lblPersonName"), "王五  ");
    EXPECT_EQ(text("lblCompany"), "星河公司  ");
    EXPECT_EQ(text("lblCompany2"), "");
    EXPECT_EQ(text("lblSex"), "男  ");
    EXPECT_EQ(text("lblBranch"), "研发部  ");
    EXPECT_EQ(text("lblSubBranch"), "研发部  ");
    EXPECT_EQ(text("lblPersonInOut"), "侧门  ");
    EXPECT_EQ(text("lblPersonStatus"), "正常");
    // The photo is shown at its own 40 by 50 size.
    EXPECT_EQ(label("Image2")->pixmap().size(), QSize(40, 50));

    EXPECT_EQ(text("lblPresenceNum"), "1 人");
    EXPECT_EQ(text("lblCurrentInNum"), "3人次");
    EXPECT_EQ(text("lblCurrentOutNum"), "1人次");
    // With a count below a thousand, the in label sits at x 1168; the later test shows 1166 once
    // the count has four digits.
    EXPECT_EQ(label("lblCurrentInNum")->x(), 1168);
    // One present person: one row in each set, the others hidden; no paging wait.
    EXPECT_TRUE(label("lblZhiWu1")->isVisible());
    EXPECT_EQ(text("lblZhiWu1"), "工程师");
    EXPECT_EQ(text("lblZhiWuNum1"), "1");
    EXPECT_EQ(text("lblBranch1"), "研发部");
    EXPECT_EQ(text("lblBranchNum1"), "1");
    for (const char* hidden : {"lblZhiWu2", "lblZhiWuNum5", "lblBranch2", "lblBranchNum5", "lblZhiWuName1", "lblBranchName1"})
        EXPECT_FALSE(label(hidden)->isVisible()) << hidden;
    // A single page of rows needs no page timer, so the refresh timer keeps running.
    EXPECT_FALSE(f.pageTimer()->isActive());
    EXPECT_FALSE(f.paging(Set::Title));
    EXPECT_FALSE(f.paging(Set::Department));
    EXPECT_TRUE(f.refreshTimer()->isActive());

    // A newer swipe of someone without a photo empties the photo box.
    swipe(b, 1002, in, QDateTime(now.date(), QTime(9, 0)));
    f.RefreshPass();
    EXPECT_EQ(text("lblPersonName"), "李四  ");
    EXPECT_EQ(text("lblPersonInOut"), "进门  ");
    // A null pixmap shows that the previous person's photo is cleared, not left in place.
    EXPECT_TRUE(label("Image2")->pixmap().isNull());
    EXPECT_EQ(text("lblPresenceNum"), "2 人");
    EXPECT_EQ(text("lblCurrentInNum"), "4人次");
}

TEST_F(DisplayCycleTest, PersonsWithoutATitleAreCountedUnderANameOfTheirOwn)
{
    // One person has an empty title and the other a blank one.
    const int e = addConsumer("钱七", 1005, addGroup("后勤部"), QString());
    const int g = addConsumer("孙八", 1006, addGroup("保卫部"), QStringLiteral("  "));
    swipe(e, 1005, in, QDateTime(now.date(), QTime(9, 0)));
    swipe(g, 1006, in, QDateTime(now.date(), QTime(9, 1)));
    TMainFrm& f = open();
    f.refreshButton()->click();
    // The shown title rows as "name=count".
    QStringList rows;
    // Collects each visible title row among the five as name=count.
    for (int r = 1; r <= 5; ++r) {
        const QByteArray name = "lblZhiWu" + QByteArray::number(r);
        if (label(name.constData())->isVisible())
            rows << text(name.constData()) + "=" + text(("lblZhiWuNum" + QByteArray::number(r)).constData());
    }
    EXPECT_TRUE(rows.contains("工程师=1")) << rows.join(", ").toStdString();
    // Empty and blank titles may come as one row or two; either way under a name, never under an empty one.
    int untitled = 0;
    for (const QString& row : rows) {
        EXPECT_FALSE(row.startsWith("=")) << "a count under an empty title";
        if (row.startsWith(QStringLiteral("未设职务=")))
            untitled += row.section('=', 1).toInt();
    }
    // Both persons must be counted under the untitled name, a total of 2, whether they come as one
    // row or two.
    EXPECT_EQ(untitled, 2);
}

TEST_F(DisplayCycleTest, CountsFromEarlierDaysAndTheNewDay)
{
    // ShowBeforeNDay=1 moves the count bound back one day, while the panel stays bound to today.
    writeSettings("ShowBeforeNDay=1\n");
    TMainFrm& f = open();
    f.RefreshPass();
    EXPECT_EQ(f.countBound(), now.date().addDays(-1));
    EXPECT_EQ(f.todayBound(), now.date());
    EXPECT_EQ(text("lblPresenceNum"), "2 人"); // yesterday's entry counts
    // Today's 3 entries plus d's entry from yesterday make 4.
    EXPECT_EQ(text("lblCurrentInNum"), "4人次");
    EXPECT_EQ(text("lblPersonName"), "王五  "); // the panel only shows today's swipes

    // Past midnight the bounds follow the date.
    writeSettings("");
    TMainFrm& g = open();
    g.RefreshPass();
    EXPECT_EQ(text("lblCurrentInNum"), "3人次");
    // Moving now one day ahead makes the next pass recompute both bounds from the new date, so
    // every count drops to zero and every row hides.
    now = now.addDays(1);
    g.RefreshPass();
    EXPECT_EQ(g.countBound(), now.date());
    EXPECT_EQ(text("lblPresenceNum"), "0 人");
    EXPECT_EQ(text("lblCurrentInNum"), "0人次");
    EXPECT_EQ(text("lblCurrentOutNum"), "0人次");
    EXPECT_FALSE(label("lblZhiWu1")->isVisible());
    EXPECT_FALSE(label("lblBranch1")->isVisible());
    EXPECT_TRUE(prompt.shown.isEmpty());
}

TEST_F(DisplayCycleTest, OverAThousandEntriesMoveTheLabelForGood)
{
    TMainFrm& f = open();
    ASSERT_TRUE(sql->BeginTransaction());
    for (int i = 0; i < 1000; ++i)
        swipe(a, 1001, in, QDateTime(now.date(), QTime(7, 0)));
    ASSERT_TRUE(sql->CommitTransaction());
    f.RefreshPass();
    EXPECT_EQ(text("lblCurrentInNum"), "1003人次");
    // A four-digit count moves the in label 2 px left, to 1166; the out label stays at 1168.
    EXPECT_EQ(label("lblCurrentInNum")->pos(), QPoint(1166, 526));
    EXPECT_EQ(label("lblCurrentOutNum")->pos(), QPoint(1168, 680));
    now = now.addDays(1);
    f.RefreshPass();
    EXPECT_EQ(text("lblCurrentInNum"), "0人次");
    // The count falls back to zero past midnight, yet the label stays at 1166; the move is not
    // undone.
    EXPECT_EQ(label("lblCurrentInNum")->pos(), QPoint(1166, 526));
}

TEST_F(DisplayCycleTest, CardNumberThatIsNoNumberNamesNoPhoto)
{
    // A card number stored as text: it must not reach the photo path.
    QDir(dir.path()).mkpath("PHOTO");
    QImage photo(30, 30, QImage::Format_RGB32);
    photo.fill(Qt::red);
    // A file placed where the text card number would lead if it were joined into the photo path.
    ASSERT_TRUE(photo.save(dir.file("secret.JPG"), "JPG"));
    ASSERT_TRUE(photo.save(dir.file("PHOTO/1003.JPG"), "JPG"));
    TMainFrm& f = open();
    f.RefreshPass();
    // c's numeric card number finds the photo, so the path works before the change.
    EXPECT_EQ(label("Image2")->pixmap().size(), QSize(30, 30)); // the path works for a number
    // a's card number becomes text, and a's swipe gets the latest time and a record ID above the
    // seeded ones. That makes it the newest swipe whichever of the two the pass orders by.
    ASSERT_EQ(sql->ExecSQL(SqlText("update t_b_Consumer set f_CardNO = ? where f_ConsumerID = ?", QStringLiteral("../secret"), a)), 1);
    ASSERT_EQ(sql->ExecSQL(SqlText("update t_d_SwipeRecord set f_CardNO = ?, f_ReadDate = ? where f_ConsumerID = ?",
                                   QStringLiteral("../secret"), QDateTime(now.date(), QTime(9, 30)), a)),
              1);
    ASSERT_EQ(sql->ExecSQL(SqlText("update t_d_SwipeRecord set f_RecID = 1000 where f_ConsumerID = ?", a)), 1);
    f.RefreshPass();
    EXPECT_EQ(text("lblPersonName"), "张三  ");
    // a is shown, with the photo box empty and no prompt.
    EXPECT_TRUE(label("Image2")->pixmap().isNull());
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// A failing database: one box per pass, never a second while one is open.
class ReenteringPrompt final : public PromptService {
public:
    // Records each box, then calls whileOpen from inside it, as a timer tick arriving during a
    // modal box would.
    void message(const QString& text, const QString&, Icon) override
    {
        shown << text;
        if (whileOpen)
            whileOpen(); // the refresh timer fires while the box is up
    }
    // Returns the default answer without asking.
    Answer question(const QString&, const QString&, Buttons, Answer a, Icon) override { return a; }
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
    QStringList shown;
    std::function<void()> whileOpen;
};

TEST_F(DisplayTest, FailingDatabaseShowsOneBoxAtATime)
{
    ReenteringPrompt boxes;
    SetPromptService(&boxes);
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\nDBFile=missing.mdb\n"));
    TMainFrm& f = open();
    // One box comes from the connection test and one from the start itself, the first naming the
    // missing file.
    ASSERT_EQ(boxes.shown.size(), 2); // the connection test, then the start itself
    EXPECT_TRUE(boxes.shown[0].startsWith("连接数据库失败，失败信息:")) << boxes.shown[0].toStdString();
    EXPECT_TRUE(boxes.shown[0].contains("missing.mdb"));
    EXPECT_FALSE(QFileInfo::exists(dir.file("missing.mdb"))); // never created

    boxes.shown.clear();
    int reentered = 0;
    // From inside the open box, this clicks refresh and runs a direct pass. Neither may show a
    // second box.
    boxes.whileOpen = [&] {
        ++reentered;
        f.refreshButton()->click();
        f.RefreshPass();
    };
    f.RefreshPass();
    // Runs once, because the nested passes showed no box that could call it again.
    EXPECT_EQ(reentered, 1);
    EXPECT_EQ(boxes.shown.size(), 1);
    // The failure leaves the refresh timer running and no set paged.
    EXPECT_TRUE(f.refreshTimer()->isActive());
    EXPECT_FALSE(f.paging(Set::Title));
    // The box closed: the next pass tries again.
    boxes.whileOpen = nullptr;
    // Once the box has closed, the next pass may fail and prompt again.
    f.RefreshPass();
    EXPECT_EQ(boxes.shown.size(), 2);
    SetPromptService(&prompt);
}

// Present persons, each with a title and a department of their own.
class DisplayPagingTest : public DisplayTest, public ::testing::WithParamInterface<int> {
protected:
    // Each person gets a department and a title of their own, so every row counts 1. Entry times
    // run from 8:01 onward.
    void seed(int persons)
    {
        const int in = addReader("一号进门");
        for (int i = 1; i <= persons; ++i) {
            // Numbers are padded to two digits so the names sort in number order.
            const QString n = QString::number(i).rightJustified(2, '0');
            const int g = addGroup("部门" + n);
            const int id = addConsumer("人员" + n, 5000 + i, g, "职务" + n);
            swipe(id, 5000 + i, in, QDateTime(now.date(), QTime(8, i)));
        }
    }
    // The names of the visible rows and the number of hidden rows among the five.
    struct Page {
        QStringList names;
        int hidden = 0;
    };
    // Reads the five name and count label pairs of one set. It checks that each pair is shown or
    // hidden together and that each shown count is 1.
    Page shown(Set set) const
    {
        Page p;
        const char* prefix = set == Set::Title ? "lblZhiWu" : "lblBranch";
        for (int r = 1; r <= 5; ++r) {
            QLabel* name = label(QByteArray(prefix) + QByteArray::number(r));
            QLabel* num = label(QByteArray(prefix) + "Num" + QByteArray::number(r));
            if (name->isVisible()) {
                EXPECT_TRUE(num->isVisible());
                EXPECT_EQ(num->text(), "1");
                p.names << name->text();
            } else {
                EXPECT_FALSE(num->isVisible());
                ++p.hidden;
            }
        }
        return p;
    }
};

TEST_P(DisplayPagingTest, RowsArePagedFiveAtATimeWithTimedWaits)
{
    const int n = GetParam();
    seed(n);
    TMainFrm& f = open();
    f.RefreshPass();
    // Rounds up: 12 persons give 3 pages (5, 5, 2), 10 give 2, and 5 or 3 give 1.
    const int pages = (n + 4) / 5;
    QStringList titles, departments;
    int titleWaits = 0, departmentWaits = 0;
    // Titles first: each page waits 2.1 s on the page timer when there are several.
    for (int p = 1; p <= pages; ++p) {
        const Page page = shown(Set::Title);
        // Every page but the last is full; the last holds the rest, e.g. 12 - 10 = 2.
        EXPECT_EQ(page.names.size(), p < pages ? 5 : n - 5 * (pages - 1)) << "title page " << p;
        titles << page.names;
        if (pages == 1)
            break; // one page: no wait, the pass is over
        EXPECT_TRUE(f.paging(Set::Title));
        // The refresh timer stays stopped until every page of both sets was shown.
        EXPECT_FALSE(f.refreshTimer()->isActive()); // stopped while a set is paged
        ASSERT_TRUE(f.pageTimer()->isActive()) << "title page " << p;
        EXPECT_EQ(f.pageTimer()->interval(), 2100);
        ++titleWaits;
        // Called directly instead of waiting the 2.1 s.
        f.PageWaitDone();
    }
    EXPECT_FALSE(f.paging(Set::Title));
    // Then departments: no wait after their last page.
    for (int p = 1; p <= pages; ++p) {
        const Page page = shown(Set::Department);
        EXPECT_EQ(page.names.size(), p < pages ? 5 : n - 5 * (pages - 1)) << "department page " << p;
        departments << page.names;
        // Department paging ends once the page timer is idle, which happens only after the last
        // page.
        if (!f.pageTimer()->isActive())
            break;
        EXPECT_TRUE(f.paging(Set::Department));
        ++departmentWaits;
        f.PageWaitDone();
    }
    // Titles wait after every page, including the last, before departments begin; departments do
    // not wait after their last. With 12 persons that gives 3 title waits and 2 department waits;
    // with one page, none.
    EXPECT_EQ(titleWaits, pages > 1 ? pages : 0);
    EXPECT_EQ(departmentWaits, pages - 1);
    EXPECT_FALSE(f.pageTimer()->isActive());
    EXPECT_FALSE(f.paging(Set::Department));
    // The refresh timer restarts once both sets were paged through.
    EXPECT_TRUE(f.refreshTimer()->isActive());
    // Every row once.
    titles.sort();
    departments.sort();
    QStringList wantTitles, wantDepartments;
    for (int i = 1; i <= n; ++i) {
        wantTitles << "职务" + QString::number(i).rightJustified(2, '0');
        wantDepartments << "部门" + QString::number(i).rightJustified(2, '0');
    }
    EXPECT_EQ(titles, wantTitles);
    EXPECT_EQ(departments, wantDepartments);
    EXPECT_EQ(text("lblPresenceNum"), QString::number(n) + " 人");
    EXPECT_TRUE(prompt.shown.isEmpty());
}

// 12 and 10 page over three and two pages, 5 fills exactly one page, and 3 leaves two rows hidden.
INSTANTIATE_TEST_SUITE_P(Counts, DisplayPagingTest, ::testing::Values(12, 10, 5, 3));
