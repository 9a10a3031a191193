/*
 * Drives the zone manager form through its widgets and checks how zone names are stored, matched
 * and carried down to sub-zones. Manager owns one form, finds its tree by object name, and answers
 * the name dialog by registering a WhenModal handler before clicking the button that opens it.
 * Each test then checks three things: the prompts the fixture records, the zone table read through
 * column queries, and the tree's indented text. Zones are stored as backslash-joined full paths,
 * while the tree shows only the last part of each path.
 */
#include "BaseDataFixture.h"

#include "basedata/ZoneForms.h"

#include "bll/KVBLL.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace {

struct Manager {
    TfmZoneManagerForm form;
    QTreeWidget* tree() { return form.findChild<QTreeWidget*>("tvZones"); }
    // Selects the single item whose text equals the short name at any depth. Inside this void
    // helper the assertion returns only from the helper, so a missing or repeated name fails the
    // test without selecting anything.
    void choose(const QString& shortName)
    {
        const auto items = tree()->findItems(shortName, Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(items.size(), 1) << shortName.toStdString();
        tree()->setCurrentItem(items[0]);
    }
    // Clicks a manager button and types name into the name dialog it opens.
    void name(const char* button, const QString& name, bool ok = true)
    {
        // The handler is registered before the click so that it is waiting when the dialog opens.
        // It types the name and presses OK or Cancel; the visibility check then closes a dialog
        // that stayed open after OK.
        WhenModal([name, ok](QWidget* w) {
            w->findChild<QLineEdit*>("edtName")->setText(name);
            w->findChild<QPushButton*>(ok ? "btnOK" : "btnCancel")->click();
            if (w->isVisible()) // refused: leave it
                w->findChild<QPushButton*>("btnCancel")->click();
        });
        form.findChild<QPushButton*>(QLatin1String(button))->click();
    }
};

} // namespace

