/*
 * Checks that dialogs, pages and the main window of the English edition show English captions,
 * headings and numbered message texts, and write English operation-log entries. Each test drives
 * real forms under the EnglishTest fixture: `prompt` records every message box as text and
 * caption, and its `answers` list supplies replies to questions in order. `logTexts()` reads back
 * the operation log. For a modal dialog, the callback given to OnNextModal does the operator's
 * work while the dialog is open, so it is set before the call that opens it. CaughtWarnings
 * collects Qt's warnings so one test can show the main window makes its signal connections without
 * complaint.
 */
#include "access/ControlHolidayForm.h"
#include "access/ControlSegPage.h"
#include "access/PrivilegeManagerForm.h"
#include "access/SegModifyForm.h"
#include "app/Features.h"
#include "attendance/LeaveSignInPages.h"
#include "attendance/ShiftForms.h"
#include "basedata/ControllerSet.h"
#include "cards/AutoAddConsumerForm.h"
#include "cards/CardLostForm.h"
#include "console/ConsolePage.h"
#include "doors/PasswordForms.h"
#include "main/MainForm.h"
#include "records/SwipeRecordPage.h"
#include "system/AdminDialogs.h"
#include "system/BackupForm.h"
#include "system/SqalorForm.h"
#include "users/ConsumerModifyForm.h"

#include "ui_BackupForm.h"
#include "ui_ModifyPasswordForm.h"
#include "ui_OpLogsForm.h"
#include "ui_SqalorForm.h"

#include "app/ApplicationCore.h"
#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "common/Secrets.h"
#include "db/NewDatabase.h"
#include "settings/RunValues.h"
#include "support/NextModal.h"
#include "support/OperationLog.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "common/EditionTexts.h"
#include "EnglishFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QStandardItemModel>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTimeEdit>
#include <QTableWidget>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A text typed as the new card number in the card-loss dialog, and the refusal it must bring.
struct Case2 {
    const char* card;
    const char* says;
};

} // namespace

// Each case fills the operator dialog and presses OK inside the modal loop; exactly one message
// box is expected per case, and ShowDialog returns true only for the case that stores.
TEST_F(EnglishTest, OperatorDialogShowsNumberedMessages)
{
    struct Case {
        const char* name;
        const char* old;
        const char* pass;
        const char* says;
        const char* caption;
        bool stored;
    };
    // The cases run in order, so only the last one, with every field valid, changes the stored
    // operator; the three before it each fail one check.
    const Case cases[] = {
        {"", "admin", "n3w", "Please enter the name", "Input Error", false},
        {"boss", "wrong", "n3w", "The old password is wrong", "Input Error", false},
        {"boss", "admin", "", "The new password is wrong", "Input Error", false},
        {"boss", "admin", "n3w", "User name and password modified!", "Information", true},
    };
    TfmModifyPasswordForm form;
    EXPECT_EQ(form.windowTitle(), "Operator");
    EXPECT_EQ(form.form()->lbl3->text(), "Confirm Password:");
    EXPECT_EQ(form.form()->bt2->text(), "Cancel");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        prompt.shown.clear();
        OnNextModal([&](QWidget*) {
            auto* ui = form.form();
            ui->edt1->setText(c.name);
            ui->edtOld->setText(c.old);
            ui->edt2->setText(c.pass);
            // The confirmation gets the same text as the new password, so a mismatch never causes
            // the refusal.
            ui->edt3->setText(c.pass);
            ui->bt1->click();
        });
        EXPECT_EQ(form.ShowDialog(), c.stored);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(c.says));
        EXPECT_EQ(prompt.shown[0].caption, QString::fromUtf8(c.caption));
    }
    // After the loop, the newest log entry is the successful change, written under the new name
    // "boss".
    EXPECT_EQ(logTexts().last(), "1.boss.Modify Password");
}

