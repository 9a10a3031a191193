#include "TypedDateTime.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// Sets the section of kind to value in date or time; false when that gives
// no valid date or time. A year or month change keeps the day inside the month.
bool setSection(QChar kind, int value, QDate& date, QTime& time)
{
    switch (kind.unicode()) {
    case u'H':
        time = QTime(value, time.minute(), time.second());
        return time.isValid();
    case u'm':
        time = QTime(time.hour(), value, time.second());
        return time.isValid();
    case u's':
        time = QTime(time.hour(), time.minute(), value);
        return time.isValid();
    case u'y':
    case u'M': {
        const int year = kind == u'y' ? value : date.year();
        const int month = kind == u'M' ? value : date.month();
        const QDate first(year, month, 1);
        if (!first.isValid())
            return false;
        date = QDate(year, month, std::min(date.day(), first.daysInMonth()));
        return date.isValid();
    }
    case u'd':
        date = QDate(date.year(), date.month(), value);
        return date.isValid();
    }
    return false;
}

bool isTimeKind(QChar kind)
{
    return kind == u'H' || kind == u'm' || kind == u's';
}

} // namespace

QVector<TTypedEntry::Section> TTypedEntry::sectionsOf(const QString& format)
{
    QVector<Section> out;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        int n = 1;
        while (i + n < format.size() && format.at(i + n) == c)
            ++n;
        if (c.isLetter() || c == u'\'') {
            const int width = c == u'y' ? 4 : 2;
            if (!QStringLiteral("HmsyMd").contains(c) || n != width)
                return {};
            out.append({c, i, n});
        }
        i += n;
    }
    return out;
}

bool TTypedEntry::keyPress(QDateTimeEdit* edit, QLineEdit* line, QKeyEvent* event)
{
    const QString text = event->text();
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    const bool digit = c >= u'0' && c <= u'9';
    const bool separator = !digit && (c.isPunct() || c == u' ');
    const bool modified = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (isModifierKey(event->key()))
        return false; // Shift before ":" and the like: the entry goes on
    if (modified || (!digit && !separator) || edit->isReadOnly()) {
        reset();
        return false;
    }
    const QVector<Section> sections = sectionsOf(edit->displayFormat());
    if (sections.isEmpty()) {
        reset();
        return false;
    }
    const bool moved = line->selectionStart() != m_selStart || line->selectedText().size() != m_selLength
                       || line->cursorPosition() != m_cursor;
    if (!m_active || moved) {
        // a new entry from the section at the cursor, or the next one after it
        const int pos = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        m_sections = sections;
        m_index = int(sections.size()) - 1;
        for (int i = 0; i < sections.size(); ++i) {
            if (pos < sections[i].start + sections[i].width) {
                m_index = i;
                break;
            }
        }
        m_digits.clear();
        m_skipSeparator = false;
        m_done = false;
        m_refused = false;
        m_separatorTyped = false;
        m_active = true;
    }
    const bool taken = digit ? typeDigit(edit, c.unicode() - u'0') : typeSeparator(edit);
    if (!taken)
        QApplication::beep();
    showSection(edit, line);
    event->accept();
    return true;
}

bool TTypedEntry::fits(const QDateTimeEdit* edit, int value, QDate& date, QTime& time) const
{
    const QChar kind = m_sections[m_index].kind;
    date = edit->date();
    time = edit->time();
    if (!setSection(kind, value, date, time))
        return false;
    if (isTimeKind(kind))
        return time >= edit->minimumTime() && time <= edit->maximumTime();
    return date >= edit->minimumDate() && date <= edit->maximumDate();
}

void TTypedEntry::commit(QDateTimeEdit* edit, const QDate& date, const QTime& time)
{
    m_committing = true;
    if (isTimeKind(m_sections[m_index].kind))
        edit->setTime(time);
    else
        edit->setDate(date);
    m_committing = false;
}

