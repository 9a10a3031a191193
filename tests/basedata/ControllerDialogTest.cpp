/*
 * Drives TfmControllerSet through its two steps. Step one takes the number, serial and connection;
 * step two shows a door page chosen by the serial's door count. Widgets are set by object name and
 * bt1 is clicked to advance. The tests check the recorded prompts and what lands in the
 * controller, door and reader tables. One Dialog instance may be prepared again with Prepare and
 * reused, as in the IP and modify tests.
 */
#include "BaseDataFixture.h"

#include "basedata/ControllerSet.h"
#include "basedata/ZoneForms.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "support/QueuedKeys.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>

namespace {

struct Dialog {
    TfmControllerSet dlg;
    template <class T>
    T* get(const char* name) const
    {
        // A missing widget is reported as a test failure with its object name.
        T* w = dlg.findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // bt1 is "下一步》" on step one and "确定" on step two, so two calls of next() go through the whole
    // wizard.
    void next() { get<QPushButton>("bt1")->click(); }
    void fill(const QString& sn, bool viaIp = false, const QString& ip = {}, const QString& port = {})
    {
        get<QLineEdit>("edtControllerSN")->setText(sn);
        (viaIp ? get<QRadioButton>("rb2") : get<QRadioButton>("rb1"))->setChecked(true);
        get<QLineEdit>("edtIP")->setText(ip);
        get<QLineEdit>("edtPort")->setText(port);
    }
    // Tests show index 0 for step one, 2 for the two-door page and 3 for the four-door page.
    int page() const { return get<QStackedWidget>("pgc")->currentIndex(); }
};

} // namespace

TEST_F(BaseDataTest, NewTwoDoorControllerGetsDefaultDoorsAndReaders)
{
    // Four stored controllers make the dialog propose number 5, which then appears as "m005" in
    // the door and reader names.
    for (int n = 1; n <= 4; ++n)
        addController(n, 100000000 + n);
    Dialog d;
    d.dlg.Prepare(2, 0);
    EXPECT_EQ(d.get<QLineEdit>("edtControllerNo")->text(), "5");
    EXPECT_EQ(d.get<QLineEdit>("edtControllerSN")->text(), "");
    EXPECT_TRUE(d.get<QCheckBox>("chkEnabled")->isChecked());
    EXPECT_TRUE(d.get<QRadioButton>("rb1")->isChecked());
    EXPECT_TRUE(d.get<QWidget>("pnlIP")->isHidden());
    EXPECT_EQ(d.get<QPushButton>("bt1")->text(), "下一步》");

    // A serial starting with 2 selects the two-door page. That page has 2 door rows and 4 reader
    // rows, an in and an out reader per door.
    d.fill("223000005");
    d.next();
    ASSERT_EQ(d.dlg.step(), 2) << lastMessage().toStdString();
    EXPECT_EQ(d.page(), 2); // the two-door page
    EXPECT_EQ(d.get<QPushButton>("bt1")->text(), "确定");
    const auto& page = d.dlg.doorPage(2);
    ASSERT_EQ(page.doors.size(), 2);
    EXPECT_EQ(page.doors[0].name->text(), "m005-1号");
    EXPECT_EQ(page.doors[1].name->text(), "m005-2号");
    EXPECT_EQ(page.doors[0].control->checkedId(), 0);
    EXPECT_EQ(page.doors[0].delay->value(), 3);
    ASSERT_EQ(page.readers.size(), 4);
    EXPECT_EQ(page.readers[1].nature->currentText(), "出门");

    d.next();
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    t_b_ControllerRecord c;
    ASSERT_TRUE(BLL->SQL.GetController(SqlText("where f_ControllerSN = ?", 223000005), c));
    EXPECT_EQ(c.ControllerNO, 5);
    EXPECT_EQ(c.IP, "");
    EXPECT_EQ(c.PORT, 60000);
    // Each door name is followed by ";  ", including the last.
    EXPECT_EQ(c.DoorNames, "m005-1号;  m005-2号;  ");
    EXPECT_EQ(column(QStringLiteral("select f_ReaderName || '|' || f_InOut || '|' || f_Attend from t_b_Reader "
                                    "where f_ControllerID = %1 order by f_ReaderNO")
                         .arg(c.ControllerID)),
              QStringList({"m005-1号-进门|进门|1", "m005-1号-出门|出门|1", "m005-2号-进门|进门|1",
                           "m005-2号-出门|出门|1"}));
    // Radio 0 is stored as control code 3, as DoorControlRadioMapsToStoredCodes also shows. Delay
    // 3 and first-card weekday 127 are the other defaults.
    EXPECT_EQ(column(QStringLiteral("select f_DoorName || '|' || f_DoorControl || '|' || f_DoorDelay || '|' || "
                                    "f_DoorEnabled || '|' || f_FirstCard_Weekday from t_b_Door where f_ControllerID = %1 "
                                    "order by f_DoorNO")
                         .arg(c.ControllerID)),
              QStringList({"m005-1号|3|3|1|127", "m005-2号|3|3|1|127"}));
    // The caches know the new controller.
    EXPECT_GE(BLL->FindControllerIndex(c.ControllerID), 0);
}

// The keyboard alone: a serial typed and Enter goes on to the doors
// ("下一步》") without storing; a door's name typed there and Enter presses
// "确定", which stores the controller.
TEST_F(BaseDataTest, ControllerWizardByKeyboard)
{
    // Enter in a field presses the dialog's bt1. The first Enter only moves to step two, so no
    // controller row exists yet. The second Enter stores the controller.
    RouteEnterInDialogs(qApp); // as the programs do at start
    Dialog d;
    d.dlg.Prepare(2, 0);
    d.dlg.show();
    const auto typeAndEnter = [&](QLineEdit* field, const char* text) {
        ASSERT_TRUE(FocusForKeys(field));
        ASSERT_TRUE(TypeOverQueued(field, QLatin1String(text)));
        QueueEnter(d.dlg.windowHandle());
        ASSERT_TRUE(DeliverQueuedKeys());
    };
    typeAndEnter(d.get<QLineEdit>("edtControllerSN"), "223000005");
    ASSERT_EQ(d.dlg.step(), 2) << lastMessage().toStdString();
    EXPECT_TRUE(d.dlg.isVisible());
    EXPECT_EQ(d.get<QPushButton>("bt1")->text(), "确定");
    EXPECT_EQ(count("t_b_Controller"), 0);

    typeAndEnter(d.dlg.doorPage(2).doors[0].name, "Gate");
    EXPECT_FALSE(d.dlg.isVisible());
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted) << lastMessage().toStdString();
    // With no stored controllers the proposed number is 1, so the untouched second door keeps its
    // default name "m001-2号".
    EXPECT_EQ(column("select f_DoorName from t_b_Door order by f_DoorNO"), QStringList({"Gate", "m001-2号"}));
}