TEST_F(EnglishTest, SystemDialogCaptions)
{
    TfmSqalorForm sqalor;
    EXPECT_EQ(sqalor.windowTitle(), "SQL Server Database Settings");
    EXPECT_EQ(sqalor.form()->bt1->text(), "Save");
    EXPECT_EQ(sqalor.form()->bt2->text(), "Exit");
    EXPECT_EQ(sqalor.form()->ckb1->text(), "File Database");

    TfmExfunForm exfun;
    EXPECT_EQ(exfun.windowTitle(), "Extended Functions");
    EXPECT_EQ(exfun.switchBox(7)->text(), "Alarm, Fire, Theft and Linkage");
    EXPECT_TRUE(exfun.switchBox(26)->isHidden()); // the English edition knows keys 1 to 25

    TfmOpLogsForm logs;
    OnNextModal([&](QWidget*) {});
    logs.ShowDialog();
    // The log grid's model is filled by ShowDialog, so the headings are read only after it
    // returns.
    EXPECT_EQ(Headings(logs.form()->gd1->model()), QStringList({"Id", "Time", "Op", "Desc"}));
    EXPECT_EQ(logs.windowTitle(), "Operation Log");

    TfmAbout about;
    EXPECT_EQ(about.windowTitle(), "About...");
}

TEST_F(EnglishTest, BackupReportsAndLogsInEnglish)
{
    TfmBackupForm form;
    QString title, action;
    // The title and button caption are read while the dialog is modal, before Backup is pressed.
    OnNextModal([&](QWidget*) {
        title = form.windowTitle();
        action = form.form()->bt1->text();
        form.form()->bt1->click();
    });
    form.ShowDialog(TfmBackupForm::Mode::Backup);
    EXPECT_EQ(title, "DB Backup");
    EXPECT_EQ(action, "Backup");
    ASSERT_EQ(prompt.shown.size(), 1);
    // Only the start of the message is fixed: the success text, CRLF, then the BACKUP folder under
    // the test directory and a file name beginning with Vendril5400-; the rest of the name is not
    // checked.
    EXPECT_TRUE(prompt.shown[0].text.startsWith("Backup Successed\r\n" + dir.path() + "BACKUP/Vendril5400-"))
        << prompt.shown[0].text.toStdString();
    EXPECT_EQ(prompt.shown[0].caption, "Information");
    // The log entry names the same destination folder as the message.
    EXPECT_TRUE(logTexts().last().startsWith("1.abc.DB Backup: To " + dir.path() + "BACKUP/"));
}

TEST_F(EnglishTest, MainWindowConsoleAndRecordPage)
{
    TMainForm main([] { return nullptr; });
    InstallFeatures(&main);
    // These two feature actions are hidden in the English edition even though InstallFeatures has
    // run.
    EXPECT_FALSE(main.action("actPeripheral")->isVisible());
    EXPECT_FALSE(main.action("actLedSetup")->isVisible());
    EXPECT_EQ(main.leftButton("actConsole")->text(), "Console");
    EXPECT_EQ(main.warningButton()->text(), "Alarm! Click to Confirm");

    // Opening the console sets the global ConsolePage, which the checks below read.
    main.btnBaseOpClick();
    ASSERT_TRUE(ConsolePage);
    EXPECT_EQ(ConsolePage->zoneCombo()->itemText(0), "(All Zones)");
    EXPECT_TRUE(ConsolePage->button("RzBitBtn5")->isHidden());
    EXPECT_TRUE(ConsolePage->button("btBaseOP_map")->isHidden());
    EXPECT_EQ(ConsolePage->button("btBaseOP_SwipRecords")->text(), "Get Records");
    EXPECT_EQ(Headings(ConsolePage->logModel()).mid(0, 5),
              QStringList({"No.", "Time", "Operation", "Description", "Information"}));

    main.action("actCardRecords")->trigger();
    auto* page = main.findChild<TSwipeRecordPage*>();
    ASSERT_TRUE(page);
    EXPECT_EQ(Headings(page->grid()->model()), QStringList({"No.", "Card NO", "User ID", "User Name", "Department",
                                                            "Time", "Position", "Pass", "Description"}));
    EXPECT_EQ(page->startChoice()->itemText(0), "First Record");
    EXPECT_EQ(page->startChoice()->itemText(1), "<Record Date>");
    EXPECT_EQ(page->button("bt1")->text(), "Query");
    main.close();
    // Closing the main window writes an Exit entry to the operation log.
    EXPECT_EQ(logTexts().last(), "1.abc.Exit");
}

