#include "EditionWalk.h"
#include "EnterProbe.h"

#include "app/Features.h"
#include "attendance/BuildAttentReportForm.h"
#include "attendance/SchedulePage.h"
#include "cards/CardLostForm.h"
#include "doors/AntiBackForms.h"
#include "doors/PasswordForms.h"
#include "doors/WarnSetForms.h"
#include "access/ControlHolidayForm.h"
#include "attendance/ReportPage.h"
#include "basedata/ControllerTaskManagerForm.h"
#include "system/LedSettingForm.h"
#include "login/LoginDialog.h"
#include "system/AdminDialogs.h"
#include "system/SqalorForm.h"
#include "common/FormHelpers.h"
#include "main/MainForm.h"
#include "support/WaitFor.h"

#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "settings/RunValues.h"
#include "support/ProgramStart.h"
#include "support/Seeding.h"
#include "support/TempDir.h"
#include "kvsim/KvSim.h"
#include "settings/PubData.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QWindow>
#include <QFile>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <gtest/gtest.h>

namespace {

constexpr quint32 kSerial = 223456789; // two doors

// Every action of the main window the walk triggers, in this order. Lock,
// exit and the manual (an outside viewer) are left out.
const QStringList kActions = {
    "actBaseSet_Welcome", "actSearchController", "actAutoAddUser", "actPrivilegeManager", "actController",
    "actDepartment", "actConsumer", "actPrivilege", "actControlSeg", "actPeripheral", "actPasswordManage",
    "actAntiBack", "actInterLock", "actMoreCards", "actFirstCard", "actTaskList", "actConsole", "actCardRecords",
    "actRemoteOpen", "actLedSetup", "actAttReport", "actShiftNormal", "actShiftSet", "actShiftRule",
    "actShiftArrange", "actHoliday", "actLeave", "actSignIn", "actModifyPassword", "actBackup",
    "actExFunctions", "NOpLogs", "actAbout", "actSystemInfo", "actShowWelcome"};

// One edition started on a database with a controller on the emulator, a
// department, a cardholder and the switches of every feature on.
class EditionWalkTest : public ::testing::TestWithParam<ProgramKind> {
protected:
    void SetUp() override
    {
        SetProgramKind(GetParam());
        RunValues = TRunValues();
        if (GetParam() == ProgramKind::ManagementEnglish) {
            ASSERT_TRUE(QFile::copy(KV_EN_INI, dir.file("en.ini")));
            ASSERT_TRUE(QFile::copy(KV_RES_EN_INI, dir.file("ResEn.ini")));
        }
        const quint16 port = sim.addController(kSerial, QStringLiteral("127.0.0.2"), 0);
        dir.writeFile("KVR6100.ini",
                      GbkLines(QStringLiteral("[DB]\nDBType=1\n[Setting]\n3=1\n7=1\n26=1\n"
                                              "[Controller]\nSearchTargets=127.0.0.2:%1\n")
                                   .arg(port)));
        ApplicationCore::Options options;
        options.ledUnits = false;
        core = std::make_unique<ApplicationCore>(options);
        ASSERT_TRUE(StartProgramCore(dir, *core));
        RunValues.LoginOK = true;
        RunValues.OperatorName = QStringLiteral("admin");

        t_b_ControllerRecord c;
        BLL->SQL.ClearController(c);
        c.ControllerNO = 1;
        c.ControllerSN = kSerial;
        c.Enabled = 1;
        c.IP = QStringLiteral("127.0.0.2");
        c.PORT = port;
        t_b_DoorRecordList doors;
        t_b_ReaderRecordList readers;
        BLL->MakeDefaultDoors(1, DoorCountBySN(kSerial), doors, readers);
        c.DoorNames = TKVBLL::DoorNamesText(doors);
        ASSERT_GT(BLL->AddController(c, doors, readers), 0) << BLL->SQL.LastError.toStdString();
        const int group = SeedGroup(*BLL, QStringLiteral("Works"));
        const int consumer = SeedConsumer(*BLL, QStringLiteral("1001"), QStringLiteral("Ann Lee"), 3300001, group);
        // A privilege, so that the privileges page has a row to open.
        QSqlQuery q(BLL->SQL.Database());
        ASSERT_TRUE(q.prepare(QStringLiteral("INSERT INTO t_d_Privilege (f_ConsumerID, f_DoorID, f_ControlSegID, "
                                             "f_ControllerID, f_DoorNO) VALUES (?, 1, 1, 1, 1)")));
        q.addBindValue(consumer);
        ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    }
    void TearDown() override
    {
        if (core)
            core->DoneApplicationCore(false);
        core.reset();
        RunValues = TRunValues();
        SetProgramKind(ProgramKind::Management);
    }