TEST_F(BaseDataTest, DefaultDoorsByDoorCount)
{
    struct Case {
        int doors;
        QStringList readers;
    };
    // For four doors only the in readers are made, one per door. Zero doors gives none. Every
    // reader has DutyOnOff 3 and Attend 1.
    const Case cases[] = {
        {1, {"m007-1号-进门", "m007-1号-出门"}},
        {2, {"m007-1号-进门", "m007-1号-出门", "m007-2号-进门", "m007-2号-出门"}},
        {4, {"m007-1号-进门", "m007-2号-进门", "m007-3号-进门", "m007-4号-进门"}},
        {0, {}},
    };
    for (const Case& k : cases) {
        t_b_DoorRecordList doors;
        t_b_ReaderRecordList readers;
        BLL->MakeDefaultDoors(7, k.doors, doors, readers);
        EXPECT_EQ(doors.Count, k.doors);
        QStringList names;
        for (const auto& r : readers.Items) {
            names << r.ReaderName;
            EXPECT_EQ(r.DutyOnOff, 3);
            EXPECT_EQ(r.Attend, 1);
        }
        EXPECT_EQ(names, k.readers) << k.doors;
    }
}

TEST_F(BaseDataTest, ControllerDialogValidation)
{
    // This stored serial triggers the duplicate case.
    addController(1, 223456780);
    struct Case {
        const char* number;
        const char* sn;
        bool viaIp;
        const char* ip;
        const char* port;
        const char* message; // nullptr: step 2 reached
    };
    // Each case breaks one rule. 323456789 is refused although it has nine digits. Host names
    // without a dot, or starting with one, or containing a space are refused, while
    // door.example.com passes. Under rb1 the IP and port are not checked.
    const Case cases[] = {
        {"0", "123456789", false, "", "", "控制器编号输入错误"},
        {"x", "123456789", false, "", "", "控制器编号输入错误"},
        {"2", "", false, "", "", "控制器序列号SN输入错误(9位数字)"},
        {"2", "12345678", false, "", "", "控制器序列号SN输入错误(9位数字)"},
        {"2", "323456789", false, "", "", "控制器序列号SN输入错误(9位数字)"},
        {"2", "123456789", true, "", "60000", "请输入正确的IP地址"},
        {"2", "123456789", true, "localhost", "60000", "请输入正确的IP地址"},
        {"2", "123456789", true, ".example", "60000", "请输入正确的IP地址"},
        {"2", "123456789", true, "bad host!", "60000", "请输入正确的IP地址"},
        {"2", "123456789", true, "127.0.0.9", "0", "请输入正确的端口(1-65535)"},
        {"2", "123456789", true, "127.0.0.9", "65536", "请输入正确的端口(1-65535)"},
        {"2", "123456789", true, "127.0.0.9", "abc", "请输入正确的端口(1-65535)"},
        {"2", "223456780", false, "", "", "此控制器序列号SN已存在！"},
        {"2", "423456789", true, "door.example.com", "65535", nullptr},
        {"2", "123456789", false, "not checked", "not read", nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.sn) + " " + k.ip + " " + k.port);
        prompt.shown.clear();
        Dialog d;
        d.dlg.Prepare(2, 0);
        d.get<QLineEdit>("edtControllerNo")->setText(QString::fromUtf8(k.number));
        d.fill(QString::fromUtf8(k.sn), k.viaIp, QString::fromUtf8(k.ip), QString::fromUtf8(k.port));
        d.next();
        if (!k.message) {
            EXPECT_EQ(d.dlg.step(), 2) << lastMessage().toStdString();
            EXPECT_TRUE(prompt.shown.isEmpty());
            continue;
        }
        // A refusal keeps step one and page 0 and shows exactly one warning captioned "输入错误".
        EXPECT_EQ(d.dlg.step(), 1);
        EXPECT_EQ(d.page(), 0);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(k.message));
        EXPECT_EQ(prompt.shown[0].caption, "输入错误");
        EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Warning);
    }
    // No case reaches the save, so only the controller added at the start remains.
    EXPECT_EQ(count("t_b_Controller"), 1);
}

