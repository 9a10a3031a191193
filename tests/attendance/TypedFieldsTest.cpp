// Times and dates typed with real key events into the shared fields, and
// into every time and date field of the attendance dialogs, read back from
// the database.
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "AttUiFixture.h"
#include "attendance/AttRulesForms.h"
#include "attendance/HolidayForms.h"
#include "attendance/LeaveSignInPages.h"
#include "attendance/ShiftForms.h"
#include "common/TypedDateTime.h"
#include "common/UserPicker.h"
#include "support/QueuedKeys.h"

namespace {

// Selects the whole field and types text key by key.
void typeOver(QAbstractSpinBox* field, const QString& text)
{
    field->selectAll();
    QTest::keyClicks(field, text);
}

// The typed form of a time: with its colons or its digits only.
QString typed(const QTime& t, const QString& format, bool separators)
{
    QString f = format;
    if (!separators)
        f.remove(u':');
    return t.toString(f);
}

QString typed(const QDate& d, bool separators)
{
    return d.toString(separators ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyyMMdd"));
}

struct TimeCase {
    const char* keys;
    QTime expected;
};

} // namespace

TEST(TypedFieldTest, TimesTakeWhatIsTypedOverTheSelection)
{
    const TimeCase cases[] = {
        {"21:04:30", QTime(21, 4, 30)}, {"210430", QTime(21, 4, 30)}, {"23:59:59", QTime(23, 59, 59)},
        {"000000", QTime(0, 0, 0)},     {"9:5", QTime(9, 5, 0)},      {"7:05:09", QTime(7, 5, 9)},
        {"315", QTime(3, 15, 0)},       {"3:15", QTime(3, 15, 0)},    {"21", QTime(21, 30, 0)},
        {"0800", QTime(8, 0, 0)},
        // a digit that leaves no valid time is refused and its section keeps
        // the value it had before it was typed
        {"25", QTime(8, 30, 0)},        {"24:00", QTime(8, 0, 0)},    {"12:60", QTime(12, 30, 0)},
        {"12:60:15", QTime(12, 30, 15)}, {"2500", QTime(8, 30, 0)},
    };
    TTimeField field;
    field.show();
    for (const TimeCase& c : cases) {
        field.setTime(QTime(8, 30));
        typeOver(&field, QString::fromLatin1(c.keys));
        EXPECT_EQ(field.time(), c.expected) << c.keys;
        EXPECT_EQ(field.text(), c.expected.toString(QStringLiteral("HH:mm:ss"))) << c.keys;
    }

    // from the section at the cursor: Home starts at the hours, a click in
    // the minutes at the minutes
    field.setTime(QTime(8, 30));
    QTest::keyClick(&field, Qt::Key_Home);
    QTest::keyClicks(&field, QStringLiteral("1745"));
    EXPECT_EQ(field.time(), QTime(17, 45));
    field.setTime(QTime(8, 30));
    QLineEdit* line = field.findChild<QLineEdit*>();
    ASSERT_TRUE(line);
    line->setCursorPosition(4);
    QTest::keyClicks(&field, QStringLiteral("15"));
    EXPECT_EQ(field.time(), QTime(8, 15));
    // the arrow keys step the selected section, the one typed next
    QTest::keyClick(&field, Qt::Key_Up);
    EXPECT_EQ(field.time(), QTime(8, 15, 1));
}

TEST(TypedFieldTest, HoursAndMinutesAndDates)
{
    TTimeField hm(nullptr, QStringLiteral("HH:mm"));
    hm.show();
    for (const char* keys : {"21:04", "2104"}) {
        hm.setTime(QTime(0, 0));
        typeOver(&hm, QString::fromLatin1(keys));
        EXPECT_EQ(hm.time(), QTime(21, 4)) << keys;
    }

    struct DateCase {
        const char* keys;
        QDate expected;
    };
    const DateCase cases[] = {
        {"2024-05-06", QDate(2024, 5, 6)}, {"20240506", QDate(2024, 5, 6)}, {"2024-5-6", QDate(2024, 5, 6)},
        // the 31st of the shown month is held inside February until the day is typed
        {"2024-02-15", QDate(2024, 2, 15)}, {"20240229", QDate(2024, 2, 29)},
        // no 29th in February 2023: the 9 is refused and the day is the 28th
        // it showed before the day was typed
        {"2023-02-29", QDate(2023, 2, 28)},
    };
    TDateField date(QDate(2020, 1, 31));
    date.show();
    EXPECT_TRUE(date.calendarPopup());
    for (const DateCase& c : cases) {
        date.setDate(QDate(2020, 1, 31));
        typeOver(&date, QString::fromLatin1(c.keys));
        EXPECT_EQ(date.date(), c.expected) << c.keys;
    }
}

// Keys from the window system, as a keyboard gives them: Ctrl+A (or the
// cursor put at a place with End and Left), then each ":" with its own Shift
// press before it; "\b" is Backspace, "\x7f" Delete. What the field shows is
// what it holds, also once the focus has left it.
TEST(TypedFieldTest, KeysFromTheWindowSystem)
{
    struct KeyCase {
        const char* format;
        const char* before;
        const char* keys;
        const char* expected;
        int cursor = -1; // where the cursor is put; -1: Ctrl+A
    };
    const KeyCase cases[] = {
        // sections not typed keep their values
        {"HH:mm:ss", "10:20:30", "21:04", "21:04:30"},
        {"HH:mm:ss", "08:30:00", "17:45:10", "17:45:10"},
        {"HH:mm", "08:30", "21:04", "21:04"},
        {"HH:mm", "08:30", "23:59", "23:59"},
        {"HH:mm", "08:30", "9:5", "09:05"},
        {"HH:mm:ss", "10:20:30", "0745", "07:45:30"},
        // "24" is no hour: the hour is kept; ":" moves on to the minutes
        {"HH:mm:ss", "10:20:30", "24:00", "10:00:30"},
        {"HH:mm:ss", "10:20:30", "12:60:15", "12:20:15"},
        // after a refused digit the section takes no more until a separator
        {"HH:mm", "08:30", "2500", "08:30"},
        // a day past the month's end: the month's last day, shown before the day was typed
        {"yyyy-MM-dd", "2026-01-31", "2026-04-31", "2026-04-30"},
        {"yyyy-MM-dd", "2026-01-31", "2023-02-29", "2023-02-28"},
        {"yyyy-MM-dd", "2026-01-31", "2024-02-29", "2024-02-29"},
        {"yyyy-MM-dd", "2026-01-31", "2026-13-05", "2026-01-05"},
        {"yyyy-MM-dd", "2026-01-31", "2026/4/5", "2026-04-05"},
        {"yyyy-MM-dd", "2026-01-31", "20251224", "2025-12-24"},
        // Backspace right after typing takes back the last key typed, also
        // once the entry has moved on: "22" and Backspace leave "2" in the hour
        {"HH:mm:ss", "10:20:30", "22\b1:04", "21:04:30"},
        {"HH:mm:ss", "10:20:30", "22\b", "02:20:30"},
        {"yyyy-MM-dd", "2026-01-15", "2027\b8-12-31", "2028-12-31"},
        // "202" left in the year is no year: it shows the year it had
        {"yyyy-MM-dd", "2026-01-15", "2027\b", "2026-01-15"},
        {"HH:mm:ss", "10:20:30", "23:59:59\b8", "23:59:58"},
        {"HH:mm:ss", "10:20:30", "1:\b5:07", "15:07:30"},
        {"HH:mm:ss", "10:20:30", "12:3\b\b\b9", "19:20:30"},
        // after a refused digit it takes back the refusal
        {"HH:mm:ss", "10:20:30", "25\b1", "21:20:30"},
        {"yyyy-MM-dd", "2026-01-31", "2026-04-31\b", "2026-04-03"},
        {"yyyy-MM-dd", "2026-01-31", "2026-04-31\b0", "2026-04-30"},
        // Delete right after typing clears the digits of the section being typed
        {"HH:mm:ss", "10:20:30", "1\x7f", "10:20:30"},
        {"HH:mm:ss", "10:20:30", "22:4\x7f", "22:20:30"},
        {"HH:mm:ss", "10:20:30", "21:4\x7f" "05", "21:05:30"},
        // Backspace or Delete over the whole field keeps the value; the typing
        // starts at the first section
        {"HH:mm:ss", "10:20:30", "\b", "10:20:30"},
        {"HH:mm:ss", "10:20:30", "\x7f" "21", "21:20:30"},
        // with the cursor in a section they remove a character of it, and the
        // digits typed next complete that section
        {"HH:mm:ss", "10:20:30", "\b5", "10:25:30", 5},
        {"HH:mm:ss", "10:20:30", "\b", "10:02:30", 5},
        {"HH:mm:ss", "10:20:30", "\b\b45", "10:45:30", 5},
        // the next digit goes where the removed one was, as in a plain edit
        {"HH:mm:ss", "10:20:30", "\b", "10:00:30", 4},
        {"HH:mm:ss", "10:20:30", "\b5", "10:50:30", 4},
        {"yyyy-MM-dd", "2024-03-15", "\b1", "2014-03-15", 3},
        {"yyyy-MM-dd", "2024-03-15", "\b5", "2025-03-15", 4},
        {"yyyy-MM-dd", "2024-03-15", "\b", "2024-03-15", 4},
        {"HH:mm:ss", "10:20:30", "\x7f", "10:00:30", 3},
        {"HH:mm:ss", "10:20:30", "\x7f" "5", "10:50:30", 3},
        {"HH:mm:ss", "10:20:30", "\x7f\x7f" "45", "10:45:30", 3},
        {"HH:mm:ss", "10:20:30", "\x7f" "5", "10:25:30", 4},
        {"yyyy-MM-dd", "2024-03-15", "\x7f" "9", "2024-03-19", 9},
        // at the start of a section Backspace takes the section before it;
        // before the first nothing
        {"HH:mm:ss", "10:20:30", "\b5", "15:20:30", 3},
        {"HH:mm:ss", "10:20:30", "\b", "10:20:30", 0},
        {"HH:mm:ss", "10:20:30", "\x7f", "10:20:30", 8},
        // what is left and the next digit are bound by the rule of refused digits
        {"HH:mm:ss", "19:20:30", "\b", "09:20:30", 1},
        {"HH:mm:ss", "19:20:30", "\b5", "19:20:30", 1},
        {"yyyy-MM-dd", "2024-12-31", "\b", "2024-02-29", 6},
        {"yyyy-MM-dd", "2024-12-31", "\b1", "2024-12-31", 6},
        {"yyyy-MM-dd", "2024-12-31", "\b1", "2024-11-30", 7},
    };
    QWidget window;
    auto* time = new TTimeField(&window);
    auto* date = new TDateField(&window);
    time->move(0, 0);
    date->move(0, 40);
    for (const KeyCase& c : cases) {
        QString keys = QString::fromLatin1(c.keys);
        keys.replace(u'\b', QStringLiteral("<BS>")).replace(u'\x7f', QStringLiteral("<Del>"));
        SCOPED_TRACE(std::string(c.format) + " " + c.before + (c.cursor < 0 ? " all" : " cursor " + std::to_string(c.cursor))
                     + " typed " + keys.toStdString());
        const QString format = QString::fromLatin1(c.format);
        QDateTimeEdit* field = date;
        if (format.startsWith(u'H')) {
            time->setDisplayFormat(format);
            time->setTime(QTime::fromString(QLatin1String(c.before), format));
            field = time;
        } else {
            date->setDate(QDate::fromString(QLatin1String(c.before), format));
        }
        ASSERT_TRUE(FocusForKeys(field));
        if (c.cursor < 0) {
            QueueSelectAll(field);
        } else {
            QueueKeyClick(field, Qt::Key_End);
            for (int i = int(field->text().size()); i > c.cursor; --i)
                QueueKeyClick(field, Qt::Key_Left);
            ASSERT_TRUE(DeliverQueuedKeys());
            QLineEdit* line = field->findChild<QLineEdit*>();
            ASSERT_TRUE(line && !line->hasSelectedText());
            ASSERT_EQ(line->cursorPosition(), c.cursor);
        }
        QueueText(field, QString::fromLatin1(c.keys));
        ASSERT_TRUE(DeliverQueuedKeys());
        const auto held = [&] { return field == time ? time->time().toString(format) : date->date().toString(format); };
        EXPECT_EQ(held(), QLatin1String(c.expected));
        EXPECT_EQ(field->text(), QLatin1String(c.expected));
        // leaving the field keeps what it shows
        ASSERT_TRUE(FocusForKeys(field == time ? static_cast<QDateTimeEdit*>(date) : time));
        EXPECT_EQ(held(), QLatin1String(c.expected));
        EXPECT_EQ(field->text(), QLatin1String(c.expected));
    }
}

// Modifier keys on their own, pressed and released anywhere in the typing,
// leave it as it is; another key ends it.
TEST(TypedFieldTest, ModifierKeysAloneLeaveTheTypingAsItIs)
{
    TTimeField field;
    field.setTime(QTime(10, 20, 30));
    ASSERT_TRUE(FocusForKeys(&field));
    QWindow* w = field.windowHandle();
    QueueSelectAll(&field);
    QueueText(&field, QStringLiteral("1"));
    const int lone[] = {Qt::Key_Shift, Qt::Key_CapsLock, Qt::Key_AltGr, Qt::Key_Alt, Qt::Key_Meta, Qt::Key_Control};
    for (int key : lone) {
        QueueKey(w, QEvent::KeyPress, key, Qt::NoModifier);
        QueueKey(w, QEvent::KeyRelease, key, Qt::NoModifier);
    }
    QueueText(&field, QStringLiteral("7:4"));
    QueueKey(w, QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QueueKey(w, QEvent::KeyPress, Qt::Key_Control, Qt::ShiftModifier);
    QueueKey(w, QEvent::KeyRelease, Qt::Key_Control, Qt::ShiftModifier | Qt::ControlModifier);
    QueueKey(w, QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QueueText(&field, QStringLiteral("5:09"));
    ASSERT_TRUE(DeliverQueuedKeys());
    EXPECT_EQ(field.time(), QTime(17, 45, 9));

    // an arrow key ends it: Right leaves the cursor after the minutes, and
    // the next digit starts the seconds
    QueueSelectAll(&field);
    QueueText(&field, QStringLiteral("08"));
    QueueKey(w, QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QueueKey(w, QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    QueueText(&field, QStringLiteral("3"));
    ASSERT_TRUE(DeliverQueuedKeys());
    EXPECT_EQ(field.time(), QTime(8, 45, 3));
}

class AttTypedTest : public AttUiTest {
protected:
    QString att(const char* key)
    {
        return rows(QStringLiteral("select f_Value from t_a_Attendence where f_EName='%1'").arg(QLatin1String(key))).value(0);
    }
    static QString stored(const QTime& t) { return QStringLiteral("1899-12-30 ") + t.toString(QStringLiteral("HH:mm:ss")); }
};

TEST_F(AttTypedTest, RulesDialogsStoreTypedTimes)
{
    const char* keys[6] = {"OnDuty0", "OffDuty0", "OnDuty1", "OffDuty1", "OnDuty2", "OffDuty2"};
    const QTime times[2][6] = {
        {QTime(21, 4, 30), QTime(22, 15, 45), QTime(6, 7, 8), QTime(11, 59, 1), QTime(13, 0, 59), QTime(19, 30, 0)},
        {QTime(7, 1, 2), QTime(16, 45, 3), QTime(5, 55, 55), QTime(12, 0, 9), QTime(14, 10, 10), QTime(23, 0, 1)}};
    const QTime latest[2] = {QTime(5, 40), QTime(6, 15)};
    for (int round = 0; round < 2; ++round) {
        const bool colons = round == 0;
        onModal(QStringLiteral("fmSetAttendenceForm"), [&](QDialog* d) {
            auto* f = static_cast<TfmSetAttendenceForm*>(d);
            QTimeEdit* fields[6] = {f->edtTime1, f->edtTime2, f->edtTime3, f->edtTime4, f->edtTime5, f->edtTime6};
            for (int i = 0; i < 6; ++i) {
                if (i == 2)
                    f->rb2->click(); // the four-time group
                typeOver(fields[i], typed(times[round][i], QStringLiteral("HH:mm:ss"), colons));
            }
            onModal(QStringLiteral("fmAttentSupperSetForm"), [&](QDialog* s) {
                auto* a = static_cast<TfmAttentSupperSetForm*>(s);
                EXPECT_EQ(a->edtTime1->displayFormat(), QStringLiteral("HH:mm")) << "stored without seconds";
                typeOver(a->edtTime1, typed(latest[round], QStringLiteral("HH:mm"), colons));
                click(s, QStringLiteral("bt1"));
            });
            click(d, QStringLiteral("bt3"));
            click(d, QStringLiteral("bt1"));
        });
        run("actShiftNormal");
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(att(keys[i]), stored(times[round][i])) << keys[i] << (colons ? " typed with colons" : " digits only");
        EXPECT_EQ(rows(QStringLiteral("select f_Value from t_a_SystemParam where f_Name='Off Duty latest time for Normal Attendance'")),
                  QStringList{latest[round].toString(QStringLiteral("HH:mm"))});
    }
}

TEST_F(AttTypedTest, ShiftDialogStoresTypedTimesAndRefusesAnEmptyPair)
{
    run("actShiftRule");
    // pairs over midnight or longer than the 60 minutes of DelayMinutes
    const QTime times[2][8] = {
        {QTime(6, 5), QTime(10, 15), QTime(11, 20), QTime(14, 35), QTime(15, 40), QTime(19, 55), QTime(21, 4), QTime(5, 9)},
        {QTime(7, 0), QTime(9, 30), QTime(9, 45), QTime(12, 0), QTime(13, 1), QTime(17, 2), QTime(22, 30), QTime(6, 59)}};
    for (int round = 0; round < 2; ++round) {
        const bool colons = round == 0;
        onModal(QStringLiteral("fmAddShiftSetForm"), [&](QDialog* d) {
            auto* f = static_cast<TfmAddShiftSetForm*>(d);
            f->edt1->setText(QStringLiteral("班%1").arg(round + 1));
            f->cbb2->setCurrentIndex(3);
            for (int i = 0; i < 8; ++i)
                typeOver(f->times[i], typed(times[round][i], QStringLiteral("HH:mm"), colons));
            click(d, QStringLiteral("bt1"));
            EXPECT_FALSE(d->isVisible());
        });
        click(main.get(), QStringLiteral("btAcc2_Add"));
        QStringList expected;
        for (const QTime& t : times[round])
            expected << stored(t);
        EXPECT_EQ(rows(QStringLiteral("select f_OnDuty1, f_OffDuty1, f_OnDuty2, f_OffDuty2, f_OnDuty3, f_OffDuty3, "
                                      "f_OnDuty4, f_OffDuty4 from t_b_ShiftSet where f_ShiftID=%1")
                           .arg(round + 1)),
                  QStringList{expected.join(u'|')});
    }
    EXPECT_TRUE(messages().isEmpty());

    // untouched times (00:00 to 00:00) are refused; then 0800 and 1700 typed are stored
    onModal(QStringLiteral("fmAddShiftSetForm"), [&](QDialog* d) {
        auto* f = static_cast<TfmAddShiftSetForm*>(d);
        f->edt1->setText(QStringLiteral("白班"));
        click(d, QStringLiteral("bt1"));
        EXPECT_TRUE(d->isVisible());
        typeOver(f->times[0], QStringLiteral("0800"));
        typeOver(f->times[1], QStringLiteral("1700"));
        click(d, QStringLiteral("bt1"));
        EXPECT_FALSE(d->isVisible());
    });
    click(main.get(), QStringLiteral("btAcc2_Add"));
    EXPECT_EQ(messages(), QStringList{QStringLiteral("上下班间隔时间太小，不满足倒班设置中的设定值！")});
    EXPECT_EQ(rows(QStringLiteral("select f_ShiftName, f_OnDuty1, f_OffDuty1 from t_b_ShiftSet where f_ShiftID=3")),
              QStringList{QStringLiteral("白班|1899-12-30 08:00:00|1899-12-30 17:00:00")});
}

TEST_F(AttTypedTest, SignInLeaveAndHolidayDatesAndTimesAsTyped)
{
    const int user = addUser(QStringLiteral("7"), QStringLiteral("张三"), 1007);
    const QDate days[2] = {QDate(2024, 3, 4), QDate(2025, 11, 29)};
    const QTime at[2] = {QTime(17, 45, 10), QTime(6, 2, 59)};
    run("actSignIn");
    for (int round = 0; round < 2; ++round) {
        const bool separators = round == 0;
        onModal(QStringLiteral("fmManualCardAddForm"), [&](QDialog* d) {
            auto* f = static_cast<TfmManualCardAddForm*>(d);
            typeOver(f->edt3, typed(days[round], separators));
            typeOver(f->edtTime1, typed(at[round], QStringLiteral("HH:mm:ss"), separators));
            click(d, QStringLiteral("bt3")); // ">>"
            click(d, QStringLiteral("bt13"));
        });
        click(main.get(), QStringLiteral("btAcc4_Add"));
    }
    EXPECT_EQ(rows(QStringLiteral("select f_ReadDate from t_d_ManualCardRecord where f_ConsumerID=%1 order by f_ReadDate").arg(user)),
              (QStringList{"2024-03-04 17:45:10", "2025-11-29 06:02:59"}));

    run("actLeave");
    onModal(QStringLiteral("fmLeaveAddForm"), [&](QDialog* d) {
        auto* f = static_cast<TfmLeaveAddForm*>(d);
        typeOver(f->edt3, QStringLiteral("2024-03-03"));
        typeOver(f->edt2, QStringLiteral("20240305"));
        click(d, QStringLiteral("bt3"));
        click(d, QStringLiteral("bt13"));
    });
    click(main.get(), QStringLiteral("btAcc3_Add"));
    EXPECT_EQ(rows(QStringLiteral("select f_Value, f_Value2 from t_d_Leave where f_ConsumerID=%1").arg(user)),
              QStringList{QStringLiteral("2024-03-03|2024-03-05")});

    onModal(QStringLiteral("fmSetHolidayForm"), [&](QDialog* d) {
        onModal(QStringLiteral("fmAddHolidayForm"), [&](QDialog* a) {
            auto* h = static_cast<TfmAddHolidayForm*>(a);
            h->edt2->setText(QStringLiteral("劳动节"));
            typeOver(h->edt1, QStringLiteral("2024-05-01"));
            typeOver(h->edt3, QStringLiteral("20240503"));
            click(a, QStringLiteral("bt1"));
        });
        click(d, QStringLiteral("bt3"));
    });
    run("actHoliday");
    EXPECT_EQ(rows(QStringLiteral("select f_Value, f_Value2 from t_a_Holiday where f_Type='2'")),
              QStringList{QStringLiteral("2024-05-01|2024-05-03")});
}
