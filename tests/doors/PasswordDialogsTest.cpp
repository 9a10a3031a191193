// Door passwords: reader switches, PIN state and PIN changes, super passwords.
#include "DoorsFixture.h"

#include "common/FormHelpers.h"
#include "common/PickLists.h"
#include "doors/PasswordForms.h"
#include "support/QueuedKeys.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>

namespace {

// One two-door controller with readers 1 and 2, and department 财务 holding u1, while u2 has no
// department.
class PasswordTest : public DoorsTest {
protected:
    void SetUp() override
    {
        DoorsTest::SetUp();
        controller = addDoorController(223456789, QStringLiteral("门"));
        r1 = addReader(controller, 1, QStringLiteral("读头1"));
        r2 = addReader(controller, 2, QStringLiteral("读头2"));
        group = addGroup(QStringLiteral("财务"));
        u1 = addUser(QStringLiteral("001"), QStringLiteral("张三"), 1001, group);
        u2 = addUser(QStringLiteral("002"), QStringLiteral("李四"), 1002);
    }
    t_b_ReaderRecord reader(int id)
    {
        t_b_ReaderRecord r;
        EXPECT_TRUE(BLL->SQL.GetReaderByID(id, r));
        return r;
    }
    int pinOf(int consumerID)
    {
        t_b_ConsumerRecord c;
        EXPECT_TRUE(BLL->SQL.GetConsumerByID(consumerID, c));
        return c.PIN;
    }
    // Column 4 is the switch column of both reader grids.
    bool setBox(TCheckRowsModel* m, int row, bool on)
    {
        return m->setData(m->index(row, 4), on ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
    }

    int controller = 0, r1 = 0, r2 = 0, group = 0, u1 = 0, u2 = 0;
};

TEST_F(PasswordTest, ReaderSwitchesAreSavedAtOnceAndKeepEachOther)
{
    TfmPasswordManagerForm f;
    ASSERT_EQ(f.readers->rowCount(), 2);
    // The first four columns are the reader id, controller serial, reader number and reader name.
    EXPECT_EQ(rowText(f.readers, 0).mid(0, 4), (QStringList{QString::number(r1), QStringLiteral("223456789"),
                                                            QStringLiteral("1"), QStringLiteral("读头1")}));
    EXPECT_EQ(f.inputReaders->headerData(4, Qt::Horizontal).toString(), QStringLiteral("启用输入\"*卡号*密码#\"开门"));
    // Each grid saves only its own field: switching PasswordEnabled off leaves InputCardno_Enabled
    // at 1, and r1 stays untouched.
    ASSERT_TRUE(setBox(f.readers, 1, true));
    ASSERT_TRUE(setBox(f.inputReaders, 1, true));
    EXPECT_EQ(reader(r2).PasswordEnabled, 1);
    EXPECT_EQ(reader(r2).InputCardno_Enabled, 1);
    ASSERT_TRUE(setBox(f.readers, 1, false));
    EXPECT_EQ(reader(r2).PasswordEnabled, 0);
    EXPECT_EQ(reader(r2).InputCardno_Enabled, 1);
    EXPECT_EQ(reader(r1).PasswordEnabled, 0);

    // A reader gone meanwhile: the box stays and the error is shown.
    ASSERT_EQ(BLL->SQL.DeleteReader(r1), 1);
    EXPECT_FALSE(setBox(f.readers, 0, true));
    EXPECT_EQ(f.readers->check(0, 4), 0);
    EXPECT_EQ(errors().size(), 1);
}

TEST_F(PasswordTest, PinStateFollowsTheConfiguredDefaultAndPinsAreChecked)
{
    RunValues.Security.DefaultPin = QStringLiteral("902716");
    TfmPasswordManagerForm f;
    ASSERT_EQ(f.users->rowCount(), 2);
    // Column 4 shows the PIN state against the configured default, and the last column is the
    // consumer id.
    EXPECT_EQ(rowText(f.users, 0), (QStringList{QStringLiteral("001"), QStringLiteral("张三"), QStringLiteral("1001"),
                                                QStringLiteral("财务"), QStringLiteral("未修改"), QString::number(u1)}));
    // Filtering by department leaves only u1, since u2 has none.
    f.cbbGroups->setCurrentIndex(f.cbbGroups->findText(QStringLiteral("财务")));
    EXPECT_EQ(f.users->rowCount(), 1);

    // One PIN form from the manager is reused for every case.
    TfmModifyPinForm& pin = *f.pinForm();
    // Refused inputs are empty, different twice, 0, seven digits, negative and non-digit; the
    // accepted range is 1 to 999999. Each refusal shows one error and leaves u1's PIN at 902716.
    struct Case {
        const char* first;
        const char* second;
        const char* error;
    } refused[] = {{"", "", "请输入新密码！"},
                   {"1234", "4321", "2次输入的密码必须相同！"},
                   {"0", "0", "请输入大于0，不超过六位数的密码"},
                   {"1000000", "1000000", "请输入大于0，不超过六位数的密码"},
                   {"-5", "-5", "请输入大于0，不超过六位数的密码"},
                   {"abc", "abc", "请输入大于0，不超过六位数的密码"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.first);
        // Prompts are cleared each round, so errors() holds only this case's message.
        prompt.shown.clear();
        ASSERT_TRUE(pin.Open(u1));
        pin.edtPIn1->setText(QString::fromUtf8(c.first));
        pin.edtPIn2->setText(QString::fromUtf8(c.second));
        pin.bt1Click();
        EXPECT_EQ(errors(), QStringList{QString::fromUtf8(c.error)});
        EXPECT_EQ(pinOf(u1), 902716);
    }
    ASSERT_TRUE(pin.Open(u1));
    EXPECT_EQ(pin.windowTitle(), QStringLiteral("修改密码：[张三]"));
    // A leading zero is accepted; the PIN is stored as the number 12345.
    pin.edtPIn1->setText(QStringLiteral("012345"));
    pin.edtPIn2->setText(QStringLiteral("012345"));
    prompt.shown.clear();
    pin.bt1Click();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("修改成功！")});
    EXPECT_EQ(pinOf(u1), 12345);
    // Refilled, the state reads changed, because 12345 differs from the default 902716.
    f.FillUsers();
    EXPECT_EQ(f.users->row(0).value(4), QStringLiteral("已修改"));

