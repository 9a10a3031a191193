// Texts the program makes while it runs (status lines, list cells, boxes and
// log rows) are in the edition's language; what is stored stays as stored.
#include "EnglishFixture.h"

#include "attendance/SchedulePage.h"
#include "basedata/ControllerTaskManagerForm.h"
#include "basedata/ModifyNetworkForm.h"
#include "basedata/SearchControllerForm.h"
#include "bll/KVBindBLLData.h"
#include "common/TextTableModel.h"
#include "controller/KVBind6100.h"
#include "controller/KVBindComponent.h"
#include "kvsim/KvSim.h"

#include "support/Seeding.h"
#include "support/WaitFor.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

namespace {

// The controller component pointed at the given search targets, in place of
// the program's one while it lives.
class SearchingComponent {
public:
    // Short timeouts keep the unreachable-target case quick; the new bind owns its component and
    // points at m_data.
    explicit SearchingComponent(const QStringList& targets)
    {
        KVBindSettings s;
        s.SearchTargets = targets;
        s.TimeoutMs = 300;
        s.SearchWaitMs = 1000;
        m_bind = std::make_unique<TKVBind6100>(std::make_unique<KVBindComponent>(s), &m_data);
        // The program's pointer is saved here and put back by the destructor, so the object must
        // outlive every use of the swapped-in bind.
        m_saved = KVBind6100;
        KVBind6100 = m_bind.get();
    }
    ~SearchingComponent() { KVBind6100 = m_saved; }

private:
    // Declared before m_bind, so it is built first and destroyed after the bind that holds its
    // address.
    KVBindBLLData m_data;
    std::unique_ptr<TKVBind6100> m_bind;
    TKVBind6100* m_saved = nullptr;
};

QString StatusLine(const QWidget& form)
{
    auto* bar = form.findChild<QStatusBar*>(QStringLiteral("statusBar"));
    // Uses EXPECT because the function returns a value; a missing bar gives an empty line.
    EXPECT_NE(bar, nullptr);
    return bar ? bar->currentMessage() : QString();
}

} // namespace

// The search dialog's status line and its failure box, against the emulator.
TEST_F(EnglishTest, SearchStatusLineAndFailureInTheEditionsLanguage)
{
    // Puts the English edition back when the test ends, even if an ASSERT leaves a loop early, so
    // TearDown and later cases see the fixture's edition.
    const auto english = qScopeGuard([] { UseEdition(Edition::English); });
    KvSim sim;
    // addController returns the emulator's port, and each controller gets its own loopback address
    // as a search target.
    const QString found = QStringLiteral("127.0.0.2:%1").arg(sim.addController(223456789, QStringLiteral("127.0.0.2")));
    const QString second = QStringLiteral("127.0.0.3:%1").arg(sim.addController(423456789, QStringLiteral("127.0.0.3")));
    struct Case {
        Edition edition;
        QStringList targets;
        int rows;
        const char* status;
        const char* box; // the start of the failure box; empty: none
    };
    // Each edition gets a search that finds both controllers and one whose target address has an
    // octet over 255, so the search fails.
    const Case cases[] = {
        {Edition::English, {found, second}, 2, "2 controller(s) found", ""},
        {Edition::English, {"300.1.2.3:60000"}, 0, "Search failed", "Search failed: "},
        {Edition::Chinese, {found, second}, 2, "搜索到2个控制器", ""},
        {Edition::Chinese, {"300.1.2.3:60000"}, 0, "搜索失败", "搜索失败："},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EditionName(c.edition));
        SCOPED_TRACE(c.targets.join(',').toStdString());
        UseEdition(c.edition);
        prompt.shown.clear();
        // Each case builds its own component before the form, so the form searches only that
        // case's targets.
        SearchingComponent component(c.targets);
        TfmSearchControllerForm form;
        // The form's timer is stopped, so the click is the only thing that starts a search.
        form.timer()->stop();
        form.findChild<QPushButton*>(QStringLiteral("bt12"))->click();
        EXPECT_EQ(form.model()->rowCount(), c.rows);
        EXPECT_EQ(StatusLine(form), QString::fromUtf8(c.status));
        // A non-empty box start means exactly one prompt beginning with it; otherwise no prompt
        // may appear.
        if (*c.box) {
            ASSERT_EQ(prompt.shown.size(), 1);
            EXPECT_TRUE(prompt.shown[0].text.startsWith(QString::fromUtf8(c.box))) << prompt.shown[0].text.toStdString();
        } else {
            EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join('|').toStdString();
        }
    }
}

