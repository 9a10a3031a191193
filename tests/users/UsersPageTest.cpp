// The users page on the main window: filters, card search, delete, print and export.
#include "UsersFixture.h"

#include "bll/KVBLL.h"
#include "common/ListExcel.h"
#include "common/ListPrint.h"
#include "common/TextTableModel.h"
#include "main/MainForm.h"
#include "users/CardFuzzyForm.h"
#include "users/CardText.h"
#include "users/UsersPage.h"
#include "access/UserPrivilegeSetForm.h"
#include "common/PickLists.h"
#include "support/NextModal.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

// Four departments, where "AB" only looks like a child of "A", and eight cardholders whose names
// hold "%" and "_" beside look-alikes ("500", "axb"), so that filters can be checked for subtrees
// and for literal wildcards.
class UsersPageTest : public UsersTest {
protected:
    void SetUp() override
    {
        UsersTest::SetUp();
        a = addGroup("A");
        ab = addGroup("A\\B");
        aPrefix = addGroup("AB"); // starts like "A" but is not below it
        c = addGroup("C");
        // IDs rise in this order and the grid lists the newest first, so number 8 is row 0 and
        // number 1 is row 7.
        addConsumer("1", "Ann", 1001, a);
        addConsumer("2", "Bob", 1002, ab);
        addConsumer("3", "Ann Lee", 1003, aPrefix);
        addConsumer("4", "Cid", 1004, c);
        addConsumer("5", "50%", 1005, 0);
        addConsumer("6", "500", 1006, 0);
        addConsumer("7", "a_b", 1007, 0);
        addConsumer("8", "axb", 1008, 0);
        main().action("actConsumer")->trigger();
    }
    void chooseGroup(const QString& name)
    {
        QComboBox* g = area.users->groups();
        // An empty name picks the first item; any other name picks the item with that text.
        g->setCurrentIndex(name.isEmpty() ? 0 : g->findText(name));
    }
    void select(const QList<int>& rows)
    {
        QTableView* v = area.users->grid();
        v->clearSelection();
        // Each row is added to the selection as a whole row, so several rows can be selected
        // together.
        for (int r : rows)
            v->selectionModel()->select(v->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    int a = 0, ab = 0, aPrefix = 0, c = 0;
};

TEST_F(UsersPageTest, ShowsEveryCardholderNewestFirstWithItsColumns)
{
    EXPECT_EQ(main().clientPages(ClientPage::BaseSet)->currentWidget(), area.users);
    EXPECT_EQ(gridNumbers(), QStringList({"8", "7", "6", "5", "4", "3", "2", "1"}));
    const TTextTableModel* m = area.users->model();
    QStringList heads;
    for (int col = 0; col < m->columnCount(); ++col)
        heads << m->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(heads, QStringList({"工号", "姓名", "卡号", "考勤", "倒班", "门禁", "起始日期", "截止日期", "部门"}));
    const QString today = QDate::currentDate().toString("yyyy-MM-dd");
    // Row 6 is number 2 (8, 7, 6, 5, 4, 3, 2, 1 from the top); its start date is today, its end
    // date 2029-12-31, and its department shows as its full path.
    EXPECT_EQ(m->row(6), QStringList({"2", "Bob", "1002", "开通", "否", "开通", today, "2029-12-31", "A\\B"}));
    // The name list: an empty item, then the query's rows.
    EXPECT_EQ(area.users->names()->count(), 9);
    // Item 1 is the newest cardholder, written as (number)-name-card.
    EXPECT_EQ(area.users->names()->itemText(1), "(8)-axb-1008");
}

TEST_F(UsersPageTest, FiltersByDepartmentWithItsSubtreeCardAndName)
{
    struct Case {
        const char* group;
        const char* card;
        const char* name;   // typed text
        int chooseName;     // > 0: pick this item of the name list instead
        QStringList numbers;
    };
    const Case cases[] = {
        {"A", "", "", 0, {"2", "1"}},                    // with A\B, not AB
        {"A\\B", "", "", 0, {"2"}},
        {"C", "1001", "", 0, {"1"}},                     // the card wins over the department
        {"", "1003", "Ann", 0, {"3"}},                   // card and name
        {"", "1002", "Ann", 0, {}},
        {"", "", "ann", 0, {"3", "1"}},                  // contains, any case
        {"", "", "50%", 0, {"5"}},                       // wildcards taken literally
        {"", "", "a_b", 0, {"7"}},
        {"", "", "'Ann'", 0, {"3", "1"}},                // quotes removed
        {"A", "", "Ann", 0, {"1"}},
        {"", "", "", 7, {"2"}},                          // chosen from the list: by ID
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.group) + "|" + k.card + "|" + k.name);
        // Clear empties every filter left by the case before.
        trigger("actBaseSet_Users_Clear");
        trigger("N15"); // every row, so that the name list holds all
        chooseGroup(QString::fromUtf8(k.group));
        area.users->cardEdit()->setText(QString::fromUtf8(k.card));
        // Items run from number 8 at item 1 downward, so item 7 is number 2, "Bob", matched by ID
        // rather than by text.
        if (k.chooseName > 0)
            area.users->names()->setCurrentIndex(k.chooseName);
        else
            area.users->names()->setEditText(QString::fromUtf8(k.name));
        trigger("actBaseSet_Users_Inq");
        EXPECT_EQ(gridNumbers(), k.numbers);
        EXPECT_TRUE(prompt.shown.isEmpty());
        // The name list holds only the query's rows.
        EXPECT_EQ(area.users->names()->count(), k.numbers.size() + 1);
        // After a query the name list is back on its empty first item, so no chosen name lingers
        // into the next query.
        EXPECT_EQ(area.users->names()->currentIndex(), 0);
    }
}