    // The walk's texts; onWindow sees each window the walk opens; with
    // readData the cells of lists and status lines too.
    QStringList walk(const std::function<void(QWidget*, const QString&)>& onWindow = {}, bool readData = false)
    {
        EditionWalk walk;
        walk.onWindow = onWindow;
        walk.readData = readData;
        {
            TMainForm main([] { return nullptr; });
            InstallFeatures(&main);
            main.show();
            walk.walkMainWindow(&main, kActions);
            overflows = walk.overflows;
            main.close();
        }
        return walk.texts;
    }
    // The texts with the run's own values (folder, numbers) made neutral.
    QStringList neutral(const QStringList& texts) const
    {
        QStringList out;
        static const QRegularExpression digits(QStringLiteral("\\d+"));
        // A label that is only a weekday names the day of a date shown (today's, for one).
        static const QRegularExpression weekday(QStringLiteral("\\| label \\| 星期[一二三四五六日]$"));
        for (QString line : texts) {
            line.replace(dir.path(), QStringLiteral("<dir>/"));
            line.replace(digits, QStringLiteral("#"));
            line.replace(weekday, QStringLiteral("| label | <weekday>"));
            if (!out.contains(line))
                out << line;
        }
        return out;
    }

    TempProgramDir dir;
    KvSim sim;
    std::unique_ptr<ApplicationCore> core;
    QStringList overflows;
};

QStringList ReadLines(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList out;
    QTextStream in(&f);
    while (!in.atEnd())
        out << in.readLine();
    return out;
}

using ChineseWalk = EditionWalkTest;
using EnglishWalk = EditionWalkTest;
using EnterWalk = EditionWalkTest;

} // namespace

// The Chinese program shows the texts it always showed.
TEST_P(ChineseWalk, TextsUnchanged)
{
    QStringList texts = neutral(walk());
    static const QRegularExpression clock(QStringLiteral("^main \\| label \\| #-#-# #:#:# "));
    texts.removeIf([](const QString& t) { return clock.match(t).hasMatch(); });
    if (qEnvironmentVariableIsSet("KV_RECORD_TEXTS")) {
        QFile f(qEnvironmentVariable("KV_RECORD_TEXTS"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Text));
        QTextStream(&f) << texts.join(QLatin1Char('\n')) << '\n';
    }
    const QStringList recorded = ReadLines(QStringLiteral(KV_CHINESE_TEXTS));
    ASSERT_FALSE(recorded.isEmpty());
    QStringList lost, added;
    for (const QString& t : recorded)
        if (!texts.contains(t))
            lost << t;
    for (const QString& t : texts)
        if (!recorded.contains(t))
            added << t;
    EXPECT_TRUE(lost.isEmpty()) << "no longer shown:\n" << lost.join('\n').toStdString();
    EXPECT_TRUE(added.isEmpty()) << "new:\n" << added.join('\n').toStdString();
}