// The network settings of a found controller: the input boxes, the
// controller's refusal and the log row, on the emulator.
TEST_F(EnglishTest, NetworkSettingsBoxesAndLogRowInTheEditionsLanguage)
{
    const auto english = qScopeGuard([] { UseEdition(Edition::English); });
    KvSim sim;
    const quint16 port = sim.addController(223456789, QStringLiteral("127.0.0.2"));
    SearchingComponent component({QStringLiteral("127.0.0.2:%1").arg(port)});
    TSearchControllerList list;
    // Searches once to get the controller's record, including its MAC, which every form below is
    // prepared with.
    KVBind6100->SearchControllers(list);
    ASSERT_EQ(list.Count, 1);
    const TSearchControllerRecord found = list.Items[0];
    struct Case {
        Edition edition;
        const char* mask;
        const char* gateway;
        const char* box; // the start of the box shown; empty: none
    };
    // The first four cases each have one address with only three parts, the mask or the gateway,
    // and are refused before anything is sent; the last two are valid and change the controller,
    // once per edition.
    const Case cases[] = {
        {Edition::English, "255.255.0", "127.0.0.1", "Please enter a valid subnet mask"},
        {Edition::English, "255.255.255.0", "127.0.0", "Please enter a valid default gateway"},
        {Edition::Chinese, "255.255.0", "127.0.0.1", "请输入正确的子网掩码"},
        {Edition::Chinese, "255.255.255.0", "127.0.0", "请输入正确的默认网关"},
        {Edition::English, "255.255.255.0", "127.0.0.1", ""},
        {Edition::Chinese, "255.255.255.0", "127.0.0.1", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EditionName(c.edition));
        SCOPED_TRACE(c.mask);
        UseEdition(c.edition);
        prompt.shown.clear();
        // A new form for each case, so no result or field text carries over.
        TfmModifyNetworkForm form;
        form.Prepare(found);
        form.findChild<QLineEdit*>(QStringLiteral("edt4"))->setText(QString::fromUtf8(c.mask));
        form.findChild<QLineEdit*>(QStringLiteral("edt5"))->setText(QString::fromUtf8(c.gateway));
        form.bt1Click();
        if (*c.box) {
            ASSERT_EQ(prompt.shown.size(), 1);
            EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(c.box));
            // A refused entry leaves the form's result false.
            EXPECT_FALSE(form.result());
        } else {
            EXPECT_TRUE(prompt.shown.isEmpty()) << prompt.texts().join('|').toStdString();
            EXPECT_TRUE(form.result());
        }
    }
    // The text that a successful change writes to the log, built from the controller's MAC and
    // port.
    const QString values = QStringLiteral("SN:223456789, Mac:%1, IP:127.0.0.2, Mask:255.255.255.0, Port:%2 ").arg(found.MAC).arg(port);
    // Rows read "1.<operator>.<text>"; one change in each edition, in its words.
    QStringList changes = logTexts().filter(values);
    for (QString& row : changes)
        row = row.section(QLatin1Char('.'), 2);
    EXPECT_EQ(changes, QStringList({QStringLiteral("Modify Network Parameters: ") + values, QStringLiteral("修改网络参数: ") + values}));

    // A controller that does not answer: the failure box.
    sim.setOffline(223456789, true);
    for (const auto& [edition, start] : {std::pair{Edition::English, "Modifying the network parameters failed: "},
                                         std::pair{Edition::Chinese, "修改网络参数失败："}}) {
        SCOPED_TRACE(EditionName(edition));
        UseEdition(edition);
        prompt.shown.clear();
        TfmModifyNetworkForm form;
        form.Prepare(found);
        form.findChild<QLineEdit*>(QStringLiteral("edt4"))->setText(QStringLiteral("255.255.255.0"));
        form.findChild<QLineEdit*>(QStringLiteral("edt5"))->setText(QStringLiteral("127.0.0.1"));
        form.bt1Click();
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_TRUE(prompt.shown[0].text.startsWith(QString::fromUtf8(start))) << prompt.shown[0].text.toStdString();
        EXPECT_FALSE(form.result());
    }
}