TEST_F(BaseDataTest, ControllerDialogStoresIpAndPortOnlyAcrossSegments)
{
    Dialog d;
    d.dlg.Prepare(2, 0);
    // The padding spaces show that the IP is trimmed before it is stored.
    d.fill("123456789", true, " 127.0.0.9 ", "60010");
    // With rb1 chosen at save time, the first controller keeps an empty IP and the default port
    // 60000 despite the typed values.
    d.get<QRadioButton>("rb1")->setChecked(true); // typed, then same segment again
    EXPECT_TRUE(d.get<QWidget>("pnlIP")->isHidden());
    d.next();
    d.next();
    d.dlg.Prepare(2, 0);
    d.fill("223456789", true, " 127.0.0.9 ", "60010");
    EXPECT_FALSE(d.get<QWidget>("pnlIP")->isHidden());
    d.next();
    d.next();
    EXPECT_EQ(column("select f_ControllerSN || '|' || f_IP || '|' || f_PORT from t_b_Controller order by f_ControllerNO"),
              QStringList({"123456789||60000", "223456789|127.0.0.9|60010"}));
}

TEST_F(BaseDataTest, EmptyDoorNameOrNatureSavesNothingUntilCorrected)
{
    Dialog d;
    d.dlg.Prepare(2, 0);
    d.fill("223456789");
    d.next();
    const auto& page = d.dlg.doorPage(2);
    // A name made only of spaces counts as empty, and the save is refused with nothing stored.
    page.doors[1].name->setText("   ");
    d.next();
    EXPECT_EQ(lastMessage(), "门名称，不能为空");
    EXPECT_EQ(d.dlg.step(), 2);
    EXPECT_EQ(count("t_b_Controller"), 0);
    page.doors[1].name->setText(" Back door ");
    // Index -1 leaves the reader's nature empty, which triggers the second refusal.
    page.readers[2].nature->setCurrentIndex(-1);
    d.next();
    EXPECT_EQ(lastMessage(), "读卡器性质，不能为空");
    EXPECT_EQ(count("t_b_Controller"), 0);
    // Index 1 is "出門"-type out, so reader 3 becomes "Back door-出门" rather than an in reader.
    // Unchecking attend stores 0 for reader 4.
    page.readers[2].nature->setCurrentIndex(1);
    page.readers[3].attend->setChecked(false);
    d.next();
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted);
    EXPECT_EQ(column("select f_ReaderName || '|' || f_Attend from t_b_Reader order by f_ReaderNO"),
              QStringList({"m001-1号-进门|1", "m001-1号-出门|1", "Back door-出门|1", "Back door-出门|0"}));
    EXPECT_EQ(column("select f_DoorNames from t_b_Controller"), QStringList({"m001-1号;  Back door;  "}));
}

