/*
 * Drives the program's windows and records every text they show, along with each text that seems
 * wider than its widget. walkMainWindow triggers each named action through run, reads the main
 * window, then clicks the buttons under pnlClient. run watches for the modal dialogs a step opens
 * and hands each to explore, which reads it and clicks its own buttons through clickButtons, and
 * so back into run, down to kMaxDepth. m_where names the current step for the prompt-service
 * overrides. m_seen, m_clicked and m_triggered persist across the whole walk, so a text is
 * recorded once per place and a button or action is used once.
 */
#include "EditionWalk.h"

#include "main/MainForm.h"
#include "support/GuiHelpers.h"
#include "support/WaitFor.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

namespace {

// Dialogs opened from dialogs opened from dialogs are read, not clicked further.
constexpr int kMaxDepth = 3;
// The rows of a list that are read (with readData).
constexpr int kMaxRowsRead = 50;

// Buttons that end a dialog or the program: never clicked by the walk.
const QSet<QString>& Closers()
{
    // Compared against Plain(button text), so "&Save " matches "Save"; the set is built on first
    // use only.
    static const QSet<QString> names = {
        QStringLiteral("确定"), QStringLiteral("取消"), QStringLiteral("关闭"), QStringLiteral("退出"),
        QStringLiteral("返回"), QStringLiteral("保存"), QStringLiteral("OK"),   QStringLiteral("Cancel"),
        QStringLiteral("Close"), QStringLiteral("Exit"), QStringLiteral("Return"), QStringLiteral("Save"),
    };
    return names;
}

// Drops every '&' mnemonic marker and the surrounding blanks, e.g. " &OK " gives "OK".
QString Plain(QString text)
{
    text.remove(QLatin1Char('&'));
    return text.trimmed();
}

// Class name, '#', object name, e.g. a QPushButton named "bt3" gives "QPushButton#bt3"; an unnamed
// widget ends in '#'.
QString Name(const QWidget* w)
{
    return QString::fromLatin1(w->metaObject()->className()) + QLatin1Char('#') + w->objectName();
}

// Width of the widest line, so a two-line caption needs only its longer line; empty text gives 0.
int LinesWidth(const QFontMetrics& fm, const QString& text)
{
    int width = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        width = std::max(width, fm.horizontalAdvance(line));
    return width;
}

} // namespace

// Checks each UTF-16 unit against three ranges and returns true at the first match; empty text
// gives false.
bool HasCjk(const QString& text)
{
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if ((u >= 0x3000 && u <= 0x9fff) || (u >= 0xf900 && u <= 0xfaff) || (u >= 0xff00 && u <= 0xffef))
            return true;
    }
    return false;
}

EditionWalk::EditionWalk()
{
    // Registered for the walk's lifetime and cleared again by the destructor.
    SetPromptService(this);
}

EditionWalk::~EditionWalk()
{
    SetPromptService(nullptr);
}

// Blank texts are dropped. The whole line is the dedup key, so the same text at two places is kept
// twice, but the same text at one place only once.
void EditionWalk::add(const QString& where, const QString& kind, const QString& text)
{
    if (text.trimmed().isEmpty())
        return;
    QString line = where + QStringLiteral(" | ") + kind + QStringLiteral(" | ") + text;
    // Turns each line break into the two characters backslash and n, so every entry stays one
    // line.
    line.replace(QLatin1Char('\r'), QStringLiteral("\\r")).replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    if (m_seen.contains(line))
        return;
    m_seen.insert(line);
    texts << line;
}

// Records the box under the current step instead of showing it.
void EditionWalk::message(const QString& text, const QString& caption, Icon)
{
    add(m_where + QStringLiteral(" > box"), QStringLiteral("caption"), caption);
    add(m_where + QStringLiteral(" > box"), QStringLiteral("text"), text);
}