    // Against the configured default, not a built-in one.
    RunValues.Security.DefaultPin = QStringLiteral("12345");
    f.FillUsers();
    EXPECT_EQ(f.users->row(0).value(4), QStringLiteral("未修改"));
}

TEST_F(PasswordTest, SuperPasswordsAreCheckedStoredMaskedAndDeleted)
{
    TfmPasswordManagerForm f;
    // Seven digits are out of range, so nothing is added.
    f.edt1->setText(QStringLiteral("1234567"));
    f.bt3Click();
    EXPECT_EQ(errors(), QStringList{QStringLiteral("请输入大于0，不超过六位数的密码")});
    EXPECT_EQ(f.passwords->rowCount(), 0);

    f.edt1->setText(QStringLiteral("4321"));
    // Entry 0 means all readers and is stored as f_BAll 1 with ReaderID 0. A single reader is
    // stored as f_BAll 0 with its id.
    f.cbbReaders->setCurrentIndex(0); // "(全部)"
    f.bt3Click();
    f.edt1->setText(QStringLiteral("99"));
    f.cbbReaders->setCurrentIndex(f.cbbReaders->findText(QStringLiteral("读头2")));
    f.bt3Click();
    EXPECT_EQ(shownTexts().last(), QStringLiteral("添加成功!"));
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT f_Password, f_BAll, f_ReaderID FROM t_b_ReaderPassword ORDER BY f_Id")),
              (QStringList{QStringLiteral("4321:1:0"), QStringLiteral("99:0:%1").arg(r2)}));
    ASSERT_EQ(f.passwords->rowCount(), 2);
    // Passwords are masked with one asterisk per character: 4321 shows as four asterisks, 99 as
    // two. The second column names the reader, or 全部 for all.
    EXPECT_EQ(f.passwords->row(0).mid(0, 2), (QStringList{QStringLiteral("****"), QStringLiteral("全部")}));
    EXPECT_EQ(f.passwords->row(1).mid(0, 2), (QStringList{QStringLiteral("**"), QStringLiteral("读头2")}));

    f.gd3->selectRow(0);
    // Deletes the selected row, so only 99 remains in the table and the grid.
    f.bt4Click();
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT f_Password FROM t_b_ReaderPassword")), QStringList{QStringLiteral("99")});
    ASSERT_EQ(f.passwords->rowCount(), 1);
}