void TTypedEntry::restore(QDateTimeEdit* edit)
{
    const bool isTime = isTimeKind(m_sections[m_index].kind);
    if (isTime ? edit->time() == m_beforeTime : edit->date() == m_beforeDate)
        return;
    m_committing = true;
    if (isTime)
        edit->setTime(m_beforeTime);
    else
        edit->setDate(m_beforeDate);
    m_committing = false;
}

void TTypedEntry::advance()
{
    m_digits.clear();
    m_refused = false;
    if (m_index + 1 < m_sections.size())
        ++m_index;
    else
        m_done = true;
}

bool TTypedEntry::typeDigit(QDateTimeEdit* edit, int digit)
{
    if (m_done || m_refused)
        return false;
    if (m_digits.isEmpty()) {
        m_beforeDate = edit->date();
        m_beforeTime = edit->time();
    }
    const int width = m_sections[m_index].width;
    const QString typed = m_digits + QChar(u'0' + digit);
    QDate date;
    QTime time;
    const bool valid = fits(edit, typed.toInt(), date, time);
    bool canGrow = false; // could a further digit still give a valid value
    if (typed.size() + 1 < width) {
        canGrow = true;
    } else if (typed.size() + 1 == width) {
        QDate d;
        QTime t;
        for (int k = 0; k < 10 && !canGrow; ++k)
            canGrow = fits(edit, typed.toInt() * 10 + k, d, t);
    }
    m_skipSeparator = false;
    if (!valid && !canGrow) {
        // nothing typed into this section is kept, and nothing more is taken
        restore(edit);
        m_refused = true;
        return false;
    }
    m_digits = typed;
    if (valid)
        commit(edit, date, time);
    // full, or one digit no second can follow ("3" hours) where no separator
    // has been typed: the next section
    if (!canGrow && (typed.size() == width || !m_separatorTyped)) {
        advance();
        m_skipSeparator = true;
    }
    return true;
}

bool TTypedEntry::typeSeparator(QDateTimeEdit* edit)
{
    m_separatorTyped = true;
    if (m_skipSeparator) {
        m_skipSeparator = false;
        return true;
    }
    if (m_done)
        return false;
    if (!m_digits.isEmpty() && !m_refused) {
        // what was typed must be a value of its own ("20" is no year)
        QDate date;
        QTime time;
        if (!fits(edit, m_digits.toInt(), date, time))
            return false;
    }
    advance();
    return true;
}

bool TTypedEntry::isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_Mode_switch:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    }
    return false;
}

void TTypedEntry::showSection(QDateTimeEdit* edit, QLineEdit* line)
{
    const Section& s = m_sections[m_index];
    edit->setCurrentSectionIndex(m_index);
    line->setSelection(s.start, s.width);
    m_selStart = line->selectionStart();
    m_selLength = int(line->selectedText().size());
    m_cursor = line->cursorPosition();
}

void TTypedEntry::follow(QDateTimeEdit* edit)
{
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [this] {
        if (!m_committing)
            reset();
    });
}

// ---- the fields ---------------------------------------------------------------------------

TTimeField::TTimeField(QWidget* parent, const QString& format)
    : QTimeEdit(parent)
{
    setDisplayFormat(format);
    m_entry.follow(this);
}

void TTimeField::keyPressEvent(QKeyEvent* event)
{
    if (!m_entry.keyPress(this, lineEdit(), event))
        QTimeEdit::keyPressEvent(event);
}

void TTimeField::focusOutEvent(QFocusEvent* event)
{
    m_entry.reset();
    QTimeEdit::focusOutEvent(event);
}

TDateField::TDateField(const QDate& date, QWidget* parent)
    : QDateEdit(date, parent)
{
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setCalendarPopup(true);
    m_entry.follow(this);
}

TDateField::TDateField(QWidget* parent)
    : TDateField(QDate(2000, 1, 1), parent)
{
}

void TDateField::keyPressEvent(QKeyEvent* event)
{
    if (!m_entry.keyPress(this, lineEdit(), event))
        QDateEdit::keyPressEvent(event);
}

void TDateField::focusOutEvent(QFocusEvent* event)
{
    m_entry.reset();
    QDateEdit::focusOutEvent(event);
}
