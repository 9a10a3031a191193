/*
 * Drives the Enter key through a dialog's fields and onto its buttons with queued key events, and
 * records which push buttons each Enter pressed. A TPressRecorder hooks every button of the
 * dialog; on a press it notes the button and blocks its signals, so clicked and the button's work
 * do not follow and the dialog stays as it was. PressEnter clears the record, snapshots the shown
 * buttons, delivers the key and unblocks. PressEnterInFields first types text into named fields,
 * then presses Enter in each writable field, and finally restores the typed texts and every tab
 * widget's current index.
 */
#include "EnterProbe.h"

#include "support/QueuedKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>

namespace {

// Class name and object name joined by '#'; a QLineEdit named edit gives "QLineEdit#edit".
QString Name(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
}

ProbedButton Probed(const QPushButton* b)
{
    return {b->objectName(), b->text()};
}

// The dialog's own fields, in the order of the widget tree.
QList<QWidget*> Fields(QDialog* dialog)
{
    QList<QWidget*> out;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        // findChildren is recursive, so widgets of another window parented under the dialog, such
        // as a nested dialog, are skipped here.
        if (w->window() != dialog)
            continue;
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The line edits of spin boxes and combo boxes are typed into as theirs.
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())
                || e->isReadOnly())
                continue;
            out << w;
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
            // Read-only spin boxes are skipped, but every combo box is kept, editable or not.
            if (!s->isReadOnly())
                out << w;
        } else if (qobject_cast<QComboBox*>(w)) {
            out << w;
        }
    }
    return out;
}

// Brings the tab page that holds w to the front.
void Reveal(QWidget* w, QDialog* dialog)
{
    // Each ancestor whose parent is a QStackedWidget inside a QTabWidget is a tab page; making it
    // current switches every enclosing tab widget, innermost first, up to the dialog.
    for (QWidget* p = w; p && p != dialog; p = p->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget());
        if (auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
            tabs->setCurrentWidget(p);
    }
}

// The text a field shows and is typed into; nullptr when it takes none.
QLineEdit* EditOf(QWidget* field)
{
    // Spin boxes get nullptr here, and so does a non-editable combo box, whose lineEdit() is null;
    // only these two kinds can be named in typeInto.
    if (auto* e = qobject_cast<QLineEdit*>(field))
        return e;
    if (auto* c = qobject_cast<QComboBox*>(field))
        return c->lineEdit();
    return nullptr;
}

// Records the presses of the buttons of a dialog while it lives; the click
// that follows a press is held back until release().
class TPressRecorder {
public:
    explicit TPressRecorder(QDialog* dialog)
    {
        for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
            if (b->window() != dialog)
                continue;
            m_buttons << b;
            // The button is the connection's context, so the handler goes away with it; blocking
            // its signals keeps released and clicked from being emitted.
            m_connections << QObject::connect(b, &QAbstractButton::pressed, b, [this, b] {
                pressed << Probed(b);
                b->blockSignals(true);
            });
        }
    }
    ~TPressRecorder()
    {
        // Disconnecting before release() means no press is recorded or blocked after the recorder
        // starts unblocking.
        for (const QMetaObject::Connection& c : m_connections)
            QObject::disconnect(c);
        release();
    }
    TPressRecorder(const TPressRecorder&) = delete;
    TPressRecorder& operator=(const TPressRecorder&) = delete;

    void release()
    {
        // QPointer skips buttons deleted while the recorder lived.
        for (const QPointer<QPushButton>& b : m_buttons)
            if (b)
                b->blockSignals(false);
    }
    QList<ProbedButton> shown() const
    {
        QList<ProbedButton> out;
        for (const QPointer<QPushButton>& b : m_buttons)
            if (b && b->isVisible() && b->isEnabled())
                out << Probed(b);
        return out;
    }

    // Filled in press order by the handlers; PressEnter clears it before each key.
    QList<ProbedButton> pressed;

private:
    QList<QPointer<QPushButton>> m_buttons;
    QList<QMetaObject::Connection> m_connections;
};

