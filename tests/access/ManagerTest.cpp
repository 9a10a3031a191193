// The privilege manager: allow and forbid against existing rows, the
// uploads of the chosen doors' controllers and their failures.
#include "AccessFixture.h"

#include "access/PrivilegeManagerForm.h"
#include "common/UserPicker.h"

#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>

namespace {

// Controller A has doors a1..a4 on the default host and B has b1..b4 on 127.0.0.3. There is one
// segment, 5, and two cardholders with cards 1001 and 1002.
class ManagerTest : public AccessTest {
protected:
    static constexpr quint32 kA = 423000001, kB = 423000002;
    using Answer = PromptService::Answer;

    void SetUp() override
    {
        AccessTest::SetUp();
        a = controller(kA, QStringLiteral("a"));
        b = controller(kB, QStringLiteral("b"), QStringLiteral("127.0.0.3"));
        addSegment(5, QStringLiteral("白天"));
        u1 = addUser(QStringLiteral("001"), QStringLiteral("张三"), 1001);
        u2 = addUser(QStringLiteral("002"), QStringLiteral("李四"), 1002);
        RunValues.FunctionSwitches[0] = true; // operation log on
    }
    std::unique_ptr<TfmPrivilegeManagerForm> form()
    {
        // The lists are loaded before a test gets the form, so `pick` can find the seeded IDs.
        auto f = std::make_unique<TfmPrivilegeManagerForm>(main.get());
        f->LoadLists();
        return f;
    }
    // Moves the rows with these IDs to the chosen list, one by one in this order.
    static void pick(TPickLists* lists, const QList<int>& ids)
    {
        for (int id : ids) {
            // The row is looked up again for each ID, because each move shrinks the available list
            // and shifts the rows after it.
            const QList<int> all = lists->availableModel()->ids();
            const int row = all.indexOf(id);
            ASSERT_GE(row, 0) << id;
            selectRows(lists->available(), {row});
            lists->oneButton()->click();
        }
    }
    void setSegment(TfmPrivilegeManagerForm& f, int seg) { f.segments()->setCurrentIndex(f.segments()->findData(seg)); }
    QString recID(int consumer, int door)
    {
        // The record ID of the user's row on the door tells a row left in place from one deleted
        // and written again.
        return BLL->SQL.GetFieldText(SqlText("select f_PrivilegeRecID from t_d_Privilege where f_ConsumerID = ? and f_DoorID = ?", consumer, door),
                                     QStringLiteral("f_PrivilegeRecID"));
    }