TEST_F(BaseDataTest, DoorControlRadioMapsToStoredCodes)
{
    // Stored code 3 and code 0 both show as radio 0. The save turns radio 0 into 3, so a stored 0
    // is written back as 3.
    EXPECT_EQ(TfmControllerSet::ControlIndex(3), 0);
    EXPECT_EQ(TfmControllerSet::ControlIndex(0), 0);
    EXPECT_EQ(TfmControllerSet::ControlIndex(1), 1);
    EXPECT_EQ(TfmControllerSet::ControlIndex(2), 2);
    const int id = addController(1, 423456789);
    // Stored codes 3, 1, 2, 0 show as radio 0, 1, 2, 0.
    BLL->SQL.ExecSQL(SqlText("update t_b_Door set f_DoorControl = case f_DoorNO when 1 then 3 when 2 then 1 "
                             "when 3 then 2 else 0 end, f_DoorDelay = f_DoorNO * 10"));
    Dialog d;
    // The dialog is loaded with the only stored controller, whose 423 serial selects the four-door
    // page (index 3).
    d.dlg.Prepare(1, 1);
    EXPECT_EQ(d.get<QLineEdit>("edtControllerSN")->text(), "423456789");
    d.next();
    ASSERT_EQ(d.dlg.step(), 2);
    EXPECT_EQ(d.page(), 3);
    const auto& page = d.dlg.doorPage(4);
    QList<int> shown;
    for (const auto& row : page.doors)
        shown << row.control->checkedId();
    EXPECT_EQ(shown, QList<int>({0, 1, 2, 0}));
    EXPECT_EQ(page.doors[3].delay->value(), 40);
    // Radios 2, 0, 1, 2 are stored as 2, 3, 1, 2.
    const int radios[] = {2, 0, 1, 2};
    for (int i = 0; i < 4; ++i)
        page.doors[i].control->button(radios[i])->click();
    // Disabling door 1 gives its row "2|0".
    page.doors[0].enabled->setChecked(false);
    d.next();
    EXPECT_EQ(d.dlg.result(), QDialog::Accepted) << lastMessage().toStdString();
    EXPECT_EQ(column(QStringLiteral("select f_DoorControl || '|' || f_DoorEnabled from t_b_Door where f_ControllerID = %1 "
                                    "order by f_DoorNO")
                         .arg(id)),
              QStringList({"2|0", "3|1", "1|1", "2|1"}));
}