EnterPress Failed(QWidget* w, const char* why)
{
    // The reason goes in as the name of a pressed button with an empty caption, so Listed shows it
    // as " (<no focus>)".
    return {Name(w), w->objectName(), {{QLatin1String(why), QString()}}, {}};
}

// Enter on target, which has the focus.
EnterPress PressEnter(QWidget* target, TPressRecorder& recorder)
{
    recorder.pressed.clear();
    // Taken before the key, so it lists the buttons that were available when Enter was pressed.
    const QList<ProbedButton> shown = recorder.shown();
    QueueEnter(target->window()->windowHandle());
    DeliverQueuedKeys();
    // Events posted while the key is handled run here, before the record is read and the buttons
    // are unblocked.
    QApplication::processEvents();
    recorder.release();
    return {Name(target), target->objectName(), recorder.pressed, shown};
}

} // namespace

bool IsOkCaption(QString caption)
{
    // Every '&' is dropped before trimming, so "确定 [&O]" becomes "确定 [O]" and " &OK " becomes
    // "OK".
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    return caption == QStringLiteral("确定") || caption == QStringLiteral("OK") || caption == QStringLiteral("确定 [O]")
        || caption == QStringLiteral("OK [O]");
}

QString Listed(const QList<ProbedButton>& buttons)
{
    QStringList out;
    for (const ProbedButton& b : buttons)
        out << QStringLiteral("%1 (%2)").arg(b.caption, b.name);
    return out.isEmpty() ? QStringLiteral("nothing") : out.join(QStringLiteral(", "));
}

QList<EnterPress> PressEnterInFields(QDialog* dialog, const QStringList& typeInto, const QString& typed)
{
    QList<EnterPress> out;
    TPressRecorder recorder(dialog);
    // Reveal changes tab pages, so the indexes are kept to be set back at the end.
    QHash<QTabWidget*, int> tabs;
    for (QTabWidget* t : dialog->findChildren<QTabWidget*>())
        tabs.insert(t, t->currentIndex());
    QList<QPair<QPointer<QLineEdit>, QString>> before;
    for (const QString& name : typeInto) {
        auto* field = dialog->findChild<QWidget*>(name);
        QLineEdit* edit = field ? EditOf(field) : nullptr;
        // A name that is not found, or whose widget takes no text, is reported with that name as
        // both field and fieldName.
        if (!edit) {
            out << EnterPress{name, name, {{QStringLiteral("<not typed>"), QString()}}, {}};
            continue;
        }
        // The text is kept before typing so it can be put back; QPointer tolerates the field being
        // deleted meanwhile.
        before.append({edit, edit->text()});
        Reveal(field, dialog);
        // Typing counts as done only when the edit then shows exactly typed.
        if (!FocusForKeys(field) || !TypeOverQueued(field, typed) || edit->text() != typed)
            out << Failed(field, "<not typed>");
    }
    // A field deleted by an earlier press, or a dialog that closed, ends the walk.
    for (const QPointer<QWidget> field : Fields(dialog)) {
        if (!field || !dialog->isVisible())
            break;
        Reveal(field, dialog);
        // The check comes after Reveal because a field on a page that is not current is not
        // visible until that page is brought forward.
        if (!field->isVisible() || !field->isEnabled())
            continue;
        if (!FocusForKeys(field)) {
            out << Failed(field, "<no focus>");
            continue;
        }
        EnterPress press = PressEnter(field, recorder);
        // A press that destroyed its own field is not reported.
        if (field)
            out << press;
    }
    for (const auto& [edit, text] : before)
        if (edit)
            edit->setText(text);
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it)
        it.key()->setCurrentIndex(it.value());
    return out;
}

EnterPress PressEnterOn(QWidget* target)
{
    // Only a widget inside a QDialog window can be probed; anything else fails with "<no dialog>".
    auto* dialog = qobject_cast<QDialog*>(target->window());
    if (!dialog)
        return Failed(target, "<no dialog>");
    TPressRecorder recorder(dialog);
    Reveal(target, dialog);
    if (!FocusForKeys(target))
        return Failed(target, "<no focus>");
    return PressEnter(target, recorder);
}