namespace {

// Qt's warnings written while it lives.
class CaughtWarnings {
public:
    // The previous handler is saved and restored by the destructor, so instances must be destroyed
    // in reverse order of creation.
    CaughtWarnings() { m_previous = qInstallMessageHandler(&CaughtWarnings::catchMessage); }
    ~CaughtWarnings() { qInstallMessageHandler(m_previous); }
    static QStringList& texts()
    {
        // The list is function-static because the handler is a plain function pointer with no
        // object; all instances share it, so callers clear it first.
        static QStringList caught;
        return caught;
    }

private:
    static void catchMessage(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        // Debug and info messages are dropped; warnings and anything more severe are kept.
        if (type != QtDebugMsg && type != QtInfoMsg)
            texts() << text;
    }
    QtMessageHandler m_previous;
};

} // namespace

// The main window of the English edition makes every connection it asks for:
// Qt writes no warning about one while it starts, shows its pages and closes.
TEST_F(EnglishTest, MainWindowStartsWithoutConnectionWarnings)
{
    CaughtWarnings caught;
    CaughtWarnings::texts().clear();
    {
        TMainForm main([] { return nullptr; });
        InstallFeatures(&main);
        main.show();
        ASSERT_TRUE(WaitFor([&] { return main.windowHandle() && main.windowHandle()->isExposed(); }));
        main.btnBaseOpClick();
        main.action("actCardRecords")->trigger();
        // Queued events are delivered while the window still lives, so connections made on them
        // are caught as well.
        QApplication::processEvents();
        main.close();
    }
    // Only warnings containing "QObject::connect" count; other Qt warnings do not fail this test.
    const QStringList connects = CaughtWarnings::texts().filter(QStringLiteral("QObject::connect"));
    EXPECT_TRUE(connects.isEmpty()) << connects.size() << " warnings:\n" << connects.join('\n').toStdString();
}

// In the English edition a list's columns are widened to its headings also
// when its model changes a heading or the list is given another model.
TEST_F(EnglishTest, ListHeadingsAreFittedWhenTheirModelChanges)
{
    // Installs the English captions that this test relies on for widening columns to fit their
    // headings.
    InstallEnglishCaptions();
    QStandardItemModel first(1, 2);
    first.setHorizontalHeaderLabels({"No.", "Card NO"});
    QTableView view;
    view.setModel(&first);
    view.resize(900, 300);
    view.show();
    ASSERT_TRUE(WaitFor([&] { return view.windowHandle() && view.windowHandle()->isExposed(); }));
    QHeaderView* h = view.horizontalHeader();
    // Whether column c is as wide as its heading needs; the heading and width as text.
    auto fits = [h](int c, std::string* shown) {
        const QString heading = h->model()->headerData(c, Qt::Horizontal).toString();
        // A column fits when it is 16 pixels wider than its heading text: a heading 200 pixels
        // wide needs a section of at least 216.
        const int need = h->fontMetrics().horizontalAdvance(heading) + 16;
        *shown = QStringLiteral("%1: %2 of %3").arg(heading).arg(h->sectionSize(c)).arg(need).toStdString();
        return h->sectionSize(c) >= need;
    };
    std::string shown;
    const QString longHeading = QStringLiteral("Time of the Latest Swipe at This Door");
    // This precondition keeps the later checks meaningful: column 1 must start too narrow for the
    // long heading.
    ASSERT_FALSE(h->sectionSize(1) >= h->fontMetrics().horizontalAdvance(longHeading)); // too narrow before

    first.setHeaderData(1, Qt::Horizontal, longHeading);
    // WaitFor is used because the widening may take effect only after events are processed.
    EXPECT_TRUE(WaitFor([&] { return fits(1, &shown); })) << shown;

    // Another model with as many columns: the header keeps its sections.
    QStandardItemModel second(1, 2);
    second.setHorizontalHeaderLabels({longHeading + " of the Day", "Card NO"});
    // The second model has the same column count, so the header keeps its sections and only the
    // heading texts change.
    view.setModel(&second);
    EXPECT_TRUE(WaitFor([&] { return fits(0, &shown); })) << shown;
    // The new model's heading changes are followed.
    second.setHeaderData(1, Qt::Horizontal, longHeading + " Once More");
    EXPECT_TRUE(WaitFor([&] { return fits(1, &shown); })) << shown;
}

