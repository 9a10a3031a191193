/*
 * Covers controller discovery: the search dialog, which lists answers from the emulated network,
 * the auto-add that turns those answers into controller rows, the checks that skip unusable
 * answers, and the dialog that writes new network settings to a controller. Most tests stop the
 * dialog's start timer and call Search directly, so results are ready at once. The emulator (sim)
 * can drop a controller or make a command fail, which exercises the error paths. Messages go
 * through the prompt stub, whose shown list tells the assertions whether any error was reported.
 */
#include "BaseDataFixture.h"

#include "basedata/ControllersPage.h"
#include "basedata/ModifyNetworkForm.h"
#include "basedata/SearchControllerForm.h"
#include "main/MainForm.h"

#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "common/TextTableModel.h"
#include "bll/KVBindBLLData.h"
#include "controller/KVBindComponent.h"
#include "bll/SearchAutoAdd.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

namespace {

// Reads one column of the search model from top to bottom as text.
QStringList modelColumn(TTextTableModel* m, int col)
{
    QStringList out;
    for (int r = 0; r < m->rowCount(); ++r)
        out << m->text(r, col);
    return out;
}

} // namespace

TEST_F(BaseDataTest, SearchRunsHalfASecondAfterOpeningAndListsTheEmulatedControllers)
{
    // Constructing the form arms a 500 ms timer and nothing is searched until it fires, so the
    // model starts empty. The timer is no longer active once the search has run.
    TfmSearchControllerForm form;
    EXPECT_EQ(form.windowTitle(), "搜索控制器");
    QStringList headings;
    for (int c = 0; c < form.model()->columnCount(); ++c)
        headings << form.model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    // Column 0 has an empty heading and holds a running row number.
    EXPECT_EQ(headings, QStringList({"", "产品序列号SN", "IP", "子网掩码", "默认网关", "PORT", "MAC地址", "电脑IP地址", "备注"}));
    EXPECT_TRUE(form.timer()->isActive());
    EXPECT_EQ(form.timer()->interval(), 500);
    EXPECT_EQ(form.model()->rowCount(), 0);
    // WaitFor spins until the emulated controllers have answered. The answer order is not fixed,
    // hence the sort below.
    ASSERT_TRUE(WaitFor([&] { return form.model()->rowCount() == 3; }, kLongWaitMs));
    EXPECT_FALSE(form.timer()->isActive());
    QStringList sns = modelColumn(form.model(), 1);
    sns.sort();
    EXPECT_EQ(sns, QStringList({"123456789", "223456789", "423456789"}));
    EXPECT_EQ(modelColumn(form.model(), 0), QStringList({"1", "2", "3"}));
    // Each row's IP and port match what the fixture's host and port helpers give for that SN, and
    // the note column is blank.
    for (int r = 0; r < 3; ++r) {
        const quint32 sn = form.model()->text(r, 1).toUInt();
        EXPECT_EQ(form.model()->text(r, 2), host(sn));
        EXPECT_EQ(form.model()->text(r, 5), QString::number(port(sn)));
        EXPECT_EQ(form.model()->text(r, 8), "");
    }
    EXPECT_TRUE(prompt.shown.isEmpty());

    // On demand.
    sim->removeController(kOneDoor);
    // bt12 searches again at once. With one controller removed only two rows remain, and the
    // button is enabled again afterwards.
    form.findChild<QPushButton*>("bt12")->click();
    EXPECT_EQ(form.model()->rowCount(), 2);
    EXPECT_TRUE(form.findChild<QPushButton*>("bt12")->isEnabled());
}

TEST_F(BaseDataTest, SearchThatCannotBeSentIsAnErrorNotAnEmptyNetwork)
{
    KVBindSettings s;
    // 300 is not a valid IPv4 octet, so the search request cannot be sent at all.
    s.SearchTargets = {QStringLiteral("300.1.2.3:60000")};
    KVBindBLLData data;
    // The broken binding replaces the global KVBind6100 only for the single Search call. It is
    // restored before any ASSERT could return early and leave it in place.
    TKVBind6100 broken(std::make_unique<KVBindComponent>(s), &data);
    TKVBind6100* saved = KVBind6100;
    KVBind6100 = &broken;
    TfmSearchControllerForm form;
    // The timer is stopped so the search runs exactly once, directly, under the broken binding.
    form.timer()->stop();
    form.Search();
    KVBind6100 = saved;
    EXPECT_EQ(form.model()->rowCount(), 0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("搜索失败：")) << prompt.shown[0].text.toStdString();
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Error);
}