// The default answer is ignored: a box offering only OK gets Ok, a yes/no question gets No,
// anything else Cancel.
PromptService::Answer EditionWalk::question(const QString& text, const QString& caption, Buttons buttons, Answer, Icon)
{
    add(m_where + QStringLiteral(" > question"), QStringLiteral("caption"), caption);
    add(m_where + QStringLiteral(" > question"), QStringLiteral("text"), text);
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

// Returns an empty name, as a cancelled file dialog would; the start folder is not used.
QString EditionWalk::openFileName(const QString& caption, const QString&, const QString& filter)
{
    add(m_where + QStringLiteral(" > open file"), QStringLiteral("caption"), caption);
    add(m_where + QStringLiteral(" > open file"), QStringLiteral("filter"), filter);
    return {};
}

QString EditionWalk::saveFileName(const QString& caption, const QString&, const QString& filter)
{
    add(m_where + QStringLiteral(" > save file"), QStringLiteral("caption"), caption);
    add(m_where + QStringLiteral(" > save file"), QStringLiteral("filter"), filter);
    return {};
}

// Hidden or zero-width widgets are skipped. For the rest, the width the text needs is estimated by
// widget kind, and a line is added to overflows only when it exceeds the width available.
void EditionWalk::checkWidth(QWidget* w, const QString& where)
{
    if (!w->isVisible() || w->width() <= 0)
        return;
    const QFontMetrics fm = w->fontMetrics();
    auto report = [&](const QString& kind, const QString& text, int need, int have) {
        if (need > have)
            overflows << QStringLiteral("%1 | %2 | %3 | needs %4, has %5").arg(where, kind, text).arg(need).arg(have);
    };
    // For check and radio boxes, the whole size hint, indicator included, is compared with the
    // width.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        if (!b->text().isEmpty())
            report(Name(w), b->text(), b->sizeHint().width(), w->width());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        if (b->text().isEmpty())
            return;
        // Text plus a 4-pixel margin, plus the icon and 4 more pixels when there is an icon, e.g.
        // 60 px of text and a 16 px icon need 84.
        int need = LinesWidth(fm, Plain(b->text())) + 4;
        if (!b->icon().isNull())
            need += b->iconSize().width() + 4;
        report(Name(w), b->text(), need, w->width());
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        // Wrapped, empty and rich-text labels are skipped; the rest are measured against the
        // contents rectangle, margins excluded.
        if (l->wordWrap() || l->text().isEmpty() || Qt::mightBeRichText(l->text()))
            return;
        report(Name(w), l->text(), LinesWidth(fm, l->text()), l->contentsRect().width());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        if (!g->title().isEmpty())
            report(Name(w), g->title(), fm.horizontalAdvance(Plain(g->title())) + 8, w->width());
    } else if (auto* c = qobject_cast<QComboBox*>(w); c && !c->isEditable() && !c->currentText().isEmpty()) {
        // The chosen item shows whole beside the arrow.
        report(Name(w), c->currentText(), fm.horizontalAdvance(c->currentText()) + 20, w->width());
    } else if (auto* h = qobject_cast<QHeaderView*>(w); h && h->orientation() == Qt::Horizontal && h->model()) {
        // A heading fits its column (columns the program hides are left out).
        const QFontMetrics hf = h->fontMetrics();
        // Each visible, non-empty heading is measured with the header's own font plus 8 pixels
        // against its section; it is reported under the view's name.
        for (int c = 0; c < h->count(); ++c) {
            const QString text = h->model()->headerData(c, Qt::Horizontal).toString();
            if (!h->isSectionHidden(c) && h->sectionSize(c) > 0 && !text.isEmpty())
                report(Name(h->parentWidget()) + QStringLiteral(" heading"), text, LinesWidth(hf, text) + 8, h->sectionSize(c));
        }
    }
}

// Reads root and its descendants, but only those in root's window or in popup menus. Menus are
// read even while hidden, because their entries exist before they pop up. After recording a
// widget's texts, it checks that widget's width.
void EditionWalk::read(QWidget* root, const QString& where)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    // Root goes first, so its title and actions come before its children's texts.
    widgets.prepend(root);
    for (QWidget* w : widgets) {
        auto* menu = qobject_cast<QMenu*>(w);
        if (w != root && w->isWindow() && !menu)
            continue; // a dialog of its own, read when it opens
        // A widget inside another window (a child dialog built earlier) belongs to that window's
        // own reading.
        if (w != root && w->window() != root && !qobject_cast<QMenu*>(w->window()))
            continue;
        if (!menu && !w->isVisible())
            continue; // read when it is shown
        if (w->isWindow() && !menu)
            add(where, QStringLiteral("title"), w->windowTitle());
        for (QAction* a : w->actions())
            if (!a->isSeparator())
                add(where, QStringLiteral("menu"), a->text());
        if (menu)
            add(where, QStringLiteral("menu"), menu->title());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(where, QStringLiteral("button"), b->text());
        else if (auto* l = qobject_cast<QLabel*>(w))
            add(where, QStringLiteral("label"), l->text());
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            add(where, QStringLiteral("heading"), g->title());
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // Every item is recorded, not only the chosen one.
            for (int i = 0; i < c->count(); ++i)
                add(where, QStringLiteral("item"), c->itemText(i));
            if (c->lineEdit())
                add(where, QStringLiteral("placeholder"), c->lineEdit()->placeholderText());
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            for (int i = 0; i < t->count(); ++i)
                add(where, QStringLiteral("tab"), t->tabText(i));
        } else if (auto* e = qobject_cast<QLineEdit*>(w))
            add(where, QStringLiteral("placeholder"), e->placeholderText());
        else if (auto* d = qobject_cast<QDateTimeEdit*>(w))
            add(where, QStringLiteral("format"), d->displayFormat());
        else if (auto* s = qobject_cast<QSpinBox*>(w)) {
            add(where, QStringLiteral("label"), s->prefix());
            add(where, QStringLiteral("label"), s->suffix());
        } else if (auto* v = qobject_cast<QAbstractItemView*>(w)) {
            if (QAbstractItemModel* m = v->model()) {
                // Headings are read for every column, hidden ones too. Cells are read only with
                // readData, and only the first kMaxRowsRead rows, e.g. 50 of 200.
                for (int c = 0; c < m->columnCount(); ++c)
                    add(where, QStringLiteral("heading"), m->headerData(c, Qt::Horizontal).toString());
                for (int r = 0; readData && r < std::min(m->rowCount(), kMaxRowsRead); ++r)
                    for (int c = 0; c < m->columnCount(); ++c)
                        add(where, QStringLiteral("cell"), m->index(r, c).data().toString());
            }
        } else if (auto* bar = qobject_cast<QStatusBar*>(w); bar && readData) {
            add(where, QStringLiteral("status"), bar->currentMessage());
        }
        checkWidth(w, where);
    }
}