    QList<int> a, b;
    int u1 = 0, u2 = 0;
};

TEST_F(ManagerTest, AllowAndForbidOverExistingAndChosenSegments)
{
    // Each case runs an action over one user and door a1. For example, allow with existing segment
    // 5 and chosen 1 replaces the row with a new one on segment 1. Forbid with the same pair
    // deletes nothing, because the segments differ.
    struct Case {
        const char* action; // "bt13" allow, "bt7" forbid
        int existing;       // segment of the user's row on the door, 0 none
        int chosen;
        QStringList rows;   // the user's rows afterwards ("door:segment" with door a1)
        bool sameRow;       // the existing row is left as it was
        QString message;
    } cases[] = {
        {"bt13", 0, 1, {"a1:1"}, false, QStringLiteral("保存成功")},
        {"bt13", 1, 1, {"a1:1"}, true, QStringLiteral("保存成功")},
        {"bt13", 5, 1, {"a1:1"}, false, QStringLiteral("保存成功")},
        {"bt13", 5, 5, {"a1:5"}, true, QStringLiteral("保存成功")},
        {"bt7", 5, 1, {"a1:5"}, true, QStringLiteral("处理成功，删除了0条权限")},
        {"bt7", 5, 5, {}, false, QStringLiteral("处理成功，删除了1条权限")},
        {"bt7", 0, 5, {}, false, QStringLiteral("处理成功，删除了0条权限")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " existing " << c.existing << " chosen " << c.chosen);
        // Each case starts from an empty privilege table and a fresh form.
        BLL->SQL.ExecSQL(SqlText("delete from t_d_Privilege"));
        if (c.existing)
            addPrivilegeRow(u1, a[0], c.existing);
        addPrivilegeRow(u2, a[0], 5); // another user's row never changes
        // With no existing row this value means nothing; such cases have `sameRow` false, so it is
        // never compared.
        const QString before = recID(u1, a[0]);
        auto f = form();
        pick(f->users()->lists(), {u1});
        pick(f->doors(), {a[0]});
        setSegment(*f, c.chosen);
        prompt.shown.clear();
        // The single Yes answers the action's confirmation question.
        prompt.answers = {Answer::Yes};
        f->button(c.action)->click();
        QStringList expected;
        for (const QString& r : c.rows)
            expected << QStringLiteral("%1:%2:%3").arg(u1).arg(a[0]).arg(r.section(QLatin1Char(':'), 1));
        // The other user's row is expected last, which relies on u2's ID sorting after u1's.
        expected << QStringLiteral("%1:%2:5").arg(u2).arg(a[0]);
        EXPECT_EQ(privileges(), expected);
        if (c.sameRow)
            EXPECT_EQ(recID(u1, a[0]), before);
        ASSERT_FALSE(prompt.shown.isEmpty());
        EXPECT_EQ(prompt.shown.last().text, c.message);
        // After each action the button is enabled again and the progress bar hidden.
        EXPECT_TRUE(f->button(c.action)->isEnabled());
        EXPECT_TRUE(f->progress()->isHidden());
    }
    // Allow and forbid with a segment change only the database here; no card list is sent.
    EXPECT_TRUE(uploads.isEmpty()); // neither uploads
}

TEST_F(ManagerTest, SelectionChecksAndQuestionsChangeNothingUnlessYes)
{
    auto f = form();
    // With nothing picked, each button shows exactly one prompt, the user question. It comes
    // before any door check.
    for (const char* button : {"bt1", "bt13", "bt7", "bt14"}) {
        prompt.shown.clear();
        f->button(button)->click();
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, QStringLiteral("请选择哪些用户？")); // also with no door
    }
    pick(f->users()->lists(), {u1, u2});
    prompt.shown.clear();
    f->button("bt13")->click();
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("请选择哪些门？"));

    pick(f->doors(), {a[0], a[1], b[0]});
    prompt.shown.clear();
    // Answering No to each question leaves the database and the controllers untouched, as checked
    // below.
    prompt.answers = {Answer::No};
    f->button("bt1")->click();
    // The three buttons word the same 2-user, 3-door question in different ways.
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("允许2个用户有3扇门通行权限,确定吗？")});
    prompt.answers = {Answer::No};
    f->button("bt13")->click();
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("允许\r\n2个用户\r\n3扇门\r\n通行权限,确定吗？"));
    prompt.answers = {Answer::No};
    f->button("bt14")->click();
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("禁止 2个用户 3扇门 通行权限,确定吗？"));
    EXPECT_TRUE(privileges().isEmpty());
    EXPECT_TRUE(uploads.isEmpty());

    // A reload starts with both chosen lists empty; the segment choice lists the segments.
    f->LoadLists();
    EXPECT_EQ(f->users()->ChosenCount(), 0);
    EXPECT_EQ(f->doors()->chosenModel()->rowCount(), 0);
    EXPECT_EQ(f->segments()->itemText(0), QStringLiteral("任意时间有效"));
    EXPECT_EQ(f->segments()->itemText(1), QStringLiteral("5 白天"));
    EXPECT_EQ(f->zones()->itemText(0), QStringLiteral("(所有区域)"));
}

TEST_F(ManagerTest, ConsecutiveDoorsOfOneControllerShareAnUpload)
{
    auto f = form();
    pick(f->users()->lists(), {u1, u2});
    // The order a1, a2, b1, a3 gives three uploads. a1 and a2 are consecutive on A and share one,
    // b1 needs one for B, and a3 needs a new one for A. 2 users times 4 doors makes 8 rows.
    pick(f->doors(), {a[0], a[1], b[0], a[2]});
    prompt.answers = {Answer::Yes};
    f->button("bt1")->click();
    EXPECT_EQ(uploads, (QList<int>{int(kA), int(kB), int(kA)}));
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("处理成功"));
    EXPECT_EQ(privileges().size(), 8);
    EXPECT_TRUE(sim->hasCard(kA, 1001));
    EXPECT_TRUE(sim->hasCard(kB, 1002));
    EXPECT_TRUE(logTexts().last().endsWith(QStringLiteral("添加删除权限：允许2个用户有4扇门通行权限")));

    // Forbidding and uploading removes the cards from the controllers.
    uploads.clear();
    prompt.answers = {Answer::Yes};
    // Forbid over the same picks deletes all 8 rows and uploads in the same controller order.
    f->button("bt14")->click();
    EXPECT_EQ(uploads, (QList<int>{int(kA), int(kB), int(kA)}));
    EXPECT_TRUE(privileges().isEmpty());
    EXPECT_FALSE(sim->hasCard(kA, 1001));
    EXPECT_EQ(prompt.shown.last().text, QStringLiteral("处理成功，删除了8条权限"));
    EXPECT_TRUE(logTexts().last().endsWith(QStringLiteral("添加删除权限：禁止2个用户有4扇门通行权限")));
}