// One refusal of each area, read back as the English edition shows it.
TEST_F(EnglishTest, AreaBoxesShowNumberedMessages)
{
    struct Case {
        const char* area;
        std::function<void()> act;
        const char* says;
        const char* caption;
    };
    // Every dialog is built once and captured by reference. The console case reaches the global
    // ConsolePage, so it captures nothing.
    TMainForm main([] { return nullptr; });
    InstallFeatures(&main);
    main.btnBaseOpClick();
    ASSERT_TRUE(ConsolePage);
    TfmControllerSet controller;
    TfmConsumerModifyForm consumer;
    TfmPrivilegeManagerForm privileges;
    TfmSegModifyForm segment;
    TfmAddControlHolidayForm holiday;
    TfmPasswordManagerForm passwords;
    const Case cases[] = {
        {"console", [] { ConsolePage->button("btPower_Copy")->click(); }, "Please select the controller", "Input Error"},
        {"controllers",
         [&] {
             // Prepare runs again in each controller case, so the address case starts from a fresh
             // form.
             controller.Prepare(2, 0);
             // This serial is refused. The address case uses 123456789, which passes the serial
             // check and lets the IP check be reached.
             controller.findChild<QLineEdit*>("edtControllerSN")->setText("323456789");
             controller.bt1Click();
         },
         "Controller SN Error", "Information"},
        {"controller address",
         [&] {
             controller.Prepare(2, 0);
             controller.findChild<QLineEdit*>("edtControllerSN")->setText("123456789");
             // Choosing rb2 makes the dialog check the address typed in edtIP.
             controller.findChild<QRadioButton*>("rb2")->setChecked(true);
             controller.findChild<QLineEdit*>("edtIP")->setText("bad host!");
             controller.bt1Click();
         },
         "Please enter a valid IP address", "Information"},
        {"users",
         [&] {
             ASSERT_TRUE(consumer.Prepare(2));
             // A single space is refused as an empty user number.
             consumer.edit("edtConsumerNo")->setText(" ");
             consumer.bt1Click();
         },
         "The user number must not be empty!", "Input Error"},
        {"privileges", [&] { privileges.bt7Click(); }, "Please select the users", "Input Error"},
        {"time segments",
         [&] {
             ASSERT_TRUE(segment.Prepare(2, 0));
             segment.nameEdit()->clear();
             segment.bt1Click();
         },
         "Please describe the time segment!", "Input Error"},
        {"holidays",
         [&] {
             holiday.Prepare(0);
             // The begin date is set after the end date, which triggers the date-order refusal.
             holiday.beginDate()->setDate(QDate(2030, 1, 2));
             holiday.bt1Click();
         },
         "End date must be later than start date!", "Input Error"},
        {"door passwords",
         [&] {
             // 1000000 has seven digits, one more than allowed.
             passwords.edt1->setText("1000000");
             passwords.bt3Click();
         },
         "Please enter a password above 0 of at most six digits", "Input Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        prompt.shown.clear();
        c.act();
        // Each action must raise exactly one message box, so the index-0 checks below test that
        // action's refusal.
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(c.says));
        EXPECT_EQ(prompt.shown[0].caption, QString::fromUtf8(c.caption));
    }
    // The holiday dialog's notes are numbered texts too.
    TfmControlHolidayForm holidays;
    QStringList notes;
    // The note is searched among all the labels, not read from one named label.
    for (const QLabel* l : holidays.findChildren<QLabel*>())
        notes << l->text();
    EXPECT_TRUE(notes.contains("Note: time segment 1 is not bound by holidays; the others are")) << notes.join('|').toStdString();
    main.close();
}