TEST_F(UsersPageTest, ACardTextThatIsNotACardIsAnInputErrorAndNothingIsAsked)
{
    // Letters, 2^32 (one past the 32-bit range), a negative, zero and a path-like text are each
    // refused before any query runs.
    for (const char* text : {"12a", "4294967296", "-5", "0", "../x"}) {
        SCOPED_TRACE(text);
        prompt.shown.clear();
        // A new cardholder is added each round, so an unchanged grid shows that nothing was
        // reloaded; the numbers n0, n1 and so on come from the current row count.
        addConsumer(QStringLiteral("n%1").arg(count("select * from t_b_Consumer")), "New", 0);
        const QStringList before = gridNumbers();
        area.users->cardEdit()->setText(QString::fromUtf8(text));
        trigger("actBaseSet_Users_Inq");
        EXPECT_EQ(messages(), QStringList({BadCardText()}));
        EXPECT_EQ(gridNumbers(), before);
    }
    // 4294967295 is the largest card accepted; nobody holds it, so the grid is empty and no
    // message appears.
    area.users->cardEdit()->setText("4294967295");
    prompt.shown.clear();
    trigger("actBaseSet_Users_Inq");
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_TRUE(gridNumbers().isEmpty());
}

TEST_F(UsersPageTest, FuzzyCardSearchFindsCardsContainingTheDigits)
{
    // "345" lies inside 123456 and 3450 but not inside 3405 or 34.
    addConsumer("20", "Six", 123456, 0);
    addConsumer("21", "Thirty", 3450, 0);
    addConsumer("22", "Other", 3405, 0);
    addConsumer("23", "Short", 34, 0);
    WhenModal([](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "卡号模糊查找");
        w->findChild<QLineEdit*>("edt1")->setText("345");
        w->findChild<QPushButton*>("btnOK")->click();
    });
    trigger("N13");
    // Newest first; the name list holds these two and its empty item.
    EXPECT_EQ(gridNumbers(), QStringList({"21", "20"}));
    EXPECT_EQ(area.users->names()->count(), 3);

    // Cancelled: nothing is asked and the list stays.
    WhenModal([](QWidget* w) { w->findChild<QPushButton*>("btnCancel")->click(); });
    trigger("N13");
    EXPECT_EQ(gridNumbers(), QStringList({"21", "20"}));

    // Not a number: refused, the dialog stays open.
    WhenModal([this](QWidget* w) {
        w->findChild<QLineEdit*>("edt1")->setText("3x");
        w->findChild<QPushButton*>("btnOK")->click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(lastMessage(), BadCardText());
        w->findChild<QPushButton*>("btnCancel")->click();
    });
    trigger("N13");
    EXPECT_EQ(area.users->fuzzyForm()->result(), 0);
}

