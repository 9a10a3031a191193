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
// Each section's value is taken as soon as it is valid. A digit that would
// leave the section no valid value ("24" hours, "60" minutes, the 31st of
// April) is refused with a beep: the section goes back to the value it showed
// before its first digit (a day past the month's end is the month's last
// day, as the month typed left it), and its further digits are refused until
// a separator moves on. So no section keeps a value that was not typed:
// "24:00" over 10:20:30 gives 10:00:30, "2026-04-31" gives 2026-04-30.
// A modifier key on its own (Shift before ":", Control, Alt, AltGr, Meta, the
// locks), pressed or released, leaves the entry as it is; any other key that
// is neither a digit nor a separator ends it.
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
    void reset() { m_active = false; }
    // A modifier key on its own, which leaves the typing as it is.
    static bool isModifierKey(int key);

private:
    struct Section {
        QChar kind;
        int start;
        int width;
    };
    static QVector<Section> sectionsOf(const QString& format);
    // The date and time with the current section set to value; false when
    // that is no valid value or lies outside the field's range.
    bool fits(const QDateTimeEdit* edit, int value, QDate& date, QTime& time) const;
    void commit(QDateTimeEdit* edit, const QDate& date, const QTime& time);
    // The current section back to its value before its first digit.
    void restore(QDateTimeEdit* edit);
    void advance();
    void showSection(QDateTimeEdit* edit, QLineEdit* line);
    bool typeDigit(QDateTimeEdit* edit, int digit);
    bool typeSeparator(QDateTimeEdit* edit);

    QVector<Section> m_sections;
    bool m_active = false;
    bool m_committing = false;
    int m_index = 0;
    QString m_digits;           // typed into the current section so far
    bool m_skipSeparator = false; // the last section just filled up
    bool m_done = false;          // the last section is filled
    bool m_refused = false;       // the current section refused a digit
    bool m_separatorTyped = false; // sections end at separators
    QDate m_beforeDate;           // the value before the current section's first digit
    QTime m_beforeTime;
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
