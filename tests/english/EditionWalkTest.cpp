#include "EditionWalk.h"
#include "EnterProbe.h"

#include "app/Features.h"
#include "attendance/BuildAttentReportForm.h"
#include "attendance/SchedulePage.h"
#include "cards/CardLostForm.h"
#include "doors/AntiBackForms.h"
#include "doors/PasswordForms.h"
#include "doors/WarnSetForms.h"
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

    // The walk's texts; onWindow sees each window the walk opens.
    QStringList walk(const std::function<void(QWidget*, const QString&)>& onWindow = {})
    {
        EditionWalk walk;
        walk.onWindow = onWindow;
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

// Fields that take Enter themselves: it moves the focus on.
bool TakesEnter(const QString& where, const QString& field)
{
    return where.endsWith(QStringLiteral("#fmModifyPasswordForm")) && field.startsWith(QStringLiteral("QLineEdit#"));
}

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

// The English edition shows no Chinese text and no cut text.
TEST_P(EnglishWalk, EnglishEverywhere)
{
    const QStringList texts = walk();
    // Names kept in the database are data, shown as they were stored.
    QStringList data;
    for (const char* sql : {"SELECT f_DoorName FROM t_b_Door", "SELECT f_ReaderName FROM t_b_Reader",
                            "SELECT f_GroupName FROM t_b_Group", "SELECT f_ZoneName FROM t_b_Controller_Zone"})
        data << QueryRows(BLL->SQL.Database(), QLatin1String(sql));
    data.removeAll(QString());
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

// What Enter in the fields of a dialog pressed that it should not: a
// secondary button, or nothing where the dialog shows its OK button.
struct EnterFaults {
    QStringList wrong, missed;
    int fields = 0;
    void check(QDialog* dialog, const QString& where)
    {
        bool hasOk = false;
        for (QPushButton* b : dialog->findChildren<QPushButton*>())
            hasOk = hasOk || (b->window() == dialog && b->isVisible() && b->isEnabled() && IsOkCaption(b->text()));
        for (const EnterPress& p : PressEnterInFields(dialog)) {
            ++fields;
            const QString line = where + QStringLiteral(" | ") + p.field + QStringLiteral(" | ");
            for (const QString& caption : p.pressed)
                if (!IsOkCaption(caption))
                    wrong << line + caption;
            if (hasOk && p.pressed.isEmpty() && !TakesEnter(where, p.field))
                missed << line + QStringLiteral("nothing");
        }
    }
};

// Enter typed into a text field of any dialog of the edition presses its
// "确定"/"OK" button when it has one shown (unless the field takes Enter
// itself), otherwise nothing: never a secondary button such as "选相片".
TEST_P(EnterWalk, EnterInATextFieldPressesOnlyOk)
{
    DefaultToOkButtons(qApp); // as the programs do at start
    EnterFaults faults;
    QSet<QString> dialogs;
    walk([&](QWidget* window, const QString& where) {
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            dialogs << QString::fromLatin1(dialog->metaObject()->className());
            faults.check(dialog, where);
        }
    });
    // The walk reached the dialogs with fields, the cardholder dialog among them.
    EXPECT_GT(dialogs.size(), 40) << QStringList(dialogs.values()).join(' ').toStdString();
    EXPECT_TRUE(dialogs.contains(QStringLiteral("TfmConsumerModifyForm")));
    EXPECT_GT(faults.fields, 100);
    EXPECT_TRUE(faults.wrong.isEmpty()) << "secondary buttons pressed:\n" << faults.wrong.join('\n').toStdString();
    EXPECT_TRUE(faults.missed.isEmpty()) << "OK not pressed:\n" << faults.missed.join('\n').toStdString();
}

// The same for the dialogs the walk does not open: the login and lock
// window, the set-up tool's form and dialogs behind hidden or refused steps.
TEST_P(EnterWalk, EnterInDialogsBeyondTheWalk)
{
    DefaultToOkButtons(qApp);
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
    EnterFaults faults;
    for (const auto& [name, make] : dialogs) {
        std::unique_ptr<QDialog> dialog(make());
        if (!dialog)
            continue;
        dialog->show();
        ASSERT_TRUE(WaitFor([&] { return dialog->windowHandle() && dialog->windowHandle()->isExposed(); })) << name;
        faults.check(dialog.get(), QString::fromUtf8(name) + QStringLiteral(" > ") + dialog->metaObject()->className()
                                       + QLatin1Char('#') + dialog->objectName());
        dialog->hide();
    }
    EXPECT_GE(faults.fields, 5); // the login's two, the set-up form's file, the door password's two
    EXPECT_TRUE(faults.wrong.isEmpty()) << "secondary buttons pressed:\n" << faults.wrong.join('\n').toStdString();
    EXPECT_TRUE(faults.missed.isEmpty()) << "OK not pressed:\n" << faults.missed.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Management, ChineseWalk, ::testing::Values(ProgramKind::Management));
INSTANTIATE_TEST_SUITE_P(English, EnglishWalk, ::testing::Values(ProgramKind::ManagementEnglish));
INSTANTIATE_TEST_SUITE_P(Editions, EnterWalk, ::testing::Values(ProgramKind::Management, ProgramKind::ManagementEnglish));