// The English edition shows no Chinese text and no cut text, in what its
// windows show from the start and in what lists and status lines are
// filled with as they are used.
TEST_P(EnglishWalk, EnglishEverywhere)
{
    // Rows whose lists the program words partly itself: a timed task for all
    // doors, a shift and a holiday of the access constraints.
    for (const char* sql : {"INSERT INTO t_b_ControllerTaskList (f_BeginYMD, f_EndYMD, f_OperateTime, f_Monday, f_DoorID, "
                            "f_DoorControl, f_Notes) VALUES ('2026-01-01 00:00:00', '2026-12-31 00:00:00', "
                            "'1899-12-30 08:00:00', 1, 0, 6, 'n')",
                            "INSERT INTO t_b_ShiftSet (f_ShiftID, f_ShiftName, f_ReadTimes, f_OnDuty1, f_OffDuty1) VALUES "
                            "(1, 'Day', 2, '1899-12-30 08:00:00', '1899-12-30 17:00:00')",
                            "INSERT INTO t_b_ControlHolidays (f_BeginYMDHMS, f_EndYMDHMS, f_forceWork, f_Notes) VALUES "
                            "('2026-05-01 00:00:00', '2026-05-03 00:00:00', 0, 'May')"}) {
        QSqlQuery q(BLL->SQL.Database());
        ASSERT_TRUE(q.exec(QLatin1String(sql))) << q.lastError().text().toStdString();
    }
    const QStringList texts = walk({}, true);
    // Names kept in the database are data, shown as they were stored.
    QStringList data;
    for (const char* sql : {"SELECT f_DoorName FROM t_b_Door", "SELECT f_ReaderName FROM t_b_Reader",
                            "SELECT f_GroupName FROM t_b_Group", "SELECT f_ZoneName FROM t_b_Controller_Zone"})
        data << QueryRows(BLL->SQL.Database(), QLatin1String(sql));
    data.removeAll(QString());
    // A longer name first: a reader's name holds its door's.
    std::sort(data.begin(), data.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QStringList chinese;
    for (QString t : texts) {
        for (const QString& value : data)
            t.replace(value, QStringLiteral("<data>"));
        if (HasCjk(t))
            chinese << t;
    }
    chinese = neutral(chinese);
    EXPECT_GT(texts.size(), 500);
    // The Parts' own English words, where they are shown.
    const char* const expected[] = {
        "main | button | 1. Search, Add Controllers",
        "main | item | (All Zones)",
        "TfmPrivilegeManagerForm#fmPrivilegeManagerForm | item | Free Time",
        "main | heading | User Id",
        "TfmSetAttendenceForm#fmSetAttendenceForm | title | Attendance Normal Shift Configuation",
        "TfmAttentSupperSetForm#fmAttentSupperSetForm | title | Shift Normal Option",
        "actRemoteOpen > question | text | Open the doors remotely?",
        "TfmPrivilegeCopyForm#fmPrivilegeCopyForm | title | Copy Privileges",
    };
    for (const char* e : expected)
        EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [e](const QString& t) { return t.endsWith(QLatin1String(e)); }))
            << e;
    EXPECT_TRUE(chinese.isEmpty()) << chinese.size() << " Chinese texts:\n" << chinese.join('\n').toStdString();
    EXPECT_TRUE(overflows.isEmpty()) << "cut:\n" << overflows.join('\n').toStdString();
}

namespace {

// The fields whose text or choice their own button takes (by the object
// names of dialog, field and button); text is whether the field is typed into.
struct EnterPair {
    const char* dialog;
    const char* field;
    const char* button;
    bool text;
};
const EnterPair kEnterPairs[] = {
    {"fmPasswordManagerForm", "edt1", "bt3", true},
    {"fmPasswordManagerForm", "cbbReaders", "bt3", false},
    {"fmLedSettingForm", "edtId", "btn3", true},
    {"fmLedSettingForm", "edtArea_Total", "btn3", true},
    {"fmLedSettingForm", "edtSetting_Total", "btn3", true},
    {"fmLedSettingForm", "cbbGroup", "btn2", false},
    {"fmShowAttStatisticForm", "cbb8", "btBaseSet_Users_Inq1", false},
    {"fmShowAttStatisticForm", "cbb10", "btBaseSet_Users_Inq1", false},
};

// Fields that take Enter themselves: it moves the focus on, pressing nothing.
const std::pair<const char*, const char*> kTakesEnter[] = {
    {"fmModifyPasswordForm", "edt1"}, {"fmModifyPasswordForm", "edtOld"}, {"fmModifyPasswordForm", "edt2"},
    {"fmModifyPasswordForm", "edt3"}, {"fmConsumerModifyForm", "edtCardNo"},
};

const EnterPair* PairOf(const QString& dialog, const QString& field)
{
    for (const EnterPair& p : kEnterPairs)
        if (dialog == QLatin1String(p.dialog) && field == QLatin1String(p.field))
            return &p;
    return nullptr;
}

bool TakesEnter(const QString& dialog, const QString& field)
{
    return std::any_of(std::begin(kTakesEnter), std::end(kTakesEnter), [&](const auto& t) {
        return dialog == QLatin1String(t.first) && field == QLatin1String(t.second);
    });
}

// A dialog's main action among its shown buttons: its OK button, else its one
// button that queries, adds or goes on to the next step.
QList<ProbedButton> MainActionAmong(const QList<ProbedButton>& shown)
{
    static const QStringList captions = {"查询", "搜索", "添加", "下一步》", "下一步 >", "Query", "Search", "Add", "Next >>", "Next >"};
    for (const ProbedButton& b : shown)
        if (IsOkCaption(b.caption))
            return {b};
    QList<ProbedButton> main;
    for (const ProbedButton& b : shown)
        if (captions.contains(QString(b.caption).remove(QLatin1Char('&')).trimmed()))
            main << b;
    return main.size() == 1 ? main : QList<ProbedButton>{};
}

bool DeletesOrSends(const QString& caption)
{
    static const QStringList words = {"删除", "Delete", "上传", "Upload"};
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return caption.contains(w, Qt::CaseInsensitive); });
}