TEST_F(BaseDataTest, ModifyKeepsNumberAndRefusesAnotherControllersOrAnotherDoorCountsSerial)
{
    addController(1, 223456789);
    addController(2, 223456790);
    Dialog d;
    struct Case {
        const char* sn;
        const char* message;
    };
    // The first case is controller 2's serial. The second is a four-door serial for a two-door
    // controller, which is refused because doors, readers and rights would no longer match.
    const Case cases[] = {
        {"223456790", "此控制器序列号SN已存在！"},
        {"423456791", "此序列号SN是4门控制器，原控制器是2门控制器，门、读卡器和权限将不再对应，不能修改。请删除原控制器后再添加。"},
    };
    for (const Case& k : cases) {
        prompt.shown.clear();
        d.dlg.Prepare(1, 1);
        d.fill(QString::fromUtf8(k.sn));
        d.next();
        EXPECT_EQ(d.dlg.step(), 1);
        EXPECT_EQ(lastMessage(), QString::fromUtf8(k.message));
    }
    // Its own serial number, and another of the same door count, are accepted.
    for (const char* sn : {"223456789", "223456791"}) {
        prompt.shown.clear();
        d.dlg.Prepare(1, 1);
        d.fill(QString::fromUtf8(sn));
        d.get<QLineEdit>("edtNote")->setText("hall");
        d.next();
        d.next();
        EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    }
    EXPECT_EQ(column("select f_ControllerNO || '|' || f_ControllerSN || '|' || f_Note from t_b_Controller "
                     "order by f_ControllerNO"),
              QStringList({"1|223456791|hall", "2|223456790|"}));
    EXPECT_EQ(count("t_b_Door"), 4);
    EXPECT_EQ(count("t_b_Reader"), 8);
    // No department rows are made by the dialog.
    EXPECT_EQ(count("t_b_Group"), 0);
}

TEST_F(BaseDataTest, FailedSaveKeepsTheDialogOpenWithTheError)
{
    // Without the reader table the save fails partway. The rows checked below show the controller
    // and door inserts were undone, and step two stays open.
    BLL->SQL.ExecSQL(SqlText("drop table t_b_Reader"));
    Dialog d;
    d.dlg.Prepare(2, 0);
    d.fill("123456789");
    d.next();
    d.next();
    EXPECT_NE(d.dlg.result(), QDialog::Accepted);
    EXPECT_EQ(d.dlg.step(), 2);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("保存控制器失败：")) << prompt.shown[0].text.toStdString();
    EXPECT_EQ(prompt.shown[0].icon, PromptService::Icon::Error);
    EXPECT_EQ(count("t_b_Controller"), 0); // the insert was undone
    EXPECT_EQ(count("t_b_Door"), 0);
}

TEST_F(BaseDataTest, ControllerDialogZoneChoices)
{
    BLL->SQL.ExecSQL(SqlText("insert into t_b_Controller_Zone (f_ZoneName, f_ZoneNO) values ('East', 1), "
                             "('East\\Gate', 2)"));
    BLL->LoadZoneCache();
    // Items[1] is taken as the 'East\Gate' zone. The combo then shows a blank entry plus the two
    // zones, with this controller's zone selected.
    const int gate = BLL->ZoneList.Items[1].ZoneID;
    addController(1, 123456789, {}, 60000, gate);
    Dialog d;
    d.dlg.Prepare(1, 1);
    auto* zones = d.get<QComboBox>("cbbAreas");
    ASSERT_EQ(zones->count(), 3);
    EXPECT_EQ(zones->itemText(0), "");
    EXPECT_EQ(zones->currentText(), "East\\Gate");
    zones->setCurrentIndex(1);
    d.next();
    d.next();
    // Choosing index 1, the first zone after the blank, stores ZoneList.Items[0]'s ID.
    EXPECT_EQ(column("select f_ZoneID from t_b_Controller"), QStringList({QString::number(BLL->ZoneList.Items[0].ZoneID)}));

    // 区域管理 opens the zone manager; its closing reloads the choices.
    WhenModal([](QWidget* w) {
        auto* manager = qobject_cast<TfmZoneManagerForm*>(w);
        ASSERT_NE(manager, nullptr);
        WhenModal([](QWidget* w2) {
            w2->findChild<QLineEdit*>("edtName")->setText("West");
            w2->findChild<QPushButton*>("btnOK")->click();
            WhenModal([](QWidget* m) { static_cast<QDialog*>(m)->reject(); });
        });
        manager->findChild<QPushButton*>("btBaseSet_Depart_AddTop")->click();
    });
    d.dlg.Prepare(1, 1);
    d.get<QPushButton>("bt3")->click();
    EXPECT_EQ(zones->count(), 4);
    EXPECT_EQ(zones->itemText(3), "West");
    EXPECT_EQ(zones->currentIndex(), 0);
}
