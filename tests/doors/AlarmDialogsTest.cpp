// Alarms and linkage: the alarm grid, the output dialog with its 27-number
// text, the advanced options and the duress password.
#include "DoorsFixture.h"

#include "common/ProgramKind.h"
#include "doors/PeripheralControl.h"
#include "doors/WarnSetForms.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>

namespace {

// Output 1: anti-theft source, fixed delay 25, enabled, events duress + open too long;
// outputs 2..4: doors 1..3 as sources, modes 2..4, inputs 0..5, off.
const QString kExample = QStringLiteral("126,30,30,16,0,1,2,1,2,3,4,3,0,0,0,0,5,0,0,25,10,10,10,1,0,0,0");

// Fixture for the alarm dialogs: it owns a single warn form per test and reaches the output dialog
// through it, so the grid, the output dialog and the password dialog that a test touches all share
// the same form's state.
class AlarmTest : public DoorsTest {
protected:
    // Creates the form on the first call only, so every later call in the same test returns that
    // same form and keeps whatever an earlier step left in it.
    TfmWarnSetForm& warnForm()
    {
        if (!form)
            form = std::make_unique<TfmWarnSetForm>();
        return *form;
    }
    // Calling this first also creates the warn form, because the output dialog is taken from it.
    TfmWarnSetOutputForm& outputs() { return *warnForm().outputForm(); }
    // Returns the index of the first of the five source buttons that is checked, or -1 if none is;
    // with kExample, output 0 stores source 16 and the tests expect index 4.
    int sourceChecked(int output)
    {
        const auto& o = outputs().outputs[output];
        for (int i = 0; i < 5; ++i)
            if (o.source[i]->isChecked())
                return i;
        return -1;
    }
    // Held here so it is destroyed with the fixture at the end of each test.
    std::unique_ptr<TfmWarnSetForm> form;
};

// A well-formed text parses and prints back unchanged, and a text without exactly 27 fields is
// refused.
TEST_F(AlarmTest, LinkageTextIsReadAndWrittenBackField)
{
    TPeripheralControl c;
    EXPECT_TRUE(TPeripheralControl::Parse(kExample, c));
    EXPECT_EQ(c.Text(), kExample);
    EXPECT_EQ(c.source[0], 16);
    EXPECT_EQ(c.delay[0], 25);
    EXPECT_EQ(c.enabled, (std::array<int, 4>{1, 0, 0, 0}));

    // Not 27 fields: the default settings.
    for (const QString& bad : {QString(), QStringLiteral("126,30,30"), kExample + QStringLiteral(",0"),
                               QString(kExample).section(QLatin1Char(','), 0, 25)}) {
        // Labels each failure with the text that was refused.
        SCOPED_TRACE(bad.toStdString());
        EXPECT_FALSE(TPeripheralControl::Parse(bad, c));
        // The same c still holds kExample's values from the parse above, so this shows that a
        // failed Parse puts c back to the defaults rather than keeping the earlier values.
        EXPECT_EQ(c.Text(), TPeripheralControl::DefaultText);
    }
}

// The dialog shows the stored text on Open, and saving without edits writes the same text back.
TEST_F(AlarmTest, OutputDialogShowsAndSavesTheStoredText)
{
    const int id = addDoorController(423456789);
    updateController(id, [](t_b_ControllerRecord& c) { c.PeripheralControl = kExample; });
    ASSERT_TRUE(outputs().Open(id));
    auto& o = outputs().outputs;
    // The controller's serial is shown in the dialog.
    EXPECT_EQ(outputs().edt2->text(), QStringLiteral("423456789"));
    EXPECT_TRUE(o[0].ckb->isChecked());
    EXPECT_FALSE(o[1].ckb->isChecked());
    // Stored sources 0 and 2 select items 0 and 2 directly, while 16 selects item 4.
    EXPECT_EQ(sourceChecked(0), 4); // "防盗"
    EXPECT_EQ(sourceChecked(1), 0);
    EXPECT_EQ(sourceChecked(3), 2);
    // Delays come from fields 19 to 22: 25 for output 1 and 10 for the rest.
    EXPECT_EQ(o[0].delay->value(), 25);
    EXPECT_EQ(o[1].delay->value(), 10);
    // Events item order: open too long, forced entry, invalid swipe, fire, duress, forced lock.
    EXPECT_TRUE(o[0].events[0]->isChecked());
    EXPECT_TRUE(o[0].events[4]->isChecked());
    EXPECT_FALSE(o[0].events[1]->isChecked());
    // Source items named by the controller's own doors.
    EXPECT_EQ(o[0].source[2]->text(), QStringLiteral("C-3"));

    // Nothing was edited, so the saved text must equal the stored one.
    outputs().bt1Click();
    EXPECT_EQ(controllerRow(id).PeripheralControl, kExample);
    EXPECT_EQ(shownTexts().last(), QStringLiteral("设置已更新,需上传配置后起效!"));
    // The result flags come from the events of the enabled output only.
    EXPECT_TRUE(outputs().result.duress);
    EXPECT_TRUE(outputs().result.openTooLong);
    EXPECT_FALSE(outputs().result.forcedEntry);
}

// Each case stores a text, opens and saves it unchanged, and compares the saved text.
TEST_F(AlarmTest, MalformedTextAndDelaysAndSources)
{
    struct Case {
        const char* what;
        int serial;
        QString stored, saved;
    } cases[] = {
        {"26 fields: defaults, all off, delays 10", 423456789, QString(kExample).section(QLatin1Char(','), 0, 25),
         TPeripheralControl::DefaultText},
        {"delay 0 shown and saved as 10; 25 and 35 kept", 423456789,
         QStringLiteral("126,30,30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,25,35,0,0,0,0"),
         QStringLiteral("126,30,30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,25,35,0,0,0,0")},
        {"source 9 is the anti-theft input, saved as 16", 423456789,
         QStringLiteral("126,30,30,9,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,1,0,0,0"),
         QStringLiteral("126,30,30,16,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,1,0,0,0")},
        {"a source a one-door controller does not show keeps its stored value", 123456789,
         QStringLiteral("126,30,30,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,0,0,0,0"),
         QStringLiteral("126,30,30,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,0,0,0,0")},
        {"an unselectable negative source is written as 0, never -1", 123456789,
         QStringLiteral("126,30,30,-1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,0,0,0,0"),
         QStringLiteral("126,30,30,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,0,0,0,0")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own serial and name, for example 423456790 and "D1" first, so every
        // Open reads a new row.
        const int id = addDoorController(c.serial + ++n, QStringLiteral("D%1").arg(n));
        updateController(id, [&](t_b_ControllerRecord& r) { r.PeripheralControl = c.stored; });
        ASSERT_TRUE(outputs().Open(id));
        outputs().bt1Click();
        EXPECT_EQ(controllerRow(id).PeripheralControl, c.saved);
    }
}

// Source items are rebuilt on each Open from the doors of the controller being shown.
TEST_F(AlarmTest, SourceItemsFollowTheDoorsOfEachShow)
{
    // Doors stored out of order: the items still follow the door numbers.
    const int two = addController(223456789, false);
    // Door 2 is added before door 1, yet the items below follow the door numbers.
    addDoor(two, 2, QStringLiteral("后门"));
    addDoor(two, 1, QStringLiteral("前门"));
    const int four = addDoorController(423456789, QStringLiteral("F"));
    updateController(two, [](t_b_ControllerRecord& c) {
        c.PeripheralControl = QStringLiteral("126,30,30,1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,1,0,0,0");
    });
    updateController(four, [](t_b_ControllerRecord& c) {
        c.PeripheralControl = QStringLiteral("126,30,30,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,10,10,10,10,1,0,0,0");
    });
    ASSERT_TRUE(outputs().Open(four));
    // On the four-door controller, stored source 3 selects item 3.
    EXPECT_EQ(sourceChecked(0), 3);
    // Reopening on the two-door controller renames the items, hides item 2 and clears the earlier
    // check.
    ASSERT_TRUE(outputs().Open(two));
    auto& o = outputs().outputs[0];
    EXPECT_EQ(o.source[0]->text(), QStringLiteral("前门"));
    EXPECT_EQ(o.source[1]->text(), QStringLiteral("后门"));
    // The dialog is never shown, so visibility is checked relative to the dialog itself.
    EXPECT_FALSE(o.source[2]->isVisibleTo(&outputs()));
    EXPECT_FALSE(o.source[3]->isChecked()); // reset from the last show
    EXPECT_EQ(sourceChecked(0), 1);
    // Choosing "防盗" saves 16.
    o.source[4]->setChecked(true);
    outputs().bt1Click();
    // Field 3 is output 1's source.
    EXPECT_EQ(controllerRow(two).PeripheralControl.section(QLatin1Char(','), 3, 3), QStringLiteral("16"));
}

// The advanced form maps a mode to a button and back, and the output dialog keeps the result only
// when it is confirmed.
TEST_F(AlarmTest, AdvancedOptionsChangeModeAndInputsOnlyWhenConfirmed)
{
    TfmWarnSetSupperForm f;
    struct Case {
        int mode, inputs;
        int checked;
        bool inputsShown;
    } cases[] = {{0, 0, 0, false}, {1, 3, 0, false}, {2, 0, 1, false}, {4, 5, 3, true}, {5, 255, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        f.Open(c.mode, c.inputs);
        EXPECT_TRUE(f.rb[c.checked]->isChecked());
        EXPECT_EQ(f.rz1->isVisibleTo(&f), c.inputsShown);
        int mode = -1, sel = -1;
        f.Result(mode, sel);
        EXPECT_EQ(mode, c.checked + 1);
        EXPECT_EQ(sel, c.inputs);
    }
    // Mode 6 leaves the buttons as they were.
    f.Open(6, 0);
    // Mode 6 checks no button, so button 4 from the mode-5 case stays checked.
    EXPECT_TRUE(f.rb[4]->isChecked());

    // Through the output dialog: confirm changes the kept mode, cancel does not.
    const int id = addDoorController(423456789);
    ASSERT_TRUE(outputs().Open(id));
    // Chooses mode 4, ticks the second input box and confirms with bt1.
    onNextModal([](QDialog* d) {
        d->findChild<QRadioButton*>(QStringLiteral("rb4"))->setChecked(true);
        d->findChildren<QCheckBox*>().at(1)->setChecked(true);
        click(d, "bt1");
    });
    outputs().outputs[2].advanced->click();
    EXPECT_EQ(outputs().control.mode[2], 4);
    EXPECT_EQ(outputs().control.inputs[2], 2);
    // Chooses mode 2 but cancels with bt2, so the kept mode stays 4.
    onNextModal([](QDialog* d) {
        d->findChild<QRadioButton*>(QStringLiteral("rb2"))->setChecked(true);
        click(d, "bt2");
    });
    outputs().outputs[2].advanced->click();
    EXPECT_EQ(outputs().control.mode[2], 4);
    outputs().bt1Click();
    // Output 3's mode lands in field 9 and its inputs in field 17.
    EXPECT_EQ(controllerRow(id).PeripheralControl,
              QStringLiteral("126,30,30,0,0,0,0,0,0,4,0,0,0,0,0,0,0,2,0,10,10,10,10,0,0,0,0"));
}

// The grid loads one row per controller and saves the alarm flags and the door-open timeout;
// output-dialog events tick the grid flags.
TEST_F(AlarmTest, AlarmGridSavesFlagsAndTimeoutAndTakesFlagsFromTheOutputs)
{
    const int a = addDoorController(423456789, QStringLiteral("A"));
    const int b = addDoorController(223456789, QStringLiteral("B"));
    updateController(a, [](t_b_ControllerRecord& c) { c.ForceWarn = 1; });
    TfmWarnSetForm& f = warnForm();
    f.Load();
    ASSERT_EQ(f.rows->rowCount(), 2);
    EXPECT_EQ(f.rows->cell(0, 1), QStringLiteral("423456789"));
    EXPECT_EQ(f.rows->cellInt(0, 7), a);
    // Column 4 is ForceWarn, set to 1 for controller a.
    EXPECT_EQ(f.rows->check(0, 4), 1);
    EXPECT_EQ(f.rows->check(0, 2), 0);
    EXPECT_EQ(f.edtSpin1->value(), 25);
    // Only masked: the configured default stands for the empty row.
    EXPECT_EQ(f.lblPassword->text(), QString(RunValues.Security.DuressPassword.size(), QLatin1Char('*')));

    // Cancelled output dialog: no box; confirmed with fire only: none either.
    onNextModal([](QDialog* d) { click(d, "bt2"); });
    // Opens the output dialog for row 1, controller b; cancelling ticks no flag.
    f.OpenOutputs(1);
    EXPECT_EQ(f.rows->check(1, 2) + f.rows->check(1, 3) + f.rows->check(1, 4) + f.rows->check(1, 5), 0);
    onNextModal([](QDialog* d) {
        auto* o = static_cast<TfmWarnSetOutputForm*>(d);
        o->outputs[0].ckb->setChecked(true);
        o->outputs[0].events[3]->setChecked(true); // fire
        o->bt1Click();
    });
    // Fire is the only event on an enabled output, and it ticks no flag column.
    f.OpenOutputs(1);
    EXPECT_EQ(f.rows->check(1, 2) + f.rows->check(1, 3) + f.rows->check(1, 4) + f.rows->check(1, 5), 0);
    // Invalid swipe on an enabled output checks that box; a disabled output checks nothing.
    onNextModal([](QDialog* d) {
        auto* o = static_cast<TfmWarnSetOutputForm*>(d);
        o->outputs[1].ckb->setChecked(true);
        o->outputs[1].events[2]->setChecked(true);
        o->outputs[2].events[4]->setChecked(true); // duress on an output left off
        o->bt1Click();
    });
    f.OpenOutputs(1);
    // Invalid swipe on enabled output 2 ticks column 5, InvalidCardWarn; the duress event on
    // output 3, which is off, ticks nothing.
    EXPECT_EQ(f.rows->check(1, 5), 1);
    EXPECT_EQ(f.rows->check(1, 2), 0);

    f.rows->setCheck(0, 2, true);
    f.rows->setCheck(0, 4, false);
    // Saved with the spin box at 0, the stored parameter still reads 25.
    f.edtSpin1->setValue(0);
    f.bt1Click();
    EXPECT_EQ(BLL->GetSystemParamValue(QStringLiteral("Open Door Overtime")), QStringLiteral("25"));
    const t_b_ControllerRecord ra = controllerRow(a), rb = controllerRow(b);
    // Columns 2 to 5 are saved as DoorInvalidOpen, DoorOpenTooLong, ForceWarn and InvalidCardWarn.
    EXPECT_EQ((QList<int>{ra.DoorInvalidOpen, ra.DoorOpenTooLong, ra.ForceWarn, ra.InvalidCardWarn}), (QList<int>{1, 0, 0, 0}));
    EXPECT_EQ((QList<int>{rb.DoorInvalidOpen, rb.DoorOpenTooLong, rb.ForceWarn, rb.InvalidCardWarn}), (QList<int>{0, 0, 0, 1}));
    // The linkage text the output dialog saved meanwhile is kept.
    EXPECT_EQ(rb.PeripheralControl.section(QLatin1Char(','), 24, 24), QStringLiteral("1"));

    // A nonzero timeout is stored as entered.
    f.edtSpin1->setValue(40);
    f.bt1Click();
    EXPECT_EQ(BLL->GetSystemParamValue(QStringLiteral("Open Door Overtime")), QStringLiteral("40"));
}

// Refused passwords show one error each; an accepted one is stored as its number under both
// parameter names.
TEST_F(AlarmTest, DuressPasswordIsCheckedAndStoredAsItsNumberUnderBothNames)
{
    TfmModifyXPPasswordForm& f = *warnForm().passwordForm();
    struct Case {
        const char* typed;
        const char* confirmed;
        const char* error;
    } refused[] = {{"", "", "新密码有误"},
                   {"1234", "1235", "新密码有误"},
                   {"000", "000", "密码超出范围(0-999999)"},
                   {"1000000", "1000000", "密码超出范围(0-999999)"},
                   {"12ab", "12ab", "密码超出范围(0-999999)"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.typed);
        prompt.shown.clear();
        f.Open();
        f.edt2->setText(QString::fromUtf8(c.typed));
        f.edt3->setText(QString::fromUtf8(c.confirmed));
        f.bt1Click();
        EXPECT_EQ(errors(), QStringList{QString::fromUtf8(c.error)});
    }
    // Before any accepted change, the stored duress password equals the configured default.
    int duress = 0;
    ASSERT_TRUE(BLL->GetDuressPassword(duress));
    EXPECT_EQ(QString::number(duress), RunValues.Security.DuressPassword);
    // Switch 3 turns the operation log on, so the change below is logged.
    RunValues.FunctionSwitches[3 - 1] = true; // operation log on

    prompt.shown.clear();
    f.Open();
    EXPECT_TRUE(f.edt2->text().isEmpty());
    EXPECT_EQ(f.edt2->echoMode(), QLineEdit::Password);
    f.edt2->setText(QStringLiteral("0123"));
    f.edt3->setText(QStringLiteral("0123"));
    f.bt1Click();
    EXPECT_EQ(shownTexts(), QStringList{QStringLiteral("胁迫密码修改成功！")});
    ASSERT_TRUE(BLL->GetDuressPassword(duress));
    EXPECT_EQ(duress, 123);
    // One row holds both names, Threat Password and ForcePassword, with the value 123.
    EXPECT_EQ(rowsOf(QStringLiteral("SELECT f_Name, f_EName, f_Value FROM t_a_SystemParam WHERE f_Value = '123'")),
              QStringList{QStringLiteral("Threat Password:ForcePassword:123")});
    // Logged without the password.
    EXPECT_TRUE(logTexts().contains(QStringLiteral("1.admin.修改胁迫密码")));
    // No log text may contain the password digits.
    for (const QString& t : logTexts())
        EXPECT_FALSE(t.contains(QStringLiteral("123"))) << t.toStdString();

    warnForm().Load();
    // The label shows one star per digit of the stored 123.
    EXPECT_EQ(warnForm().lblPassword->text(), QStringLiteral("***"));
}

// The peripheral action opens the warn form, but it is disabled in the English edition.
TEST_F(AlarmTest, ActionOpensTheDialogExceptInTheEnglishEdition)
{
    addDoorController(423456789);
    bool opened = false;
    onNextModal([&](QDialog* d) {
        // Set only when the modal that opens is the warn form.
        opened = d->objectName() == QStringLiteral("fmWarnSetForm");
        EXPECT_EQ(static_cast<TfmWarnSetForm*>(d)->rows->rowCount(), 1);
    });
    main->action(QStringLiteral("actPeripheral"))->trigger();
    EXPECT_TRUE(opened);

    // An English main form is built separately, and only its peripheral action is disabled.
    SetProgramKind(ProgramKind::ManagementEnglish);
    TMainForm english([] { return nullptr; });
    InstallDoorsArea(&english);
    EXPECT_FALSE(english.action(QStringLiteral("actPeripheral"))->isEnabled());
    EXPECT_TRUE(english.action(QStringLiteral("actAntiBack"))->isEnabled());
    TfmWarnSetForm f;
    EXPECT_TRUE(f.findChild<QPushButton*>(QStringLiteral("bt4"))->isHidden());
    // The default program kind is restored so that later tests run with it.
    SetProgramKind(ProgramKind::Management);
}

} // namespace