// read skips hidden widgets, so each page of each visible tab widget is brought forward in turn
// and that tab widget read again. Afterwards the page that was current is restored.
void EditionWalk::readTabs(QWidget* root, const QString& where)
{
    read(root, where);
    // Every tab is shown once.
    for (QTabWidget* t : root->findChildren<QTabWidget*>()) {
        if (!t->isVisible())
            continue;
        const int current = t->currentIndex();
        for (int i = 0; i < t->count(); ++i) {
            t->setCurrentIndex(i);
            // Lets the newly chosen page be shown, so that its widgets count as visible.
            QApplication::processEvents();
            read(t, where);
        }
        t->setCurrentIndex(current);
    }
}

// Classes whose names start with 'Q' are left out, except message boxes. onWindow sees the window
// before anything in it is read or clicked.
void EditionWalk::explore(QWidget* dialog, const QString& where, int depth)
{
    // Qt's own dialogs (printing, files) are not the program's texts.
    if (QString::fromLatin1(dialog->metaObject()->className()).startsWith(QLatin1Char('Q'))
        && !qobject_cast<QMessageBox*>(dialog))
        return;
    // E.g. a step "main > actX" that opens class TfmY named fmY gives "main > actX > TfmY#fmY".
    const QString here = where + QStringLiteral(" > ") + Name(dialog);
    if (onWindow)
        onWindow(dialog, here);
    readTabs(dialog, here);
    // Depth grows by one per level: walkMainWindow starts at 0, and a dialog explored at depth 3
    // is only read.
    if (depth < kMaxDepth)
        clickButtons(dialog, here, depth + 1, Closers());
    // What the buttons filled in (lists, status lines).
    if (readData && dialog->isVisible())
        readTabs(dialog, here);
}

// Saves m_where and restores it at the end, because nested runs (clickButtons inside explore)
// overwrite it.
void EditionWalk::run(const std::function<void()>& act, const QString& where, int depth)
{
    const QString outer = m_where;
    m_where = where;
    // Windows already visible before act are not new, so they are neither explored nor closed.
    QSet<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            before.insert(w);
    // Each modal dialog act opens is read, explored and closed; then the next one is awaited.
    QPointer<QTimer> waiting;
    // The watcher must be armed before act, because act may block inside a modal loop until the
    // dialog is closed. Each callback arms the next watcher, so a dialog opened after the first
    // one closes is caught too.
    std::function<void()> await = [&] {
        waiting = WhenModal([&](QWidget* m) {
            // The dialog being explored, still modal while its button's work runs events.
            if (before.contains(m)) {
                await();
                return;
            }
            explore(m, where, depth);
            // Rejecting ends a QDialog's modal loop; other windows are just closed.
            if (auto* d = qobject_cast<QDialog*>(m); d && d->isVisible())
                d->reject();
            else if (m->isVisible())
                m->close();
            await();
        });
    };
    await();
    act();
    // After act returns, the last armed watcher is stopped, so it cannot fire during a later step;
    // the QPointer is null if that timer is already gone.
    if (waiting) {
        waiting->stop();
        waiting->deleteLater();
    }
    // Windows shown without a modal loop.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || before.contains(w) || qobject_cast<QMenu*>(w))
            continue;
        explore(w, where, depth);
        w->close();
    }
    stopCollection();
    m_where = outer;
}

