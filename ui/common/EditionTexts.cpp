#include "EditionTexts.h"

#include "common/ProgramKind.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSpinBox>
#include <QTabWidget>
#include <QWidget>

// The shared table (EnglishCaptions.cpp).
const QHash<QString, QString>& SharedEnglishCaptions();

void TranslateWidgetCaptions(QWidget* w, const std::function<QString(const QString&)>& tr)
{
    auto set = [&tr](const QString& text, const auto& apply) {
        if (text.isEmpty())
            return;
        const QString english = tr(text);
        if (english != text)
            apply(english);
    };
    if (w->isWindow())
        set(w->windowTitle(), [w](const QString& t) { w->setWindowTitle(t); });
    for (QAction* a : w->actions())
        set(a->text(), [a](const QString& t) { a->setText(t); });
    if (auto* m = qobject_cast<QMenu*>(w))
        set(m->title(), [m](const QString& t) { m->setTitle(t); });
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        set(b->text(), [b](const QString& t) { b->setText(t); });
    else if (auto* l = qobject_cast<QLabel*>(w))
        set(l->text(), [l](const QString& t) { l->setText(t); });
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        set(g->title(), [g](const QString& t) { g->setTitle(t); });
    else if (auto* c = qobject_cast<QComboBox*>(w)) {
        // Items with a value are database rows (departments, zones, doors): data, shown as stored.
        // A translated item keeps the text it had as its value: what is stored is the Chinese text.
        // The text of an editable combo is typed or stored (性别): a new caption of its current item leaves it.
        const QString typed = c->currentText();
        for (int i = 0; i < c->count(); ++i) {
            if (c->itemData(i).isValid())
                continue;
            const QString stored = c->itemText(i);
            set(stored, [c, i, &stored](const QString& t) {
                c->setItemData(i, stored);
                c->setItemText(i, t);
            });
        }
        if (c->isEditable() && c->currentText() != typed)
            c->setEditText(typed);
    } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < t->count(); ++i)
            set(t->tabText(i), [t, i](const QString& s) { t->setTabText(i, s); });
    } else if (auto* e = qobject_cast<QLineEdit*>(w))
        set(e->placeholderText(), [e](const QString& t) { e->setPlaceholderText(t); });
    else if (auto* s = qobject_cast<QSpinBox*>(w)) {
        set(s->prefix(), [s](const QString& t) { s->setPrefix(t); });
        set(s->suffix(), [s](const QString& t) { s->setSuffix(t); });
    } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
        // Models that keep their headings take them; the program's own
        // models give theirs through EditionCaption.
        if (QAbstractItemModel* m = v->model())
            for (int c = 0; c < m->columnCount(); ++c)
                set(m->headerData(c, Qt::Horizontal).toString(),
                    [m, c](const QString& t) { m->setHeaderData(c, Qt::Horizontal, t); });
    }
}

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
    for (QWidget* w : widgets)
        TranslateWidgetCaptions(w, tr);
}

QString EditionCaption(const QString& chinese)
{
    if (!IsEnglishEdition())
        return chinese;
    const QHash<QString, QString>& table = SharedEnglishCaptions();
    const auto it = table.constFind(chinese);
    if (it != table.constEnd())
        return *it;
    // A caption with blanks around it keeps them.
    const QString core = chinese.trimmed();
    if (core.isEmpty() || core.size() == chinese.size())
        return chinese;
    const auto inner = table.constFind(core);
    if (inner == table.constEnd())
        return chinese;
    QString out = chinese;
    return out.replace(chinese.indexOf(core), core.size(), *inner);
}

QStringList EditionCaptions(QStringList chinese)
{
    for (QString& text : chinese)
        text = EditionCaption(text);
    return chinese;
}

namespace {

QString storedChoice(const QComboBox* combo, int i)
{
    const QVariant data = combo->itemData(i);
    return data.typeId() == QMetaType::QString ? data.toString() : combo->itemText(i);
}

} // namespace

QString ChoiceValue(const QComboBox* combo)
{
    const int i = combo->currentIndex();
    return i < 0 ? QString() : storedChoice(combo, i);
}

int FindChoice(const QComboBox* combo, const QString& value)
{
    if (value.isEmpty())
        return -1;
    const QHash<QString, QString>& english = SharedEnglishCaptions();
    for (int i = 0; i < combo->count(); ++i) {
        const QString stored = storedChoice(combo, i);
        if (stored == value || combo->itemText(i) == value || english.value(stored) == value)
            return i;
    }
    return -1;
}

namespace {

// Widens the columns whose English heading is longer than the column.
void FitHeadings(QHeaderView* h)
{
    if (!h->model())
        return;
    const QFontMetrics fm = h->fontMetrics();
    for (int c = 0; c < h->count(); ++c) {
        if (h->isSectionHidden(c) || h->sectionResizeMode(c) != QHeaderView::Interactive)
            continue;
        const int need = fm.horizontalAdvance(h->model()->headerData(c, Qt::Horizontal).toString()) + 16;
        if (h->sectionSize(c) < need)
            h->resizeSection(c, need);
    }
}

// Keeps the columns of a horizontal header fitted to their headings: when
// the list is filled, when its model changes a heading and when the view
// gets another model (connected anew then).
class HeadingFitter final : public QObject {
public:
    explicit HeadingFitter(QHeaderView* header)
        : QObject(header)
        , m_header(header)
    {
        connect(header, &QHeaderView::sectionCountChanged, this, &HeadingFitter::fit);
        follow();
    }

    // The fitter of h, if it has one.
    static HeadingFitter* of(QHeaderView* h)
    {
        for (QObject* child : h->children())
            if (auto* fitter = dynamic_cast<HeadingFitter*>(child))
                return fitter;
        return nullptr;
    }

    // Connects to the header's model when it is not the one followed;
    // whether it was not.
    bool follow()
    {
        QAbstractItemModel* model = m_header->model();
        if (model == m_model)
            return false;
        disconnect(m_headings);
        m_model = model;
        if (model)
            m_headings = connect(model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o) {
                if (o == Qt::Horizontal)
                    fit();
            });
        return true;
    }
    // A model being set: fitted once the header has made its sections.
    void followNewModel()
    {
        if (follow())
            QMetaObject::invokeMethod(this, &HeadingFitter::fit, Qt::QueuedConnection);
    }
    void fit()
    {
        follow();
        FitHeadings(m_header);
    }

private:
    QHeaderView* m_header;
    QPointer<QAbstractItemModel> m_model;
    QMetaObject::Connection m_headings;
};

class EnglishCaptionFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::ChildAdded) {
            // A header given a model makes a selection model for it, its
            // child, once the model is set (the child is still being made).
            if (auto* h = qobject_cast<QHeaderView*>(watched))
                if (HeadingFitter* fitter = HeadingFitter::of(h))
                    fitter->followNewModel();
            return false;
        }
        if ((event->type() != QEvent::Polish && event->type() != QEvent::Show) || !watched->isWidgetType())
            return false;
        auto* w = static_cast<QWidget*>(watched);
        TranslateWidgetCaptions(w, EditionCaption);
        if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal) {
            HeadingFitter* fitter = HeadingFitter::of(h);
            if (!fitter)
                fitter = new HeadingFitter(h);
            fitter->fit();
        }
        return false;
    }
};

} // namespace

void InstallEnglishCaptions()
{
    static QPointer<QObject> installed;
    if (!IsEnglishEdition() || !qApp || installed)
        return;
    installed = new EnglishCaptionFilter(qApp);
    qApp->installEventFilter(installed);
}