TEST_F(BaseDataTest, AutoAddAddsNewAndUpdatesMovedControllers)
{
    addController(1, kTwoDoor, QStringLiteral("127.0.0.99"), 60000); // moved since
    addController(2, kFourDoor, host(kFourDoor), port(kFourDoor));      // as found
    TfmSearchControllerForm form;
    form.timer()->stop();
    form.Search();
    // Three controllers answer: one stored with a stale address, one stored exactly as found, and
    // one not yet stored.
    ASSERT_EQ(form.found().Count, 3);
    // bt9 runs auto-add over the found list.
    form.findChild<QPushButton*>("bt9")->click();
    ASSERT_EQ(prompt.shown.size(), 1);
    // The summary counts added plus updated (2). It lists the new SN, then the updated one after
    // 更新. The controller stored as found is not mentioned.
    EXPECT_EQ(prompt.shown[0].text, QStringLiteral("自动添加或更新:2个控制器\r\n123456789 \r\n更新:223456789"));
    EXPECT_EQ(prompt.shown[0].caption, "系统提示");
    // The moved controller takes the searched IP and port. The new one takes number 3, enabled, in
    // zone 0, and is stored with an empty IP.
    EXPECT_EQ(column("select f_ControllerNO || '|' || f_ControllerSN || '|' || f_IP || '|' || f_PORT || '|' || "
                     "f_Enabled || '|' || f_ZoneID from t_b_Controller order by f_ControllerNO"),
              QStringList({QStringLiteral("1|223456789|127.0.0.3|%1|1|0").arg(port(kTwoDoor)),
                           QStringLiteral("2|423456789|127.0.0.4|%1|1|0").arg(port(kFourDoor)),
                           QStringLiteral("3|123456789||%1|1|0").arg(port(kOneDoor))}));
    // The new controller's door and reader names are built from its number: door 1 of m003, with
    // an in reader and an out reader.
    EXPECT_EQ(column("select f_DoorNames from t_b_Controller where f_ControllerNO = 3"),
              QStringList({"m003-1号;  "}));
    EXPECT_EQ(column("select r.f_ReaderName from t_b_Reader r join t_b_Controller c on c.f_ControllerID = r.f_ControllerID "
                     "where c.f_ControllerNO = 3 order by r.f_ReaderNO"),
              QStringList({"m003-1号-进门", "m003-1号-出门"}));
    // The in-memory ControllerList matches the table after auto-add.
    EXPECT_EQ(BLL->ControllerList.Count, 3);
}

TEST(SearchAnswers, UnusableAnswersAreSkippedAndNamed)
{
    struct Case {
        TSearchControllerRecord r;
        QString problem, english; // as each edition names it
    };
    // Builds a record with only SN, IP and Port set. The other fields keep their defaults.
    auto rec = [](const char* sn, const char* ip, const char* port) {
        TSearchControllerRecord r;
        r.SN = QString::fromUtf8(sn);
        r.IP = QString::fromUtf8(ip);
        r.Port = QString::fromUtf8(port);
        return r;
    };
    // Each bad case differs from the valid first one in a single field. The SN has 8 or 10 digits,
    // an unaccepted leading digit, a letter or a sign. The IP has an octet over 255 or is empty.
    // The port is 0, above 65535 or not a number.
    const Case cases[] = {
        {rec("223456789", "127.0.0.3", "60000"), "", ""},
        {rec("12345678", "127.0.0.3", "60000"), "SN:12345678 序列号无效", "SN:12345678 invalid serial number"},
        {rec("1234567890", "127.0.0.3", "60000"), "SN:1234567890 序列号无效", "SN:1234567890 invalid serial number"},
        {rec("323456789", "127.0.0.3", "60000"), "SN:323456789 序列号无效", "SN:323456789 invalid serial number"},
        {rec("22345678x", "127.0.0.3", "60000"), "SN:22345678x 序列号无效", "SN:22345678x invalid serial number"},
        {rec("+23456789", "127.0.0.3", "60000"), "SN:+23456789 序列号无效", "SN:+23456789 invalid serial number"},
        {rec("223456789", "127.0.0.300", "60000"), "SN:223456789 IP无效(127.0.0.300)", "SN:223456789 invalid IP (127.0.0.300)"},
        {rec("223456789", "", "60000"), "SN:223456789 IP无效()", "SN:223456789 invalid IP ()"},
        {rec("223456789", "127.0.0.3", "0"), "SN:223456789 端口无效(0)", "SN:223456789 invalid port (0)"},
        {rec("223456789", "127.0.0.3", "65536"), "SN:223456789 端口无效(65536)", "SN:223456789 invalid port (65536)"},
        {rec("223456789", "127.0.0.3", "x"), "SN:223456789 端口无效(x)", "SN:223456789 invalid port (x)"},
    };
    // The scope guard restores the Chinese management edition when the test ends, so later tests
    // start in the default edition.
    const auto chinese = qScopeGuard([] { SetProgramKind(ProgramKind::Management); });
    // Each record is checked in both editions. An empty problem means the record is usable.
    for (const Case& k : cases) {
        SetProgramKind(ProgramKind::Management);
        EXPECT_EQ(SearchRecordProblem(k.r), k.problem) << k.r.SN.toStdString();
        SetProgramKind(ProgramKind::ManagementEnglish);
        EXPECT_EQ(SearchRecordProblem(k.r), k.english) << k.r.SN.toStdString();
    }
}

