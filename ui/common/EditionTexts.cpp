#include "EditionTexts.h"

#include "common/ProgramKind.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QTabWidget>
#include <QWidget>

void ApplyEnglishCaptions(QWidget* root, std::initializer_list<EnglishCaption> captions)
{
    if (!root || !IsEnglishEdition())
        return;
    QHash<QString, QString> english;
    for (const auto& [zh, en] : captions)
        english.insert(QString::fromUtf8(zh), QString::fromUtf8(en));
    auto tr = [&english](const QString& text) { return english.value(text, text); };

    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        if (w->isWindow() && !w->windowTitle().isEmpty())
            w->setWindowTitle(tr(w->windowTitle()));
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(tr(b->text()));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(tr(l->text()));
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            g->setTitle(tr(g->title()));
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            for (int i = 0; i < c->count(); ++i)
                c->setItemText(i, tr(c->itemText(i)));
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                t->setTabText(i, tr(t->tabText(i)));
        }
    }
}