TEST_F(ManagerTest, AFailingControllerAsksAndIsNamedAtTheEnd)
{
    const QString question = QStringLiteral("控制器通讯失败，是否继续下面操作？");
    enum Fault { Offline, Refused, Database };
    // Doors a1, b1, a2 are picked for one user. A is always uploaded first, and after B's failure
    // the answer decides whether a2 still goes to A.
    struct Case {
        const char* what;
        Fault fault;   // B does not answer, refuses the card list (component failure), or its rows cannot be read whole
        Answer goOn;
        QList<int> uploaded;
        bool restLeftOut;
    } cases[] = {
        {"offline, go on", Offline, Answer::Yes, {int(kA), int(kA)}, false},
        {"offline, stop", Offline, Answer::No, {int(kA)}, true},
        {"refused, go on", Refused, Answer::Yes, {int(kA), int(kB), int(kA)}, false},
        {"database, stop", Database, Answer::No, {int(kA)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BLL->SQL.ExecSQL(SqlText("delete from t_d_Privilege"));
        BLL->SQL.ExecSQL(SqlText("delete from t_d_doorFirstCardUsers"));
        sim->setOffline(kB, c.fault == Offline);
        // B refuses `UploadCards` only in the Refused case. A refused call is still recorded, so
        // kB appears in `uploaded`, while an offline B never reaches the recorder.
        sim->setFailure(kB, kvproto::Command::UploadCards, c.fault == Refused ? QStringLiteral("1") : QString());
        if (c.fault == Database) // a list filled to its capacity may have been cut
            BLL->SQL.ExecSQL(SqlText("with recursive n(i) as (select 1 union all select i + 1 from n where i < 20000) "
                                     "insert into t_d_doorFirstCardUsers (f_DoorID, f_ConsumerID) select ?, i + 100 from n",
                                     b[1]));
        uploads.clear();
        prompt.shown.clear();
        auto f = form();
        pick(f->users()->lists(), {u1});
        pick(f->doors(), {a[0], b[0], a[1]});
        // The first Yes confirms the allow; the second answers the question asked after B fails.
        prompt.answers = {Answer::Yes, c.goOn};
        f->button("bt1")->click();
        EXPECT_EQ(uploads, c.uploaded);
        const QStringList texts = shownTexts();
        // Exactly three prompts: the confirmation, the failure question, and the closing list of
        // controllers not uploaded.
        ASSERT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
        if (c.fault == Database)
            EXPECT_EQ(texts[1], QStringLiteral("因数据库的原因没有上传（不是通讯故障）：\r\n控制器 %1 的权限未上传："
                                               "首卡用户达到列表上限 20000 行，可能不完整\r\n是否继续下面操作？")
                                    .arg(kB));
        else
            EXPECT_EQ(texts[1], question);
        EXPECT_TRUE(texts[2].startsWith(QStringLiteral("以下控制器没有上传成功（数据库中的修改已保存）：")));
        EXPECT_TRUE(texts[2].contains(QStringLiteral("%1：").arg(kB)));
        // After No, A's remaining upload for a2 never runs and is listed as not executed.
        EXPECT_EQ(texts[2].contains(QStringLiteral("%1：未执行").arg(kA)), c.restLeftOut);
        EXPECT_FALSE(texts.contains(QStringLiteral("处理成功")));
        // One user times three doors: the saved rows stay whatever the answer.
        EXPECT_EQ(privileges().size(), 3); // the database changes stay
        EXPECT_TRUE(f->button("bt1")->isEnabled());
    }
}

} // namespace