TEST_F(BaseDataTest, ZoneNamesAreStoredWithoutBackslashesAndUniqueAmongSiblings)
{
    Manager m;
    EXPECT_EQ(m.form.windowTitle(), "控制器区域管理");
    // In C++ "A\\B" is A, backslash, B. It is stored as "AB", and the padded "  Hall  " is stored
    // trimmed. Both adds run without a prompt, and they get ZoneNO 1 and 2 in the order they are
    // added.
    m.name("btBaseSet_Depart_AddTop", "A\\B");
    m.name("btBaseSet_Depart_AddTop", "  Hall  ");
    EXPECT_TRUE(prompt.shown.isEmpty());
    EXPECT_EQ(column("select f_ZoneName || '|' || f_ZoneNO from t_b_Controller_Zone order by f_ZoneNO"),
              QStringList({"AB|1", "Hall|2"}));

    struct Case {
        const char* under;  // nullptr: top level
        const char* name;
        const char* message; // nullptr: stored
    };
    const Case cases[] = {
        {nullptr, "ab", "区域名不能重复！"},
        {nullptr, "\\ ", "区域名不能为空！"},
        {"AB", "North", nullptr},
        {"AB", "NORTH", "区域名不能重复！"},
        {"Hall", "north", nullptr},   // same name under another parent
        {"North", "Gate", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        prompt.shown.clear();
        // A case with a parent selects that parent and adds a sub-zone; a case without one adds a
        // top-level zone.
        if (k.under) {
            m.tree()->setCurrentItem(nullptr);
            const auto items = m.tree()->findItems(QString::fromUtf8(k.under), Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_FALSE(items.isEmpty());
            m.tree()->setCurrentItem(items[0]);
            m.name("btBaseSet_Depart_AddSub", QString::fromUtf8(k.name));
        } else {
            m.name("btBaseSet_Depart_AddTop", QString::fromUtf8(k.name));
        }
        // A refused name must produce exactly one prompt with the expected text and caption. A
        // stored name must produce none, and on failure lastMessage shows whatever was prompted.
        if (k.message) {
            ASSERT_EQ(prompt.shown.size(), 1);
            EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(k.message));
            EXPECT_EQ(prompt.shown[0].caption, "系统提示");
        } else {
            EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
        }
    }
    // Names are full paths, so "Hall\\north" keeps the lower case it was typed with, even though
    // "North" already exists under AB.
    EXPECT_EQ(column("select f_ZoneName from t_b_Controller_Zone order by f_ZoneName"),
              QStringList({"AB", "AB\\North", "AB\\North\\Gate", "Hall", "Hall\\north"}));
    // TreeLines indents two spaces per level and shows short names only.
    EXPECT_EQ(TreeLines(m.tree()), QStringList({"AB", "  North", "    Gate", "Hall", "  north"}));
}

TEST_F(BaseDataTest, ZoneRenameCarriesToSubZonesAndDeleteTakesTheSubtree)
{
    // "EastSide" starts with the same letters as "East" but is not below it, so a rename or delete
    // of East must match the path up to its separator.
    BLL->SQL.ExecSQL(SqlText("insert into t_b_Controller_Zone (f_ZoneName, f_ZoneNO) values ('East', 1), "
                             "('East\\Gate', 2), ('East\\Gate\\Inner', 3), ('EastSide', 4)"));
    BLL->LoadZoneCache();
    // Looks up the cached zone by its full name and returns 0 when it is absent, so it is only
    // meaningful after LoadZoneCache.
    auto zoneID = [](const char* name) {
        for (const auto& z : BLL->ZoneList.Items)
            if (z.ZoneName == QString::fromUtf8(name))
                return z.ZoneID;
        return 0;
    };
    // One controller sits in a grandchild of East, one in the look-alike EastSide and one in East
    // itself, so the delete's reassignment can be checked for each.
    addController(1, 123456789, {}, 60000, zoneID("East\\Gate\\Inner"));
    addController(2, 123456790, {}, 60000, zoneID("EastSide"));
    addController(3, 123456791, {}, 60000, zoneID("East"));

    Manager m;
    m.choose("Gate");
    // The selected-zone box shows the full path, while the tree item shows only "Gate".
    EXPECT_EQ(m.form.findChild<QLineEdit*>("edtSelectedZone")->text(), "East\\Gate");
    m.name("btBaseSet_Depart_Modify", "Gate"); // its own name is accepted
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    // Renaming Gate changes the tree text and the selected path, and it rewrites the grandchild's
    // path as well. Ordering by ZoneNO shows that each row keeps its number.
    m.name("btBaseSet_Depart_Modify", "Door");
    EXPECT_EQ(m.tree()->currentItem()->text(0), "Door");
    EXPECT_EQ(m.form.findChild<QLineEdit*>("edtSelectedZone")->text(), "East\\Door");
    EXPECT_EQ(column("select f_ZoneName from t_b_Controller_Zone order by f_ZoneNO"),
              QStringList({"East", "East\\Door", "East\\Door\\Inner", "EastSide"}));

    m.choose("East");
    // Queued answers are used in order. The No answer leaves all four rows in place.
    prompt.answers = {PromptService::Answer::No};
    m.form.findChild<QPushButton*>("btBaseSet_Depart_Delete")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "确定需要删除区域【East】吗？");
    EXPECT_EQ(prompt.shown[0].caption, "系统提示");
    EXPECT_EQ(count("t_b_Controller_Zone"), 4);
    prompt.answers = {PromptService::Answer::Yes};
    m.form.findChild<QPushButton*>("btBaseSet_Depart_Delete")->click();
    // The second click shows its own confirmation; Yes removes East and both of its sub-zones but
    // not EastSide.
    EXPECT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(column("select f_ZoneName from t_b_Controller_Zone"), QStringList({"EastSide"}));
    EXPECT_EQ(TreeLines(m.tree()), QStringList({"EastSide"}));
    // Controllers of the deleted zones are back in zone 0; the others keep theirs.
    EXPECT_EQ(column("select f_ControllerNO || '|' || f_ZoneID from t_b_Controller order by f_ControllerNO"),
              QStringList({"1|0", QStringLiteral("2|%1").arg(zoneID("EastSide")), "3|0"}));
}

TEST_F(BaseDataTest, ZoneDeleteThatFailsChangesNothing)
{
    BLL->SQL.ExecSQL(SqlText("insert into t_b_Controller_Zone (f_ZoneName, f_ZoneNO) values ('East', 1), ('East\\Gate', 2)"));
    BLL->LoadZoneCache();
    // "east" is the ID of the first cached zone, which the controller is then placed in.
    const int east = BLL->ZoneList.Items[0].ZoneID;
    addController(1, 123456789, {}, 60000, east);
    // The controller update fails inside the transaction: the zone rows stay.
    BLL->SQL.ExecSQL(SqlText("create trigger no_zone_change before update of f_ZoneID on t_b_Controller "
                             "begin select raise(abort, 'refused'); end"));
    // The failed controller update makes DeleteZone return false. The zone rows stay, because the
    // zone delete is undone together with it.
    EXPECT_FALSE(BLL->DeleteZone(east));
    EXPECT_EQ(count("t_b_Controller_Zone"), 2);
    // The controller still points at the zone it had.
    EXPECT_EQ(column("select f_ZoneID from t_b_Controller"), QStringList({QString::number(east)}));
}