// Templates come out in English with their values filled in.
TEST_F(EnglishTest, TemplatesOfTheTimeSegmentPage)
{
    // Seeds time segment 2 named "Day", the single row the page must list.
    t_b_ControlSegRecord seg;
    BLL->SQL.ClearControlSeg(seg);
    seg.RowState = 1;
    seg.ControlSegID = 2;
    seg.ControlSegName = "Day";
    ASSERT_EQ(BLL->SQL.SaveControlSeg(seg), 1) << BLL->SQL.LastError.toStdString();
    TMainForm main([] { return nullptr; });
    InstallFeatures(&main);
    // Function switch 4 is stored at index 3; ApplyFunctionSwitches then updates the window from
    // it.
    RunValues.FunctionSwitches[4 - 1] = true;
    main.ApplyFunctionSwitches();
    // The area button is pressed only when enabled; the leftButton click below runs either way.
    if (QPushButton* area = main.areaButton(LeftPage::ControlSet); area->isEnabled())
        area->click();
    main.leftButton("actControlSeg")->click();
    auto* page = main.findChild<TControlSegPage*>();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->grid()->rowCount(), 1);
    page->grid()->selectRow(0);
    // Answers are consumed in order: the first delete is declined and the second is confirmed, so
    // three boxes appear in total.
    prompt.answers = {PromptService::Answer::No, PromptService::Answer::Yes};
    page->actTimeSeg_DeleteExecute();
    page->actTimeSeg_DeleteExecute();
    ASSERT_EQ(prompt.shown.size(), 3);
    // The question shows the segment number and how many privileges use it, here 0. The second
    // question, shown[1], is not checked.
    EXPECT_EQ(prompt.shown[0].text, "Delete time segment 2?\n(0 privileges use it)");
    EXPECT_EQ(prompt.shown[0].caption, "Information");
    EXPECT_EQ(prompt.shown[2].text, "Done");
    EXPECT_EQ(prompt.shown[2].caption, "Information");
    main.close();
}

// The attendance area: a refusal, a question and the leave caption.
TEST_F(EnglishTest, AttendanceBoxesShowNumberedMessages)
{
    TfmAddShiftSetForm shift;
    ASSERT_TRUE(shift.LoadShift(0));
    // An empty name is refused first; the shift is then given a name and times 8:00 to 17:00 so it
    // can be stored.
    shift.edt1->clear();
    EXPECT_FALSE(shift.bt1Click());
    shift.edt1->setText("Day");
    shift.times[0]->setTime(QTime(8, 0));
    shift.times[1]->setTime(QTime(17, 0));
    // On failure, the second recorded box, the refusal for the valid shift, is printed.
    ASSERT_TRUE(shift.bt1Click()) << prompt.shown.value(1).text.toStdString();

    TShiftSetPage page;
    page.LoadShiftList();
    ASSERT_EQ(page.grid()->model()->rowCount(), 1);
    page.grid()->selectRow(0);
    // Declining the question keeps the shift, so the list still has one row.
    prompt.answers = {PromptService::Answer::No};
    page.actAcc2_DeleteExecute();
    EXPECT_EQ(page.grid()->model()->rowCount(), 1);

    // Only two boxes appear: the successful save shows none.
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown[0].text, "Please enter the shift name");
    EXPECT_EQ(prompt.shown[0].caption, "Input Error");
    EXPECT_EQ(prompt.shown[1].text, "Delete the shift No. 1 (Day)?");
    EXPECT_EQ(prompt.shown[1].caption, "Information");

    TfmLeaveAddForm leave;
    EXPECT_EQ(leave.windowTitle(), "Leave");
    prompt.shown.clear();
    leave.bt13Click(); // nobody chosen
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown[0].text, "Please select the users to add");
    EXPECT_EQ(prompt.shown[0].caption, "Input Error");
}

