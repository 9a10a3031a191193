// The departments page on the main window: tree, name dialog, rename and delete.
#include "UsersFixture.h"

#include "bll/KVBLL.h"
#include "main/MainForm.h"
#include "support/WaitFor.h"
#include "users/DepartmentsPage.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

// Drives the departments page through its buttons and the modal name dialog, and reads results
// from the tree, the group table and the log.
class DepartmentsTest : public UsersTest {
protected:
    QTreeWidget* tree() { return area.departments->findChild<QTreeWidget*>("tvDepartstv1"); }
    // Clears the current item first, then needs exactly one match for the short name anywhere in
    // the tree. The match is case-sensitive, so "East" and "east" stay apart.
    void choose(const QString& shortName)
    {
        tree()->setCurrentItem(nullptr);
        const auto items = tree()->findItems(shortName, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1) << shortName.toStdString();
        tree()->setCurrentItem(items[0]);
    }
    // Clicks a page button and types name into the department dialog it opens;
    // the dialog's caption.
    QString name(const char* button, const QString& name)
    {
        // Shared so that the handler, run later while the dialog is modal, can hand the caption
        // back after the click returns.
        auto caption = std::make_shared<QString>();
        WhenModal([name, caption](QWidget* w) {
            *caption = w->windowTitle();
            EXPECT_EQ(w->objectName(), "fmGroupModify");
            w->findChild<QLineEdit*>("edtName")->setText(name);
            w->findChild<QPushButton*>("btnOK")->click();
            // A refused name leaves the dialog open after OK. Cancel closes it so the button click
            // can return.
            if (w->isVisible()) // refused: leave it
                w->findChild<QPushButton*>("btnCancel")->click();
        });
        area.departments->findChild<QPushButton*>(QLatin1String(button))->click();
        return *caption;
    }
    // Only events mentioning departments, in the order they were written.
    QStringList log() { return column("select f_EventDesc from t_s_qvlog where f_EventDesc like '%部门%' order by f_RecID"); }
};

TEST_F(DepartmentsTest, TheTreeTakesTheWidthAndTheButtonsKeepTheirOwn)
{
    main().resize(1366, 768);
    main().show();
    main().action("actDepartment")->trigger();
    QWidget* page = area.departments;
    // The page is wider than 900 only once the 1366-wide window has laid it out. Before that the
    // widths below mean nothing.
    ASSERT_TRUE(WaitFor([page] { return page->isVisible() && page->width() > 900; }, kLongWaitMs));
    for (const char* name : {"btBaseSet_Depart_AddTop", "btBaseSet_Depart_AddSub", "btBaseSet_Depart_Modify",
                             "btBaseSet_Depart_Delete"}) {
        auto* b = page->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_TRUE(b) << name;
        EXPECT_LE(b->width(), page->width() / 3) << name; // not stretched over half the page
        EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text())) << name; // its text whole
    }
    EXPECT_GE(tree()->width(), page->width() / 2);
    main().close();
}