TEST_F(UsersPageTest, DeleteAsksForOneOrManyAndReloadsAfterAnyAnswer)
{
    // No selection: no question, no reload.
    addConsumer("30", "Late", 3000, 0);
    // "30" was added without a reload, so eight rows still show, proving that no reload happened.
    trigger("actBaseSet_Users_Delete");
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(gridNumbers().size(), 8);

    // One row; No still reloads.
    exec("insert into t_d_Privilege (f_ConsumerID, f_DoorID, f_ControlSegID, f_ControllerID, f_DoorNO) "
         "select f_ConsumerID, 1, 1, 1, 1 from t_b_Consumer where f_ConsumerNO = '8'");
    // Number 8 gets a privilege row so the delete can be checked to remove it too.
    select({0});
    prompt.answers = {PromptService::Answer::No};
    trigger("actBaseSet_Users_Delete");
    EXPECT_EQ(lastMessage(), "确定需要删除，8(axb) 吗？");
    EXPECT_EQ(prompt.shown.last().caption, "删除确认");
    // Answering No still reloads: nine rows now, with "30" on top.
    EXPECT_EQ(gridNumbers().size(), 9);
    EXPECT_EQ(gridNumbers().first(), "30");

    // After that reload row 1 is number 8.
    select({1});
    prompt.answers = {PromptService::Answer::Yes};
    trigger("actBaseSet_Users_Delete");
    EXPECT_FALSE(gridNumbers().contains("8"));
    // The privilege row goes with the cardholder, and with the operation log switched on by the
    // fixture one log entry names the deleted user.
    EXPECT_EQ(count("select * from t_d_Privilege"), 0);
    EXPECT_EQ(count("select * from t_s_qvlog where f_EventDesc like '%删除用户%axb%'"), 1);

    // Rows 0 to 2 are now 30, 7 and 6; deleting them leaves 5 down to 1.
    select({0, 1, 2});
    prompt.answers = {PromptService::Answer::Yes};
    trigger("actBaseSet_Users_Delete");
    EXPECT_EQ(lastMessage(), "确定需要删除【3】条记录吗？");
    EXPECT_EQ(gridNumbers(), QStringList({"5", "4", "3", "2", "1"}));
}

TEST_F(UsersPageTest, SingleUserPrivilegesNeedExactlyOneRowAndOpenTheDialogForIt)
{
    // Number 2 gets door 41 so the dialog can be checked to show it as chosen.
    exec("insert into t_d_Privilege (f_ConsumerID, f_DoorID, f_ControlSegID, f_ControllerID, f_DoorNO) "
         "select f_ConsumerID, 41, 1, 1, 1 from t_b_Consumer where f_ConsumerNO = '2'");
    auto* button = area.users->findChild<QPushButton*>("btBaseSet_Users_Power");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), "更改单用户权限");
    const struct {
        QList<int> rows;
        bool enabled;
    } cases[] = {{{}, false}, {{0, 1}, false}, {{6}, true}, {{0, 1, 2}, false}, {{}, false}};
    // The closing empty selection checks that the button turns off again after being on.
    for (const auto& c : cases) {
        select(c.rows);
        EXPECT_EQ(button->isEnabled(), c.enabled) << c.rows.size();
    }
    // A new query empties the selection: off again.
    select({6});
    trigger("actBaseSet_Users_Inq");
    EXPECT_FALSE(button->isEnabled());

    // Row 6 is number 2 (newest first).
    select({6});
    ASSERT_EQ(gridNumbers().value(6), "2");
    QString title, chosenCount, chosenDoor;
    bool seen = false;
    // Runs on the next modal dialog while it is open, copying its title, chosen count and the door
    // column of its first chosen row.
    OnNextModal([&](QWidget* w) {
        auto* form = qobject_cast<TfmUserPrivilegeSetForm*>(w);
        ASSERT_TRUE(form);
        seen = true;
        title = form->windowTitle();
        chosenCount = form->chosenCount()->text();
        chosenDoor = form->doors()->chosenModel()->row(0).value(3);
    });
    button->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(title, "2.Bob -- 用户权限");
    EXPECT_EQ(chosenCount, "1");
    EXPECT_EQ(chosenDoor, "41");
}

TEST_F(UsersPageTest, PrintsAndExportsTheGridAsSheetUsers)
{
    const QString pdf = dir.file("users.pdf");
    // The hook sends the print to a PDF file instead of asking for a printer; it is cleared right
    // after so no other print uses it.
    SetPrinterSetup([pdf](QPrinter& p, QWidget*) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(pdf);
        return true;
    });
    trigger("actBaseSet_Users_Print");
    SetPrinterSetup({});
    QFile printed(pdf);
    ASSERT_TRUE(printed.open(QIODevice::ReadOnly));
    EXPECT_TRUE(printed.readAll().startsWith("%PDF"));

    const QString xls = dir.file("users.xls");
    prompt.fileNames = {xls};
    trigger("actBaseSet_Users_Excel");
    const QList<QStringList> rows = ReadXlsFirstSheet(xls);
    // A header row and the eight cardholders.
    ASSERT_EQ(rows.size(), 9);
    EXPECT_EQ(rows[0].first(), "工号");
    // Sheet rows are one ahead of grid rows because of the header.
    EXPECT_EQ(rows[7], area.users->model()->row(6));
    QProcess p;
    // xlrd opens the exported file on its own and reports the name of its first sheet.
    p.start("/usr/bin/python3", {"-c", "import sys, xlrd; print(xlrd.open_workbook(sys.argv[1]).sheet_names()[0])", xls});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), "用户");
}