QStringList NamesOf(const QList<ProbedButton>& buttons)
{
    QStringList out;
    for (const ProbedButton& b : buttons)
        out << b.name;
    return out;
}

// What Enter in each field of the dialogs pressed, against what it should:
// a paired field its own button; with text typed into the paired fields,
// nothing elsewhere; otherwise the dialog's main action, or nothing when it
// has none. Never a button that deletes or sends.
struct EnterCheck {
    QStringList listing, faults;
    QSet<QString> pairsSeen;
    int fields = 0;

    void check(QDialog* dialog, const QString& where)
    {
        const QString name = dialog->objectName();
        record(name, where, PressEnterInFields(dialog), false);
        QStringList typeInto;
        for (const EnterPair& p : kEnterPairs)
            if (name == QLatin1String(p.dialog) && p.text)
                typeInto << QLatin1String(p.field);
        if (!typeInto.isEmpty())
            record(name, where + QStringLiteral(" [7 typed into ") + typeInto.join(' ') + QLatin1Char(']'),
                   PressEnterInFields(dialog, typeInto, QStringLiteral("7")), true);
    }
    void record(const QString& dialog, const QString& where, const QList<EnterPress>& presses, bool typed)
    {
        for (const EnterPress& p : presses) {
            ++fields;
            QStringList expected;
            if (const EnterPair* pair = PairOf(dialog, p.fieldName)) {
                expected << QLatin1String(pair->button);
                pairsSeen << dialog + QLatin1Char('#') + p.fieldName;
            } else if (!typed && !TakesEnter(dialog, p.fieldName)) {
                expected = NamesOf(MainActionAmong(p.shown));
            }
            const QString line = where + QStringLiteral(" | ") + p.field + QStringLiteral(" | ") + Listed(p.pressed);
            listing << line;
            if (NamesOf(p.pressed) != expected)
                faults << line + QStringLiteral(" | expected: ") + (expected.isEmpty() ? QStringLiteral("nothing") : expected.join(", "));
            for (const ProbedButton& b : p.pressed)
                if (DeletesOrSends(b.caption))
                    faults << line + QStringLiteral(" | deletes or sends");
        }
    }
    // The faults, then the whole listing.
    std::string report() const
    {
        return (faults.join('\n') + QStringLiteral("\n---- what Enter pressed in each field:\n") + listing.join('\n')).toStdString();
    }
};

} // namespace

// Enter typed into a field of any dialog of the edition presses the field's
// own button, else the dialog's main action ("确定"/"OK", "查询", "添加",
// "下一步"), else nothing; never a secondary button such as "选相片", and
// nothing while typed text waits for its button.
TEST_P(EnterWalk, EnterInAFieldPressesItsButtonOrTheMainAction)
{
    RouteEnterInDialogs(qApp); // as the programs do at start
    EnterCheck check;
    QSet<QString> dialogs, names;
    walk([&](QWidget* window, const QString& where) {
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialogs << QString::fromLatin1(dialog->metaObject()->className());
            names << dialog->objectName();
            check.check(dialog, where);
        }
    });
    if (qEnvironmentVariableIsSet("KV_RECORD_ENTER")) { // the listing of both editions, one after the other
        QFile f(qEnvironmentVariable("KV_RECORD_ENTER"));
        ASSERT_TRUE(f.open(QIODevice::Append | QIODevice::Text));
        QTextStream(&f) << check.listing.join(QLatin1Char('\n')) << '\n';
    }
    // The walk reached the dialogs with fields, the cardholder dialog and
    // those with paired fields among them (LED settings only in the Chinese
    // program), and every paired field of them.
    EXPECT_GT(dialogs.size(), 40) << QStringList(dialogs.values()).join(' ').toStdString();
    EXPECT_TRUE(dialogs.contains(QStringLiteral("TfmConsumerModifyForm")));
    EXPECT_GT(check.fields, 150);
    QStringList withPairs = {QStringLiteral("fmPasswordManagerForm"), QStringLiteral("fmShowAttStatisticForm")};
    if (GetParam() == ProgramKind::Management)
        withPairs << QStringLiteral("fmLedSettingForm");
    for (const QString& name : withPairs)
        EXPECT_TRUE(names.contains(name)) << name.toStdString();
    for (const EnterPair& p : kEnterPairs) {
        const QString dialog = QLatin1String(p.dialog);
        EXPECT_TRUE(!names.contains(dialog) || check.pairsSeen.contains(dialog + QLatin1Char('#') + QLatin1String(p.field)))
            << p.dialog << " " << p.field << " was not reached";
    }
    EXPECT_TRUE(check.faults.isEmpty()) << check.report();
}

