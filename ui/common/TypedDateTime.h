#pragma once
// Date and time fields that take a value as it is typed. Digits fill the
// sections from the one at the cursor (or at the start of the selection, so
// select-all and Home start at the first), a section full of digits moves on
// to the next, a separator ends a section early ("9:5" is 09:05) and the
// separator after a full section is skipped: "21:04:30" and "210430" give the
// same time. Sections not typed keep their values. A first digit no second
// can follow ("3" hours) moves on at once only while no separator has been
// typed: "315" is 03:15, but once separators are typed a section ends only
// at one or when full, so the "0" of "12:60" is a minutes digit.
// A section being typed shows its digits so far as its value when they are
// one ("2" hours is 02), else the value it had before its first digit ("202"
// is no year: the year stays); the field always holds what it shows. A digit
// that would
// leave the section no valid value ("24" hours, "60" minutes, the 31st of
// April) is refused with a beep: the section goes back to the value it showed
// before its first digit (a day past the month's end is the month's last
// day, as the month typed left it), and its further digits are refused until
// a separator moves on. So no section keeps a value that was not typed:
// "24:00" over 10:20:30 gives 10:00:30, "2026-04-31" gives 2026-04-30.
// Backspace right after typing takes back the last digit or separator that
// changed the field or the typing, also across the move to the next section:
// "22", Backspace, "1:04" over 10:20:30 gives 21:04:30; after a refused digit
// it takes back the refusal. Delete right after typing clears the section
// being typed back to its value before. Otherwise Backspace removes the digit
// before the cursor (at a section's start: the last of the section before),
// Delete the one after it, and over a selection both remove the selected
// digits of the first section it touches; the section is then typed into
// anew: the digits before the removed ones as typed (Backspace takes them
// back), those after it stay after where the next digits go, as in a plain
// edit (10:2|0:30, Backspace, "5" gives 10:50:30). So over a whole section or
// the whole field they keep the value and the next digits replace it.
// Backspace and Delete work so also with Shift or Control.
// A modifier key on its own (Shift before ":", Control, Alt, AltGr, Meta, the
// locks), pressed or released, leaves the entry as it is; any other key that
// is neither a digit nor a separator nor Backspace or Delete ends it.
// Arrow keys, the spin buttons and the calendar work as in the base class.
// Formats of fixed-width number sections only ("HH:mm:ss", "yyyy-MM-dd"),
// of a date or of a time.
#include <QDateEdit>
#include <QString>
#include <QTimeEdit>
#include <QVector>

class QKeyEvent;
class QLineEdit;

class TTypedEntry {
public:
    // Handles a key press of edit; false when the base class should.
    bool keyPress(QDateTimeEdit* edit, QLineEdit* line, QKeyEvent* event);
    // Ends the typing when the value is set from outside.
    void follow(QDateTimeEdit* edit);
    // Ends the typing (focus left, value set from outside).
    void reset()
    {
        m_active = false;
        m_steps.clear();
    }
    // A modifier key on its own, which leaves the typing as it is.
    static bool isModifierKey(int key);

private:
    struct Section {
        QChar kind;
        int start;
        int width;
    };
    // Where the typing stands.
    struct Typing {
        int index = 0;
        QString digits;              // typed into the current section so far
        QString tail;                // of the section, after where digits go (Backspace inside it)
        bool skipSeparator = false;  // the last section just filled up
        bool done = false;           // the last section is filled
        bool refused = false;        // the current section refused a digit
        bool separatorTyped = false; // sections end at separators
        QDate beforeDate;            // the value before the current section's first digit
        QTime beforeTime;
        bool operator==(const Typing&) const = default;
    };
    // The typing and the field's value before a key, which Backspace goes back to.
    struct Step {
        Typing typing;
        QDate date;
        QTime time;
        bool operator==(const Step&) const = default;
    };
    static QVector<Section> sectionsOf(const QString& format);
    // A new entry from section index.
    void start(const QVector<Section>& sections, int index);
    Step now(const QDateTimeEdit* edit) const { return {m_t, edit->date(), edit->time()}; }
    // The date and time before the current section's first digit with that
    // section set to value; false when that is no valid value or lies
    // outside the field's range.
    bool fits(const QDateTimeEdit* edit, int value, QDate& date, QTime& time) const;
    void commit(QDateTimeEdit* edit, const QDate& date, const QTime& time);
    // The current section back to its value before its first digit.
    void restore(QDateTimeEdit* edit);
    // The current section to its digits when they are a value of it, else
    // back to its value before its first digit.
    void settle(QDateTimeEdit* edit);
    void advance();
    void showSection(QDateTimeEdit* edit, QLineEdit* line);
    // A digit (or -1: a separator) typed, kept as a step when it changed the
    // typing or the value; whether it was taken.
    bool typeKey(QDateTimeEdit* edit, int digit, bool mayMoveOn = true);
    bool typeDigit(QDateTimeEdit* edit, int digit, bool mayMoveOn);
    bool typeSeparator(QDateTimeEdit* edit);
    // The typing and the value as before the last step.
    void takeBack(QDateTimeEdit* edit);
    // Backspace (backward) or Delete at the cursor or over the selection of
    // line; false when there is no digit to remove.
    bool erase(QDateTimeEdit* edit, QLineEdit* line, const QVector<Section>& sections, bool backward);

    QVector<Section> m_sections;
    bool m_active = false;
    bool m_committing = false;
    Typing m_t;
    QVector<Step> m_steps; // before each key of the entry, the last one last
    int m_selStart = -1, m_selLength = -1, m_cursor = -1; // as left after the last key
};

class TTimeField : public QTimeEdit {
    Q_OBJECT
public:
    // "HH:mm:ss" unless a format is given.
    explicit TTimeField(QWidget* parent = nullptr, const QString& format = QStringLiteral("HH:mm:ss"));

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TTypedEntry m_entry;
};

class TDateField : public QDateEdit {
    Q_OBJECT
public:
    // "yyyy-MM-dd" with the calendar to choose from.
    explicit TDateField(const QDate& date, QWidget* parent = nullptr);
    // The same on 2000-01-01 (as forms made in Designer build it).
    explicit TDateField(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TTypedEntry m_entry;
};