TEST_F(BaseDataTest, AutoAddSkipsUnusableAnswersAndSaysWhich)
{
    TSearchControllerList list;
    auto push = [&](const char* sn, const char* ip, const char* port) {
        TSearchControllerRecord r;
        r.SN = QString::fromUtf8(sn);
        r.IP = QString::fromUtf8(ip);
        r.Port = QString::fromUtf8(port);
        list.Items.push_back(r);
    };
    // Only the second record is usable. The first has a rejected SN, and the third has a port
    // above 65535.
    push("323456789", "127.0.0.3", "60000");
    push("423456789", "127.0.0.4", "60001");
    push("123456789", "127.0.0.2", "99999");
    // Count is set by hand to match Items because the list is filled directly.
    list.Count = 3;
    const TAutoAddResult result = AutoAddSearchedControllers(*BLL, list);
    // Skipped answers follow the added ones, in the order they were found, each with the text
    // SearchRecordProblem gives for it.
    EXPECT_EQ(result.message(), QStringLiteral("自动添加或更新:1个控制器\r\n423456789 \r\n跳过无效的搜索结果:\r\n"
                                               "SN:323456789 序列号无效\r\nSN:123456789 端口无效(99999)"));
    EXPECT_EQ(column("select f_ControllerSN from t_b_Controller"), QStringList({"423456789"}));
}

TEST_F(BaseDataTest, NetworkWriteThenSearchShowsTheNewParameters)
{
    TfmSearchControllerForm form;
    form.timer()->stop();
    form.Search();
    ASSERT_EQ(form.found().Count, 3);
    // Answer order is not fixed, so the row for the target SN is found by its text.
    int row = -1;
    for (int r = 0; r < 3; ++r)
        if (form.model()->text(r, 1) == "223456789")
            row = r;
    ASSERT_GE(row, 0);
    form.grid()->selectRow(row);
    // The new port is chosen to differ from the current one, whichever that is.
    const QString newPort = QString::number(port(kTwoDoor) == 60123 ? 60124 : 60123);
    // The network dialog opens filled from the selected row's SN, IP and port.
    WhenModal([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "IP配置");
        EXPECT_EQ(w->findChild<QLineEdit*>("edt1")->text(), "223456789");
        EXPECT_EQ(w->findChild<QLineEdit*>("edt3")->text(), "127.0.0.3");
        EXPECT_EQ(w->findChild<QSpinBox*>("edtSpin1")->value(), port(kTwoDoor));
        w->findChild<QLineEdit*>("edt3")->setText("127.0.0.33");
        w->findChild<QLineEdit*>("edt4")->setText("255.255.0.0");
        w->findChild<QLineEdit*>("edt5")->setText("127.0.0.1");
        w->findChild<QSpinBox*>("edtSpin1")->setValue(newPort.toInt());
        w->findChild<QPushButton*>("bt1")->click();
    });
    // bt1 opens the network dialog for the selected row. After the write, the form searches again,
    // which refreshes found().
    form.findChild<QPushButton*>("bt1")->click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    // Searched again: the emulator reports the written values.
    ASSERT_EQ(form.found().Count, 3);
    bool seen = false;
    for (const auto& r : form.found().Items) {
        if (r.SN != "223456789")
            continue;
        seen = true;
        EXPECT_EQ(r.IP, "127.0.0.33");
        EXPECT_EQ(r.Mask, "255.255.0.0");
        EXPECT_EQ(r.Gateway, "127.0.0.1");
        EXPECT_EQ(r.Port, newPort);
    }
    EXPECT_TRUE(seen);
    // Exactly one log entry records the successful write.
    EXPECT_EQ(column("select f_EventDesc from t_s_qvlog where f_EventDesc like '%修改网络参数%'").size(), 1);
}