void EditionWalk::stopCollection()
{
    // Real-time collection a step started (the big-screen launch starts it) ends
    // before the next step, so every step finds the console idle.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // Only main-form windows whose collection is running are handled.
        auto* m = dynamic_cast<TMainForm*>(w);
        if (!m || !m->CollectRunning)
            continue;
        if (auto* stop = m->findChild<QPushButton*>(QStringLiteral("btBaseOP_Stop")))
            stop->click();
        // Waits up to kLongWaitMs for collection to end and the real-time button to be enabled
        // again; a timeout is not reported.
        WaitFor(
            [m] {
                auto* real = m->findChild<QPushButton*>(QStringLiteral("btBaseOP_RealSwip"));
                return !m->CollectRunning && real && real->isEnabled();
            },
            kLongWaitMs);
        QApplication::processEvents(); // the layout takes the restored captions
    }
}

void EditionWalk::clickButtons(QWidget* root, const QString& where, int depth, const QSet<QString>& skip)
{
    // The first row of each list is chosen before each click, so that dialogs on a row open.
    auto chooseRows = [root] {
        for (QAbstractItemView* v : root->findChildren<QAbstractItemView*>()) {
            if (!v->isVisible() || !v->model() || v->model()->rowCount() == 0 || !v->selectionModel()
                || v->selectionModel()->hasSelection())
                continue;
            const QModelIndex first = v->model()->index(0, 0);
            v->setCurrentIndex(first);
            v->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
    };
    // Each button is held by a QPointer, so one deleted by an earlier click reads as null. At that
    // point, or once root is hidden, the rest of the list is abandoned.
    const QList<QAbstractButton*> buttons = root->findChildren<QAbstractButton*>();
    for (const QPointer<QAbstractButton> b : buttons) {
        if (!b || !root->isVisible())
            return;
        // Check and radio boxes, hidden or disabled buttons, closers, buttons clicked earlier
        // anywhere in the walk, and buttons of other windows are passed over.
        if (qobject_cast<QCheckBox*>(b) || qobject_cast<QRadioButton*>(b) || !b->isVisible() || !b->isEnabled()
            || m_clicked.contains(b) || skip.contains(Plain(b->text())) || b->window() != root->window())
            continue;
        // Marked before the click, so a nested run that reaches the same button does not click it
        // again.
        m_clicked.insert(b);
        chooseRows();
        // Forgetting a destroyed button keeps a new object at the same address from counting as
        // clicked.
        QObject::connect(b, &QObject::destroyed, [this, p = b.data()] { m_clicked.remove(p); });
        const QString name = where + QStringLiteral(" > ") + Name(b);
        // Dialogs this click opens are explored at the same depth passed in.
        run([b] { b->click(); }, name, depth);
    }
    // The entries of the menus the buttons pop up.
    for (QMenu* menu : root->findChildren<QMenu*>()) {
        // Entries that open submenus, separators, disabled entries and entries triggered before
        // are passed over; the step's location uses the action's object name.
        for (const QPointer<QAction> a : menu->actions()) {
            if (!a || a->isSeparator() || !a->isEnabled() || a->menu() || m_triggered.contains(a))
                continue;
            m_triggered.insert(a);
            QObject::connect(a, &QObject::destroyed, [this, p = a.data()] { m_triggered.remove(p); });
            chooseRows();
            run([a] { a->trigger(); }, where + QStringLiteral(" > ") + Name(menu) + QStringLiteral(" > ") + a->objectName(),
                depth);
        }
    }
}

void EditionWalk::walkMainWindow(QWidget* main, const QStringList& actionNames)
{
    // Names are tried in order; a name that is missing, hidden or disabled is skipped.
    for (const QString& name : actionNames) {
        auto* a = main->findChild<QAction*>(name);
        if (!a || !a->isVisible() || !a->isEnabled())
            continue;
        const QString where = QStringLiteral("main > ") + name;
        run([a] { a->trigger(); }, where, 0);
        QApplication::processEvents();
        // Reads the page the action showed before its buttons are clicked, and again afterwards.
        readTabs(main, QStringLiteral("main"));
        if (QWidget* client = main->findChild<QWidget*>(QStringLiteral("pnlClient")))
            clickButtons(client, where, 0, Closers());
        readTabs(main, QStringLiteral("main"));
    }
}
