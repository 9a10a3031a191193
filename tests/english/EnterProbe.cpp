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

QString Name(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
}

// The dialog's own text fields, in the order of the widget tree.
QList<QWidget*> TextFields(QDialog* dialog)
{
    QList<QWidget*> out;
    for (QWidget* w : dialog->findChildren<QWidget*>()) {
        if (w->window() != dialog)
            continue;
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // The line edits of spin boxes and combo boxes are typed into as theirs.
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) || qobject_cast<QComboBox*>(w->parentWidget())
                || e->isReadOnly())
                continue;
            out << w;
        } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
            if (!s->isReadOnly())
                out << w;
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (c->isEditable())
                out << w;
        }
    }
    return out;
}

// Brings the tab page that holds w to the front.
void Reveal(QWidget* w, QDialog* dialog)
{
    for (QWidget* p = w; p && p != dialog; p = p->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(p->parentWidget());
        if (auto* tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr)
            tabs->setCurrentWidget(p);
    }
}

} // namespace

bool IsOkCaption(QString caption)
{
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    return caption == QStringLiteral("确定") || caption == QStringLiteral("OK") || caption == QStringLiteral("确定 [O]")
        || caption == QStringLiteral("OK [O]");
}

QList<EnterPress> PressEnterInFields(QDialog* dialog)
{
    QList<EnterPress> out;
    QList<QPointer<QAbstractButton>> buttons;
    QStringList pressed;
    QList<QMetaObject::Connection> connections;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->window() != dialog)
            continue;
        buttons << b;
        // The press is recorded; the click that follows it is held back.
        connections << QObject::connect(b, &QAbstractButton::pressed, b, [b, &pressed] {
            pressed << b->text();
            b->blockSignals(true);
        });
    }
    QHash<QTabWidget*, int> tabs;
    for (QTabWidget* t : dialog->findChildren<QTabWidget*>())
        tabs.insert(t, t->currentIndex());
    for (const QPointer<QWidget> field : TextFields(dialog)) {
        if (!field || !dialog->isVisible())
            break;
        Reveal(field, dialog);
        if (!field->isVisible() || !field->isEnabled())
            continue;
        pressed.clear();
        if (!FocusForKeys(field)) {
            out << EnterPress{Name(field), {QStringLiteral("<no focus>")}};
            continue;
        }
        QueueEnter(dialog->windowHandle());
        DeliverQueuedKeys();
        QApplication::processEvents();
        for (const QPointer<QAbstractButton>& b : buttons)
            if (b)
                b->blockSignals(false);
        if (field)
            out << EnterPress{Name(field), pressed};
    }
    for (const QMetaObject::Connection& c : connections)
        QObject::disconnect(c);
    for (auto it = tabs.cbegin(); it != tabs.cend(); ++it)
        it.key()->setCurrentIndex(it.value());
    return out;
}