TEST_F(DepartmentsTest, AddsTopAndSubDepartmentsWithUniqueNamesAndLogsThem)
{
    main().action("actDepartment")->trigger();
    EXPECT_EQ(main().clientPages(ClientPage::BaseSet)->currentWidget(), area.departments);
    EXPECT_EQ(name("btBaseSet_Depart_AddTop", "Sales"), "添加最高级部门");
    choose("Sales");
    // The backslash is dropped from a typed name: "A\\B" under Sales is stored as "Sales\\AB".
    EXPECT_EQ(name("btBaseSet_Depart_AddSub", "A\\B"), "添加下级部门");
    EXPECT_TRUE(prompt.shown.isEmpty());

    struct Case {
        const char* under; // nullptr: top level
        const char* name;
        const char* message; // nullptr: stored
    };
    // The duplicate check ignores case ("sales", "ab") but looks only among siblings, so "east"
    // under Works is stored. A lone backslash is stripped and then counts as empty.
    const Case cases[] = {
        {nullptr, "sales", "部门名不能重复！"},
        {nullptr, "   ", "部门名不能为空！"},
        {nullptr, "\\", "部门名不能为空！"},
        {"Sales", "ab", "部门名不能重复！"},
        {"Sales", "East", nullptr},
        {nullptr, "Works", nullptr},
        {"Works", "east", nullptr}, // the same name under another parent
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompt.shown.clear();
        if (k.under) {
            choose(QString::fromUtf8(k.under));
            name("btBaseSet_Depart_AddSub", QString::fromUtf8(k.name));
        } else {
            name("btBaseSet_Depart_AddTop", QString::fromUtf8(k.name));
        }
        // An empty QString means the name was stored without any message.
        EXPECT_EQ(lastMessage(), k.message ? QString::fromUtf8(k.message) : QString());
    }
    EXPECT_EQ(column("select f_GroupName from t_b_Group order by f_GroupNO"),
              QStringList({"默认部门", "Sales", "Sales\\AB", "Sales\\East", "Works", "Works\\east"}));
    // Each level indents the short name by two spaces, under its parent.
    EXPECT_EQ(TreeLines(tree()), QStringList({"默认部门", "Sales", "  AB", "  East", "Works", "  east"}));
    EXPECT_EQ(log(), QStringList({"1.admin.添加部门:Sales", "1.admin.添加部门:Sales\\AB", "1.admin.添加部门:Sales\\East",
                                  "1.admin.添加部门:Works", "1.admin.添加部门:Works\\east"}));
}

TEST_F(DepartmentsTest, RenameChangesTheNodeAndTheNamesBelowAndDeleteTakesTheSubtree)
{
    const int sales = addGroup("Sales");
    const int east = addGroup("Sales\\East");
    addGroup("Sales\\East\\Shop");
    addGroup("Works");
    const int holder = addConsumer("1", "Ann", 11, east);
    main().action("actDepartment")->trigger();
    EXPECT_EQ(TreeLines(tree()), QStringList({"默认部门", "Sales", "  East", "    Shop", "Works"}));

    choose("East");
    // Emitted by hand so the page shows the clicked department's full path.
    tree()->itemClicked(tree()->currentItem(), 0);
    EXPECT_EQ(area.departments->selectedEdit()->text(), "Sales\\East");
    // A name differing from its own only in case is accepted without a duplicate message.
    EXPECT_EQ(name("btBaseSet_Depart_Modify", "EAST"), "修改部门"); // another case of its own name
    EXPECT_TRUE(prompt.shown.isEmpty());
    // The rename carries into every name below, so Shop becomes Sales\North\Shop.
    EXPECT_EQ(name("btBaseSet_Depart_Modify", "North"), "修改部门");
    EXPECT_EQ(tree()->currentItem()->text(0), "North");
    EXPECT_EQ(area.departments->selectedEdit()->text(), "Sales\\North");
    EXPECT_EQ(column("select f_GroupName from t_b_Group order by f_GroupNO"),
              QStringList({"默认部门", "Sales", "Sales\\North", "Sales\\North\\Shop", "Works"}));

    choose("Sales");
    // No leaves all five departments.
    prompt.answers = {PromptService::Answer::No};
    area.departments->findChild<QPushButton*>("btBaseSet_Depart_Delete")->click();
    EXPECT_EQ(lastMessage(), "确定需要删除部门【Sales】吗？");
    EXPECT_EQ(count("select * from t_b_Group"), 5);
    prompt.answers = {PromptService::Answer::Yes};
    area.departments->findChild<QPushButton*>("btBaseSet_Depart_Delete")->click();
    // Deleting Sales also removes North and Shop beneath it.
    EXPECT_EQ(column("select f_GroupName from t_b_Group order by f_GroupNO"), QStringList({"默认部门", "Works"}));
    EXPECT_EQ(TreeLines(tree()), QStringList({"默认部门", "Works"}));
    EXPECT_EQ(log().last(), QStringLiteral("1.admin.删除部门:%1, Sales").arg(sales));
    // Cardholders keep their group IDs.
    EXPECT_EQ(column(QStringLiteral("select f_GroupID from t_b_Consumer where f_ConsumerID = %1").arg(holder)),
              QStringList({QString::number(east)}));
}