// The same for the dialogs the walk does not open: the login and lock
// window, the set-up tool's form and dialogs behind hidden or refused steps.
TEST_P(EnterWalk, EnterInDialogsBeyondTheWalk)
{
    RouteEnterInDialogs(qApp);
    const std::pair<const char*, std::function<QDialog*()>> dialogs[] = {
        {"login", [] { return new TfmLogin(TfmLogin::Backend{}); }},
        {"set-up", [] { return new TfmSqalorForm; }},
        {"extended functions", [] { return new TfmExfunForm; }},
        {"alarm options", [] { return new TfmWarnSetSupperForm; }},
        {"door password", [] { return new TfmModifyPinForm; }},
        {"anti-passback", [] { return new TfmAntiBackSetForm; }},
        {"one day's shift", [] { return new TfmModifyShiftOneDayForm; }},
        {"attendance build", [] { return new TfmBuildAttentReportForm(*BLL); }},
        {"card loss", [] { return GetParam() == ProgramKind::ManagementEnglish ? nullptr : new TfmCardLostForm; }},
    };
    EnterCheck check;
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QDialog> dialog(make());
        if (!dialog)
            continue;
        dialog->show();
        ASSERT_TRUE(WaitFor([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); })) << name;
        check.check(dialog.get(), QString::fromUtf8(name) + QStringLiteral(" > ") + dialog->metaObject()->className()
                                      + QLatin1Char('#') + dialog->objectName());
        dialog->hide();
    }
    EXPECT_GE(check.fields, 5); // the login's two, the set-up form's file, the door password's two
    EXPECT_TRUE(check.faults.isEmpty()) << check.report();
}

// Enter on a button that has the focus presses that button, in dialogs with
// "确定" and without, whatever the button does and whether Qt would make it
// the default one by itself.
TEST_P(EnterWalk, EnterOnAFocusedButtonPressesIt)
{
    RouteEnterInDialogs(qApp);
    const struct {
        const char* name;
        std::function<QDialog*()> make;
        QStringList buttons;
    } cases[] = {
        {"password manager, with 确定", [] { return new TfmPasswordManagerForm; }, {"bt3", "bt4", "bt5", "bt2", "bt1"}},
        {"LED settings, buttons never auto-default", [] { return new TfmLedSettingForm; }, {"btn2", "btn3", "bt3", "bt2"}},
        {"advanced search, 查询 without 确定", [] { return new TfmSuperQueryForm; }, {"bt2", "bt1"}},
        {"timed tasks, 添加 without 确定", [] { return new TfmControllerTaskManagerForm; }, {"bt4", "bt1", "bt2", "bt3"}},
        {"holiday constraints, no main action", [] { return new TfmControlHolidayForm; }, {"btAdd2", "btDelete1", "btExit"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QDialog> dialog(c.make());
        dialog->show();
        for (const QString& name : c.buttons) {
            auto* button = dialog->findChild<QPushButton*>(name);
            ASSERT_TRUE(button) << name.toStdString();
            const EnterPress press = PressEnterOn(button);
            EXPECT_EQ(NamesOf(press.pressed), QStringList{name}) << Listed(press.pressed).toStdString();
        }
        dialog->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Management, ChineseWalk, ::testing::Values(ProgramKind::Management));
INSTANTIATE_TEST_SUITE_P(English, EnglishWalk, ::testing::Values(ProgramKind::ManagementEnglish));
INSTANTIATE_TEST_SUITE_P(Editions, EnterWalk, ::testing::Values(ProgramKind::Management, ProgramKind::ManagementEnglish));
