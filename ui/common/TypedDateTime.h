#pragma once
// Date and time fields that take a value as it is typed. Digits fill the
// sections from the one at the cursor (or at the start of the selection, so
// select-all and Home start at the first), a section full of digits moves on
// to the next, a separator ends a section early ("9:5" is 09:05) and the
// separator after a full section is skipped: "21:04:30" and "210430" give the
// same time. Each section's value is taken as soon as it is valid; a digit
// that would make it invalid is refused. Sections not typed keep their values.
// Arrow keys, the spin buttons and the calendar work as in the base class.
// Formats of fixed-width number sections only ("HH:mm:ss", "yyyy-MM-dd").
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    TTypedEntry m_entry;
};