// A super password typed on the keyboard and Enter: "添加" beside the field
// adds it and the dialog stays open; "确定", which closes the dialog with
// "需上传设置后起效！", is not pressed. While a typed password waits for
// "添加", Enter on the other tab's department presses nothing; Enter in the
// reader beside the field adds it, and then Enter there presses "确定".
TEST_F(PasswordTest, EnterInTheSuperPasswordAddsIt)
{
    // Installed on the whole application before the dialog opens, so Enter in it goes through the
    // same routing as in the programs.
    RouteEnterInDialogs(qApp); // as the programs do at start
    struct Step {
        const char* typed; // into the password first, when given
        const char* enterIn;
        bool open;
        QStringList listed, shown;
    };
    // The steps in order: Enter in edt1 adds 135790. Then 24680 is typed and Enter in the
    // department field of the other tab adds nothing. Enter in the reader field adds the waiting
    // 24680. With nothing waiting, Enter in the department field presses 确定 and closes the dialog.
    const Step steps[] = {
        {"135790", "edt1", true, {"******|全部"}, {"添加成功!"}},
        {"24680", "cbbGroups", true, {"******|全部"}, {"添加成功!"}},
        {nullptr, "cbbReaders", true, {"******|全部", "*****|全部"}, {"添加成功!", "添加成功!"}},
        {nullptr, "cbbGroups", false, {"******|全部", "*****|全部"}, {"添加成功!", "添加成功!", "需上传设置后起效！"}},
    };
    int done = 0;
    onNextModal([&](QDialog* d) {
        auto* f = static_cast<TfmPasswordManagerForm*>(d);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.enterIn);
            ASSERT_TRUE(d->isVisible());
            if (step.typed) {
                // Tab 2 holds the super password field; it must be current for the field to take
                // focus.
                f->pgc1->setCurrentIndex(2); // 超级通行密码
                ASSERT_TRUE(FocusForKeys(f->edt1));
                ASSERT_TRUE(TypeOverQueued(f->edt1, QLatin1String(step.typed)));
            }
            auto* field = d->findChild<QWidget*>(QLatin1String(step.enterIn));
            // A field's parent widget is its tab page, so this brings the field's tab to the front
            // before it is focused.
            f->pgc1->setCurrentWidget(field->parentWidget());
            ASSERT_TRUE(FocusForKeys(field));
            QueueEnter(d->windowHandle());
            // Delivers the typed keys and the Enter in queue order, so the dialog handles them as
            // a user's key presses.
            ASSERT_TRUE(DeliverQueuedKeys());
            EXPECT_EQ(d->isVisible(), step.open);
            QStringList listed;
            // Each row is joined as "mask|reader" to compare with step.listed.
            for (int r = 0; r < f->passwords->rowCount(); ++r)
                listed << f->passwords->row(r).mid(0, 2).join(QLatin1Char('|'));
            EXPECT_EQ(listed, step.listed);
            EXPECT_EQ(shownTexts(), step.shown);
            ++done;
        }
    });
    main->action(QStringLiteral("actPasswordManage"))->trigger();
    // All four steps run inside the modal dialog, so done reaches 4 only when no step's assertion
    // ended the callback early.
    EXPECT_EQ(done, 4);
    // Both typed passwords were added with the reader field left on all readers, hence 1:0.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT f_Password, f_BAll, f_ReaderID FROM t_b_ReaderPassword ORDER BY f_Id")),
              (QStringList{QStringLiteral("135790:1:0"), QStringLiteral("24680:1:0")}));
}

TEST_F(PasswordTest, ActionShowsTheFirstTabReloaded)
{
    TfmPasswordManagerForm* shown = nullptr;
    onNextModal([&](QDialog* d) {
        shown = static_cast<TfmPasswordManagerForm*>(d);
        // The first show starts on tab 0 with both readers.
        EXPECT_EQ(shown->pgc1->currentIndex(), 0);
        EXPECT_EQ(shown->readers->rowCount(), 2);
        // The dialog is left on tab 2 and closed with bt1, which shows the upload note.
        shown->pgc1->setCurrentIndex(2);
        click(d, "bt1");
    });
    main->action(QStringLiteral("actPasswordManage"))->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shownTexts().last(), QStringLiteral("需上传设置后起效！"));
    // A reader is added between the shows. The second show must be the same dialog, back on tab 0
    // and listing 3 readers, so it reloads each time it is shown.
    addReader(controller, 3, QStringLiteral("读头3"));
    onNextModal([&](QDialog* d) {
        EXPECT_EQ(d, shown);
        EXPECT_EQ(shown->pgc1->currentIndex(), 0);
        EXPECT_EQ(shown->readers->rowCount(), 3);
    });
    main->action(QStringLiteral("actPasswordManage"))->trigger();
}

} // namespace