TEST_F(BaseDataTest, NetworkWriteIsCheckedBeforeSendingAndAFailureIsReportedNotLogged)
{
    TfmSearchControllerForm form;
    form.timer()->stop();
    form.Search();
    ASSERT_EQ(form.found().Count, 3);
    TSearchControllerRecord found;
    for (const auto& r : form.found().Items)
        if (r.SN == "423456789")
            found = r;
    // networkForm gives direct access to the dialog, so Prepare and bt1 can be driven without a
    // modal loop.
    TfmModifyNetworkForm* net = form.networkForm();
    struct Case {
        const char* ip;
        const char* mask;
        const char* gateway;
        int port;
        const char* message;
    };
    // Each case spoils one field: an IP octet, a three-part mask, a gateway that is not an
    // address, or port 0.
    const Case cases[] = {
        {"127.0.0.300", "255.0.0.0", "127.0.0.1", 60000, "请输入正确的IP地址"},
        {"127.0.0.44", "255.0.0", "127.0.0.1", 60000, "请输入正确的子网掩码"},
        {"127.0.0.44", "255.0.0.0", "gateway", 60000, "请输入正确的默认网关"},
        {"127.0.0.44", "255.0.0.0", "127.0.0.1", 0, "请输入正确的端口(1-65535)"},
    };
    for (const Case& k : cases) {
        prompt.shown.clear();
        net->Prepare(found);
        net->findChild<QLineEdit*>("edt3")->setText(QString::fromUtf8(k.ip));
        net->findChild<QLineEdit*>("edt4")->setText(QString::fromUtf8(k.mask));
        net->findChild<QLineEdit*>("edt5")->setText(QString::fromUtf8(k.gateway));
        net->findChild<QSpinBox*>("edtSpin1")->setValue(k.port);
        // A bad field is refused before sending. The dialog shows the matching message, leaves
        // result false and keeps bt1 enabled for another try.
        net->findChild<QPushButton*>("bt1")->click();
        EXPECT_FALSE(net->result());
        EXPECT_EQ(lastMessage(), QString::fromUtf8(k.message));
        EXPECT_TRUE(net->findChild<QPushButton*>("bt1")->isEnabled());
    }
    // No WriteNetwork request reached the emulator during any of the four cases.
    EXPECT_EQ(sim->requestCount(kFourDoor, kvproto::Command::WriteNetwork), 0);

    // The controller refuses: reported, not logged, not taken as sent.
    sim->setFailure(kFourDoor, kvproto::Command::WriteNetwork, QStringLiteral("1"));
    prompt.shown.clear();
    net->Prepare(found);
    net->findChild<QLineEdit*>("edt3")->setText("127.0.0.44");
    // The mask and port keep the values Prepare loaded from the found record.
    net->findChild<QLineEdit*>("edt5")->setText("127.0.0.1");
    net->findChild<QPushButton*>("bt1")->click();
    EXPECT_FALSE(net->result());
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("修改网络参数失败：")) << prompt.shown[0].text.toStdString();
    // One request was sent, so this failure came from the controller's answer and not from the
    // input checks.
    EXPECT_EQ(sim->requestCount(kFourDoor, kvproto::Command::WriteNetwork), 1);
    // No answer at all (the controller is gone).
    sim->removeController(kFourDoor);
    prompt.shown.clear();
    // bt1 is pressed again with the same inputs. With no controller left to answer, the write
    // fails with the same kind of message.
    net->findChild<QPushButton*>("bt1")->click();
    EXPECT_FALSE(net->result());
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("修改网络参数失败：")) << prompt.shown[0].text.toStdString();
    // Neither failure was written to the log.
    EXPECT_TRUE(column("select f_EventDesc from t_s_qvlog where f_EventDesc like '%修改网络参数%'").isEmpty());
}

TEST_F(BaseDataTest, GettingStartedButtonOpensTheSearchAndTheListFollows)
{
    TMainForm& m = main();
    // The getting-started action opens the search modally. The handler waits for all three
    // answers, auto-adds them with bt9, then closes with bt2.
    WhenModal([](QWidget* w) {
        auto* form = qobject_cast<TfmSearchControllerForm*>(w);
        ASSERT_NE(form, nullptr);
        ASSERT_TRUE(WaitFor([&] { return form->found().Count == 3; }, kLongWaitMs));
        form->findChild<QPushButton*>("bt9")->click();
        form->findChild<QPushButton*>("bt2")->click();
    });
    m.action("actSearchController")->trigger();
    // Once the dialog closes, the main form's controller grid shows the three added controllers.
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("自动添加或更新:3个控制器\r\n"))) << lastMessage().toStdString();
    EXPECT_EQ(m.controllerGrid()->rowCount(), 3);
}
