/*
 * Runs the whole English management program through RunManagementProgram and drives it from a 20
 * ms polling timer, because the program's own event loop holds the test until it exits. On each
 * tick the poll lambda moves a stage counter along. Stage 0 waits for the login dialog, records
 * its texts, types the admin account and clicks login. Stage 1 waits for the visible main window
 * and console page, records the area buttons, menus, hidden switches, a dictionary text, a
 * calendar month name and a password dialog's OK button, then closes the main window. Any message
 * box is recorded as a failure and rejected, and a 30-second single-shot watchdog closes every
 * top-level widget if the run stalls. Once the program returns, the recorded values and the
 * operation log in the database file are checked.
 */
#include "app/ProgramBlock.h"
#include "console/ConsolePage.h"
#include "login/LoginDialog.h"
#include "main/MainForm.h"
#include "system/AdminDialogs.h"
#include "common/TypedDateTime.h"

#include "app/CommonStr.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "settings/RunValues.h"
#include "support/OperationLog.h"
#include "support/TempDir.h"

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QStringList MenuTexts(const QMenu* menu)
{
    QStringList out;
    // Separators are skipped, so the lists compare only entries that have a title.
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

} // namespace

// The English edition from start to exit: login, main window, close.
TEST(EnglishProgram, LoginMainWindowAndExit)
{
    TempProgramDir dir;
    ASSERT_TRUE(QFile::copy(KV_EN_INI, dir.file("en.ini")));
    ASSERT_TRUE(QFile::copy(KV_RES_EN_INI, dir.file("ResEn.ini")));
    QString error;
    ASSERT_TRUE(CreateEmbeddedDatabase(dir.file("Vendril5400.mdb"), HashSecret("admin"), &error)) << error.toStdString();
    // The alarm and LED switches are on: the English edition still shows neither.
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=1\n[Setting]\n3=1\n7=1\n26=1\n"));
    // Resets the run values so the program starts from defaults, as it would at a fresh start.
    RunValues = TRunValues();

    QStringList failures;
    int stage = 0;
    QStringList loginTexts;
    QStringList mainTexts;
    QStringList toolsMenu, helpMenu;
    // These start true, so only a run that reaches stage 2 can clear them.
    bool alarmShown = true, ledShown = true, ledButtonShown = true, lcdButtonShown = true;
    bool remoteOpenKnown = false;
    QString swipeText;
    QString calendarMonth;
    bool okIsDefault = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Checked before the stages, so an unexpected box such as a login error is captured and
        // dismissed instead of blocking the poll; the next tick goes on from there.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            failures << box->windowTitle() + ": " + box->text();
            box->reject();
            return;
        }
        if (stage == 0) {
            auto* login = qobject_cast<TfmLogin*>(QApplication::activeModalWidget());
            if (!login)
                return;
            // The stage moves on before the click, so a later tick cannot enter stage 0 again
            // while the login dialog is still the active modal widget.
            stage = 1;
            loginTexts << login->findChild<QLabel*>("lblAccount")->text()
                       << login->findChild<QLabel*>("lblPassword")->text()
                       << login->findChild<QPushButton*>("btn2")->text();
            login->findChild<QLineEdit*>("edtAccount")->setText("admin");
            login->findChild<QLineEdit*>("edtPassword")->setText("admin");
            login->findChild<QPushButton*>("btn2")->click();
            return;
        }
        // MainForm and ConsolePage are globals that only exist after login, so both are tested
        // before they are used.
        if (stage == 1 && MainForm && MainForm->isVisible() && ConsolePage) {
            stage = 2;
            for (LeftPage p : {LeftPage::Welcome, LeftPage::BaseSet, LeftPage::ControlSet, LeftPage::BaseOp, LeftPage::Acc})
                mainTexts << MainForm->areaButton(p)->text();
            mainTexts << MainForm->accountLabel()->text();
            toolsMenu = MenuTexts(MainForm->toolsMenu());
            helpMenu = MenuTexts(MainForm->helpMenu());
            // The alarm counts as shown if either its menu action is visible or its left-side
            // button is not hidden.
            alarmShown = MainForm->action("actPeripheral")->isVisible() || !MainForm->leftButton("actPeripheral")->isHidden();
            ledShown = MainForm->action("actLedSetup")->isVisible();
            ledButtonShown = !ConsolePage->button("btBaseOP_map")->isHidden();
            lcdButtonShown = !ConsolePage->button("RzBitBtn5")->isHidden();
            // Only true when the button carries the English text.
            remoteOpenKnown = ConsolePage->button("btBaseOP_RemoteOpen")->text() == "Remote Open";
            swipeText = CommonStr.strRecordSwipe;
            // Because the default locale is German during the run, a month button that reads
            // "March" shows the calendar follows the edition and not the machine.
            TDateField date(QDate(2017, 3, 7));
            // Looks the button up by Qt's internal object name; if it is not found, calendarMonth
            // stays empty and its check fails.
            if (auto* month = date.calendarWidget()->findChild<QToolButton*>("qt_calendar_monthbutton"))
                calendarMonth = month->text();
            {
                // Kept in its own scope, so the dialog is destroyed before the main window closes.
                TfmExPasswordForm password(MainForm);
                password.show();
                auto* ok = password.findChild<QPushButton*>("bt1");
                // The button is null-checked first; all three conditions must hold.
                okIsDefault = ok && ok->text() == "OK" && ok->isDefault();
                password.hide();
            }
            // Closing the main window ends the program's loop, which lets RunManagementProgram
            // return.
            MainForm->close();
        }
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        // Records the stage that was reached, which shows where the run stalled.
        failures << QString("no end after stage %1").arg(stage);
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
    });
    poll.start();
    watchdog.start(30000);

    // The German locale stands for a machine language that differs from the edition's; the system
    // locale is set back right after the run.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // the machine's
    const int code = RunManagementProgram(ProgramKind::ManagementEnglish);
    QLocale::setDefault(QLocale::system());
    poll.stop();
    watchdog.stop();
    // Run state is restored before the checks, so a failing assertion cannot leave the Chinese
    // tests in the English kind.
    SetProgramKind(ProgramKind::Management);

    EXPECT_TRUE(failures.isEmpty()) << failures.join(" | ").toStdString();
    EXPECT_EQ(code, 0);
    // Stops here, so the text comparisons below are not reported against lists that were never
    // filled.
    ASSERT_EQ(stage, 2);
    EXPECT_EQ(loginTexts, QStringList({"User", "Password", "Login"}));
    EXPECT_EQ(mainTexts, QStringList({"Getting Started", "Basic Settings", "Access Control", "Operations", "Attendance",
                                      "Administrator: admin | SQL:AccessData -  SQL:AccessData Ver 6.18    2017-06-18  "}));
    EXPECT_EQ(toolsMenu, QStringList({"Modify User Name and Password", "Backup Database", "Extended Functions",
                                      "Operation Log", "Lock", "Exit"}));
    EXPECT_EQ(helpMenu, QStringList({"About [&A]", "Manual  [&R]", "System Info [&S]", "Show Getting Started [&W]"}));
    EXPECT_FALSE(alarmShown);
    EXPECT_FALSE(ledShown);
    EXPECT_FALSE(ledButtonShown);
    EXPECT_FALSE(lcdButtonShown);
    EXPECT_TRUE(remoteOpenKnown);
    EXPECT_EQ(swipeText, "Swipe"); // from ResEn.ini through the dictionary
    EXPECT_EQ(calendarMonth, "March"); // the edition's language, not the machine's
    EXPECT_TRUE(okIsDefault); // Enter in a dialog's field presses its OK

    // Login and exit were logged in English.
    const QStringList log = OperationLogTexts(OperationLogRows(dir.file("Vendril5400.mdb")));
    EXPECT_EQ(log, QStringList({"1.admin.Login Successed: Version V1.01.003 Build 2015.11.16,Account:admin  ",
                                "1.admin.Exit"}));
    // No LED settings file was made.
    EXPECT_FALSE(QFile::exists(dir.file("Led.ini")));
}