// The card area: the automatic adding and the card loss, read back in English.
TEST_F(EnglishTest, CardBoxesShowNumberedMessages)
{
    TfmAutoAddConsumerForm add;
    add.LoadLists();
    // The count label reads "Total" here and "Total:" once the USB issuer source is chosen.
    EXPECT_EQ(add.lbl7()->text(), "Total");
    add.setSource(TfmAutoAddConsumerForm::Door);
    // The Door source fails with prompt 0; the Range source then refuses 9..5 (start after end)
    // and adds 1001..1002, two users.
    add.btnNextClick(); // a new database has no door
    add.setSource(TfmAutoAddConsumerForm::UsbIssuer);
    add.btnNextClick();
    EXPECT_EQ(add.lbl8()->text(), "Please swipe the card...");
    EXPECT_EQ(add.lbl7()->text(), "Total:");
    // Going back lets the next source be chosen from the first step.
    add.btnBackClick();
    add.setSource(TfmAutoAddConsumerForm::Range);
    add.btnNextClick();
    add.edt1()->setText("9");
    add.edt2()->setText("5");
    add.btnOKClick();
    add.edt1()->setText("1001");
    add.edt2()->setText("1002");
    add.btnOKClick();
    ASSERT_EQ(prompt.shown.size(), 3);
    EXPECT_EQ(prompt.shown[0].text, "Please select the door to read from");
    EXPECT_EQ(prompt.shown[0].caption, "Input Error");
    EXPECT_EQ(prompt.shown[1].text, "Please enter valid start and end card numbers!");
    EXPECT_EQ(prompt.shown[1].caption, "Input Error");
    EXPECT_EQ(prompt.shown[2].text, "2 users added!");
    EXPECT_EQ(prompt.shown[2].caption, "Information");

    // The cache is reloaded so the lookup by card sees the users the range just added.
    BLL->LoadConsumerCache();
    const int owner = BLL->GetConsumerIDByCard(1001);
    ASSERT_GT(owner, 0);
    // "x" is not a number. Card 1002 already belongs to user N1002, added by the range above.
    const Case2 cases[] = {
        {"x", "Please enter a valid new card number!"},
        {"1002", "The new card number is used by [N1002], please enter another one!"},
    };
    TfmCardLostForm lost;
    for (const Case2& c : cases) {
        SCOPED_TRACE(c.card);
        prompt.shown.clear();
        OnNextModal([&](QWidget*) {
            lost.edt3()->setText(c.card);
            lost.btnOKClick();
            // The refusal leaves the dialog open, so reject closes it and ShowDialog returns
            // false.
            lost.reject();
        });
        EXPECT_FALSE(lost.ShowDialog(owner, "N1001", 1001));
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, QString::fromUtf8(c.says));
        EXPECT_EQ(prompt.shown[0].caption, "Input Error");
    }
    prompt.shown.clear();
    OnNextModal([&](QWidget*) {
        // 3003 is unused, so OK accepts the dialog, ShowDialog returns true, and the loss is
        // logged with both card numbers.
        lost.edt3()->setText("3003");
        lost.btnOKClick();
    });
    EXPECT_TRUE(lost.ShowDialog(owner, "N1001", 1001));
    EXPECT_EQ(logTexts().last(), "1.abc.Card lost: old card 1001, new card 3003");
}
