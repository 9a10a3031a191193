/*
 * Typed entry for the time and date fields: each field hands its key presses to a TTypedEntry,
 * which splits the display format into sections, keeps a Typing state for the section being filled
 * and writes every accepted digit straight into the field. Before each key that changes the state
 * or the value, the entry pushes a Step, so Backspace can take it back. The entry's own writes set
 * m_committing, so the dateTimeChanged handler installed by follow ends the entry only on changes
 * made elsewhere. showSection records the selection it leaves, so the next key can tell whether
 * the user moved the cursor in between.
 */
#include "TypedDateTime.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>

namespace {

// Sets the section of kind to value in date or time; false when that gives
// no valid date or time. A year or month change keeps the day inside the month.
bool setSection(QChar kind, int value, QDate& date, QTime& time)
{
    // Each case rebuilds the value from its other parts; QTime and QDate give an invalid value for
    // an out-of-range part, which isValid then reports.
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
        // Checking the first of the month keeps a valid year and month from being refused only
        // because the old day lies past the new month's end: day 31 moved to month 4 gives min(31,
        // 30) = 30.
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

// Splits the format into runs of equal characters. A letter run must be H, m, s, M or d of width
// 2, or y of width 4, or the whole format gives an empty list, which keyPress leaves to the base
// class; other characters are separators. "HH:mm:ss" gives H at 0, m at 3 and s at 6, each of
// width 2.
QVector<TTypedEntry::Section> TTypedEntry::sectionsOf(const QString& format)
{
    QVector<Section> out;
    for (int i = 0; i < format.size();) {
        const QChar c = format.at(i);
        int n = 1;
        while (i + n < format.size() && format.at(i + n) == c)
            ++n;
        // A quote is not a section kind, so a format with quoted text is rejected like any
        // unsupported letter.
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

void TTypedEntry::start(const QVector<Section>& sections, int index)
{
    m_sections = sections;
    m_t = Typing{};
    m_t.index = index;
    // Clearing the steps means Backspace never goes back past the start of a new entry.
    m_steps.clear();
    m_active = true;
}

bool TTypedEntry::keyPress(QDateTimeEdit* edit, QLineEdit* line, QKeyEvent* event)
{
    const int key = event->key();
    if (isModifierKey(key))
        return false; // Shift before ":" and the like: the entry goes on
    const QString text = event->text();
    const QChar c = text.size() == 1 ? text.at(0) : QChar();
    const bool digit = c >= u'0' && c <= u'9';
    const bool separator = !digit && (c.isPunct() || c == u' ');
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool modified = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Backspace and Delete, also with Shift or Control
    const bool erasing = (key == Qt::Key_Backspace || key == Qt::Key_Delete) && !(modifiers & (Qt::AltModifier | Qt::MetaModifier));
    // A read-only field, a key with Control, Alt or Meta other than erasing, or any other key ends
    // the entry and goes to the base class.
    if (edit->isReadOnly() || (!erasing && (modified || (!digit && !separator)))) {
        reset();
        return false;
    }
    const QVector<Section> sections = sectionsOf(edit->displayFormat());
    if (sections.isEmpty()) {
        reset();
        return false;
    }
    // The selection differs from the one showSection left when the user clicked or used the
    // arrows; typing then starts anew instead of going on.
    const bool moved = line->selectionStart() != m_selStart || line->selectedText().size() != m_selLength
                       || line->cursorPosition() != m_cursor;
    // Every path from here returns true, so the base class never sees these keys.
    event->accept();
    if (erasing) {
        const bool typing = m_active && !moved;
        if (typing && key == Qt::Key_Backspace && !m_steps.isEmpty()) {
            takeBack(edit);
        } else if (typing) {
            // Backspace with nothing typed to take back does nothing; Delete
            // clears the section being typed back to its value before
            if (key == Qt::Key_Delete && !(m_t.digits.isEmpty() && m_t.tail.isEmpty())) {
                // Kept across the loop because the snapshots it restores can carry other
                // before-values; restore must go back to the value the section had before its
                // first digit.
                const QDate beforeDate = m_t.beforeDate;
                const QTime beforeTime = m_t.beforeTime;
                // Stops at the section's first digit or when no step is left, so earlier sections
                // keep what was typed into them.
                while (!m_t.digits.isEmpty() && !m_steps.isEmpty())
                    takeBack(edit);
                m_t.beforeDate = beforeDate;
                m_t.beforeTime = beforeTime;
                m_t.digits.clear();
                m_t.tail.clear();
                m_t.refused = false;
                restore(edit);
            }
        } else if (!erase(edit, line, sections, key == Qt::Key_Backspace)) {
            reset();
            return true;
        }
        showSection(edit, line);
        return true;
    }
    if (!m_active || moved) {
        // a new entry from the section at the cursor, or the next one after it
        const int pos = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        // The last section is the default when the cursor lies past every section. In "HH:mm:ss" a
        // cursor at 2 (before ":") fails 2 < 2 for hours and passes 2 < 5, so typing starts in
        // minutes.
        int index = int(sections.size()) - 1;
        for (int i = 0; i < sections.size(); ++i) {
            if (pos < sections[i].start + sections[i].width) {
                index = i;
                break;
            }
        }
        start(sections, index);
    }
    // Any key other than a digit reaches here only as a separator, passed as -1.
    if (!typeKey(edit, digit ? c.unicode() - u'0' : -1))
        QApplication::beep();
    showSection(edit, line);
    return true;
}

// Starts from the before-values, not from the field, so each check sets the whole section afresh
// and no digit typed earlier into it carries over. Only the half of the value the section belongs
// to is compared with the field's range.
bool TTypedEntry::fits(const QDateTimeEdit* edit, int value, QDate& date, QTime& time) const
{
    const QChar kind = m_sections[m_t.index].kind;
    date = m_t.beforeDate;
    time = m_t.beforeTime;
    if (!setSection(kind, value, date, time))
        return false;
    if (isTimeKind(kind))
        return time >= edit->minimumTime() && time <= edit->maximumTime();
    return date >= edit->minimumDate() && date <= edit->maximumDate();
}

void TTypedEntry::commit(QDateTimeEdit* edit, const QDate& date, const QTime& time)
{
    // Guards the follow handler so this write does not end the entry.
    m_committing = true;
    if (isTimeKind(m_sections[m_t.index].kind))
        edit->setTime(time);
    else
        edit->setDate(date);
    m_committing = false;
}

void TTypedEntry::restore(QDateTimeEdit* edit)
{
    const bool isTime = isTimeKind(m_sections[m_t.index].kind);
    // No write when the value already matches, which also avoids a needless dateTimeChanged.
    if (isTime ? edit->time() == m_t.beforeTime : edit->date() == m_t.beforeDate)
        return;
    m_committing = true;
    if (isTime)
        edit->setTime(m_t.beforeTime);
    else
        edit->setDate(m_t.beforeDate);
    m_committing = false;
}

void TTypedEntry::settle(QDateTimeEdit* edit)
{
    // Typed digits and tail are read as one number: a tail "0" after a typed "5" gives 50 minutes.
    const QString digits = m_t.digits + m_t.tail;
    QDate date;
    QTime time;
    if (!digits.isEmpty() && !m_t.refused && fits(edit, digits.toInt(), date, time))
        commit(edit, date, time);
    else
        restore(edit);
}

void TTypedEntry::advance()
{
    m_t.digits.clear();
    m_t.tail.clear();
    m_t.refused = false;
    // After the last section, done makes typeDigit refuse further digits and typeSeparator refuse
    // further separators unless one is being skipped.
    if (m_t.index + 1 < m_sections.size())
        ++m_t.index;
    else
        m_t.done = true;
}

bool TTypedEntry::typeKey(QDateTimeEdit* edit, int digit, bool mayMoveOn)
{
    const Step before = now(edit);
    const bool taken = digit >= 0 ? typeDigit(edit, digit, mayMoveOn) : typeSeparator(edit);
    // The whole snapshot is compared, including Typing, so a separator that only moves to the next
    // section is a step too.
    if (now(edit) != before)
        m_steps.append(before);
    return taken;
}

void TTypedEntry::takeBack(QDateTimeEdit* edit)
{
    const Step step = m_steps.takeLast();
    m_t = step.typing;
    // Writes only the parts that differ, under m_committing so the entry survives its own undo.
    m_committing = true;
    if (edit->date() != step.date)
        edit->setDate(step.date);
    if (edit->time() != step.time)
        edit->setTime(step.time);
    m_committing = false;
}

bool TTypedEntry::erase(QDateTimeEdit* edit, QLineEdit* line, const QVector<Section>& sections, bool backward)
{
    // the characters to remove, all in one section: the selected ones of the
    // first section the selection touches; else the one before the cursor
    // (Backspace, at a section's start the last of the section before) or
    // after it (Delete, before a separator the first of the next section)
    int index = -1, from = 0, to = 0;
    if (line->hasSelectedText()) {
        const int a = line->selectionStart();
        const int b = a + int(line->selectedText().size());
        for (int i = 0; i < sections.size() && index < 0; ++i) {
            const Section& s = sections[i];
            if (s.start < b && s.start + s.width > a) {
                index = i;
                from = std::max(a, s.start);
                to = std::min(b, s.start + s.width);
            }
        }
    } else {
        // Backspace scans from the last section for one starting before the cursor. For 10:2|0:30
        // (cursor 4) minutes start at 3, so from = min(4, 5) - 1 = 3. With the cursor at 3,
        // minutes fail and hours give min(3, 2) - 1 = 1, the last hour digit. Delete scans forward
        // for a section ending after the cursor.
        const int pos = line->cursorPosition();
        const int n = int(sections.size());
        for (int k = 0; k < n; ++k) {
            const int i = backward ? n - 1 - k : k;
            const Section& s = sections[i];
            if (backward ? s.start < pos : s.start + s.width > pos) {
                index = i;
                from = backward ? std::min(pos, s.start + s.width) - 1 : std::max(pos, s.start);
                to = from + 1;
                break;
            }
        }
    }
    if (index < 0)
        return false;
    const Section& s = sections[index];
    // The section's text before anything changes; for 10:2|0:30 with Backspace it is "20", so the
    // tail below is "0" and no digit is typed again.
    const QString shown = edit->dateTime().toString(edit->displayFormat()).mid(s.start, s.width);
    // the digits before the removed ones are typed into the section anew
    // (Backspace takes them back one by one), those after it stay after
    // where the next digits go
    start(sections, index);
    m_t.beforeDate = edit->date();
    m_t.beforeTime = edit->time();
    m_t.tail = shown.mid(to - s.start);
    // With the before-values just taken from the field, this writes the tail alone as the
    // section's value: the example becomes 10:00:30, and a following "5" gives 50.
    settle(edit);
    for (const QChar d : shown.left(from - s.start)) {
        // mayMoveOn is false so the entry stays on this section; each digit typed again is its own
        // step for Backspace.
        if (!typeKey(edit, d.digitValue(), false)) {
            QApplication::beep();
            break;
        }
    }
    return true;
}

bool TTypedEntry::typeDigit(QDateTimeEdit* edit, int digit, bool mayMoveOn)
{
    if (m_t.done || m_t.refused)
        return false;
    // Only the first digit of a section takes the before-values; erase sets them itself when it
    // leaves a tail.
    if (m_t.digits.isEmpty() && m_t.tail.isEmpty()) {
        m_t.beforeDate = edit->date();
        m_t.beforeTime = edit->time();
    }
    const int width = m_sections[m_t.index].width;
    const QString typed = m_t.digits + QChar(u'0' + digit);
    const QString whole = typed + m_t.tail; // the section's digits
    QDate date;
    QTime time;
    const bool valid = fits(edit, whole.toInt(), date, time);
    bool canGrow = false; // could a further digit still give a valid value
    // With two or more digits still to come a value is assumed reachable; year "20" of width 4
    // passes unchecked. With one digit left all ten are tried: hours "3" fails for 30 to 39, hours
    // "2" passes with 20.
    if (whole.size() + 1 < width) {
        canGrow = true;
    } else if (whole.size() + 1 == width) {
        QDate d;
        QTime t;
        for (int k = 0; k < 10 && !canGrow; ++k)
            canGrow = fits(edit, (typed + QChar(u'0' + k) + m_t.tail).toInt(), d, t);
    }
    m_t.skipSeparator = false;
    // The section goes back and refused blocks its further digits until a separator calls advance.
    if (!valid && !canGrow) {
        // nothing typed into this section is kept, and nothing more is taken
        restore(edit);
        m_t.refused = true;
        return false;
    }
    m_t.digits = typed;
    settle(edit);
    // full, or one digit no second can follow ("3" hours) where no separator
    // has been typed: the next section
    if (mayMoveOn && !canGrow && (whole.size() == width || !m_t.separatorTyped)) {
        advance();
        m_t.skipSeparator = true;
    }
    return true;
}

bool TTypedEntry::typeSeparator(QDateTimeEdit* edit)
{
    // Set even when the separator is skipped, so from then on a lone digit such as "3" hours no
    // longer moves on by itself.
    m_t.separatorTyped = true;
    if (m_t.skipSeparator) {
        m_t.skipSeparator = false;
        return true;
    }
    if (m_t.done)
        return false;
    const QString whole = m_t.digits + m_t.tail;
    // An empty or refused section has nothing to check and just moves on; a partial value that
    // does not fit keeps the entry in place and beeps.
    if (!whole.isEmpty() && !m_t.refused) {
        // what was typed must be a value of its own ("20" is no year)
        QDate date;
        QTime time;
        if (!fits(edit, whole.toInt(), date, time))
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
    const Section& s = m_sections[m_t.index];
    edit->setCurrentSectionIndex(m_t.index);
    // Selecting the section keeps the field showing where the next digit goes; the recorded
    // selection is what keyPress compares against.
    line->setSelection(s.start, s.width);
    m_selStart = line->selectionStart();
    m_selLength = int(line->selectedText().size());
    m_cursor = line->cursorPosition();
}

void TTypedEntry::follow(QDateTimeEdit* edit)
{
    // The connection's context is edit, which owns this entry as a member, so the handler goes
    // away with both.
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
    // The entry returns false for keys it leaves alone, which then work as in the base class.
    if (!m_entry.keyPress(this, lineEdit(), event))
        QTimeEdit::keyPressEvent(event);
}

void TTimeField::focusOutEvent(QFocusEvent* event)
{
    // Ending the entry here means typing after focus returns starts a new entry.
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