// The timed tasks' list shows the door and control columns in the edition's
// words; the task keeps its door 0 and control number.
TEST_F(EnglishTest, TimedTaskListShowsItsTextsInTheEditionsLanguage)
{
    const auto english = qScopeGuard([] { UseEdition(Edition::English); });
    // Three control numbers with the texts each edition shows for them.
    const struct {
        int control;
        const char* english;
        const char* chinese;
    } tasks[] = {
        {0, "0. Online", "0. 在线"},
        {6, "6. (In) Card + Password", "6. （进门）刷卡 + 密码"},
        {10, "10. Act Once", "10. 动作一次"},
    };
    for (const auto& t : tasks) {
        t_b_ControllerTaskListRecord r;
        // The record is cleared before its fields are set, so only these fields differ from the
        // cleared values.
        BLL->SQL.ClearControllerTaskList(r);
        r.RowState = 1;
        r.DoorID = 0;
        r.DoorControl = t.control;
        r.Monday = 1;
        // A save must report 1; otherwise the SQL error is shown.
        ASSERT_EQ(BLL->SQL.SaveControllerTaskList(r), 1) << BLL->SQL.LastError.toStdString();
    }
    for (const Edition e : {Edition::English, Edition::Chinese}) {
        SCOPED_TRACE(EditionName(e));
        UseEdition(e);
        TfmControllerTaskManagerForm form;
        form.LoadTasks();
        ASSERT_EQ(form.model()->rowCount(), 3);
        for (int i = 0; i < 3; ++i) {
            // Column 11 shows door 0 as all doors and column 12 shows the control text; rows
            // follow the order in which the tasks were saved.
            EXPECT_EQ(form.model()->text(i, 11), e == Edition::English ? "All Doors" : "全部门");
            EXPECT_EQ(form.model()->text(i, 12), QString::fromUtf8(e == Edition::English ? tasks[i].english : tasks[i].chinese));
        }
    }
    // After both editions have read the tasks, the stored door and control numbers are unchanged;
    // ordering by f_Id keeps the save order.
    EXPECT_EQ(QueryRows(BLL->SQL.Database(), QStringLiteral("select f_DoorID, f_DoorControl from t_b_ControllerTaskList order by f_Id")),
              QStringList({"0|0", "0|6", "0|10"}));
}

// The day labels of the automatic shift pattern tell the days apart.
TEST_F(EnglishTest, AutomaticShiftPatternLabelsTellTheDaysApart)
{
    const auto english = qScopeGuard([] { UseEdition(Edition::English); });
    const QDate monday(2026, 12, 14);
    // The date must be a Monday, because each start offset below is counted from it.
    ASSERT_EQ(monday.dayOfWeek(), 1);
    const struct {
        Edition edition;
        QStringList week;
    } cases[] = {
        {Edition::English, {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"}},
        {Edition::Chinese, {"一", "二", "三", "四", "五", "六", "日"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(EditionName(c.edition));
        UseEdition(c.edition);
        for (int start = 0; start < 7; ++start) { // from each weekday
            TfmAutoShiftDataForm form;
            form.LoadDialog();
            // Setting the start date relabels the grid for that weekday.
            form.edtFrom->setDate(monday.addDays(start));
            QStringList labels, expected;
            // Item 0 of each row is read; a missing item counts as an empty label.
            for (int i = 0; i < form.gd2->rowCount(); ++i) {
                labels << (form.gd2->item(i, 0) ? form.gd2->item(i, 0)->text() : QString());
                // Row i falls on weekday (start + i) mod 7: for example, with start 2 (Wednesday),
                // row 5 gets week[0], Monday, and row 6 gets Tuesday with the star.
                const QString day = c.week[(start + i) % 7];
                expected << (i % 7 == 6 ? day + QStringLiteral("  *") : day); // the last day of each week of the pattern
            }
            // The pattern has two weeks of rows; this is asserted before the lists are compared.
            ASSERT_EQ(labels.size(), 14);
            EXPECT_EQ(labels, expected) << start;
        }
    }
}
