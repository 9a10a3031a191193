#include "FormHelpers.h"

#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace {

// Qt's own dialogs (files, printing, boxes), which keep Qt's ways.
bool IsQtDialog(const QObject* o)
{
    for (const char* name : {"QMessageBox", "QFileDialog", "QAbstractPrintDialog", "QPageSetupDialog",
                             "QPrintPreviewDialog", "QProgressDialog", "QInputDialog", "QColorDialog", "QFontDialog"})
        if (o->inherits(name))
            return true;
    return false;
}

// The dialog of ours being shown by event, else nullptr.
QDialog* OurDialogShown(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Show)
        return nullptr;
    auto* dialog = qobject_cast<QDialog*>(watched);
    if (!dialog || !dialog->isWindow() || IsQtDialog(dialog))
        return nullptr;
    return dialog;
}

// Runs an action on every dialog of ours as it is shown.
class TShownDialogHook final : public QObject {
public:
    TShownDialogHook(QObject* parent, void (*action)(QDialog*))
        : QObject(parent)
        , m_action(action)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (QDialog* dialog = OurDialogShown(watched, event))
            m_action(dialog);
        return false;
    }

private:
    void (*m_action)(QDialog*);
};

// Installs a hook once per application: the slot keeps it until the
// application goes.
template <class Hook, class... Args>
void InstallHookOnce(QApplication* app, QPointer<Hook>& slot, Args... args)
{
    if (slot)
        return;
    slot = new Hook(app, args...);
    app->installEventFilter(slot);
}

// The show event comes before the window is mapped, so the window manager
// gets the fixed size with the window.
void KeepShownSize(QDialog* dialog)
{
    dialog->setFixedSize(dialog->size().expandedTo(dialog->minimumSizeHint()));
}

bool IsOkCaption(const QString& caption)
{
    const QString plain = PlainCaption(caption);
    return plain == QStringLiteral("确定") || plain == QStringLiteral("OK");
}

// The main action of a dialog without an OK button.
bool IsMainActionCaption(const QString& caption)
{
    static const QStringList captions = {QStringLiteral("查询"), QStringLiteral("搜索"), QStringLiteral("添加"),
                                         QStringLiteral("下一步"), QStringLiteral("Query"), QStringLiteral("Search"),
                                         QStringLiteral("Add"), QStringLiteral("Next")};
    return captions.contains(PlainCaption(caption));
}

// A field's own button (EnterPresses), a child of the field.
class TEnterPair final : public QObject {
public:
    TEnterPair(QWidget* field, QPushButton* button)
        : QObject(field)
        , button(button)
        , edit(qobject_cast<QLineEdit*>(field) ? static_cast<QLineEdit*>(field) : field->findChild<QLineEdit*>())
    {
        setObjectName(QStringLiteral("kvEnterPair"));
        if (edit)
            connect(edit, &QLineEdit::textEdited, this, [this] { typed = true; });
        connect(button, &QAbstractButton::clicked, this, [this] { typed = false; });
    }
    // Text typed into the field since its button was last pressed.
    bool textWaits() const { return typed && edit && !edit->text().isEmpty(); }

    QPointer<QPushButton> button;
    QPointer<QLineEdit> edit; // the field's text, a spin box's or combo box's own edit included
    bool typed = false;
};

// The pairs of the dialog's own fields (not those of a dialog it holds).
QList<TEnterPair*> PairsOf(QDialog* dialog)
{
    QList<TEnterPair*> out;
    for (QObject* o : dialog->findChildren<QObject*>(QStringLiteral("kvEnterPair")))
        if (auto* pair = dynamic_cast<TEnterPair*>(o); pair && static_cast<QWidget*>(pair->parent())->window() == dialog)
            out << pair;
    return out;
}

TEnterPair* PairOf(const QWidget* w)
{
    for (QObject* o : w->children())
        if (auto* pair = dynamic_cast<TEnterPair*>(o))
            return pair;
    return nullptr;
}

// The dialog's own buttons that show with it.
QList<QPushButton*> ShownButtons(QDialog* dialog)
{
    QList<QPushButton*> out;
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->window() == dialog && b->isVisibleTo(dialog))
            out << b;
    return out;
}

QPushButton* MainActionOf(QDialog* dialog)
{
    const QList<QPushButton*> buttons = ShownButtons(dialog);
    for (QPushButton* b : buttons)
        if (IsOkCaption(b->text()))
            return b;
    QPushButton* main = nullptr;
    for (QPushButton* b : buttons) {
        if (!IsMainActionCaption(b->text()))
            continue;
        if (main)
            return nullptr; // two of them ("添加" of two lists): neither is the main one
        main = b;
    }
    return main;
}

// What Enter presses in dialog with the focus where it is now; nullptr for nothing.
QPushButton* EnterTarget(QDialog* dialog)
{
    QWidget* focus = dialog->focusWidget();
    if (auto* b = qobject_cast<QPushButton*>(focus); b && b->window() == dialog)
        return b;
    for (QWidget* w = focus; w && w != dialog; w = w->parentWidget())
        if (const TEnterPair* pair = PairOf(w))
            return pair->button && pair->button->isVisibleTo(dialog) ? pair->button.data() : nullptr;
    for (const TEnterPair* pair : PairsOf(dialog))
        if (pair->textWaits())
            return nullptr;
    return MainActionOf(dialog);
}

// Shows Enter's button as the dialog's default one. Qt moves the default
// to an auto-default button with the focus and back when it leaves; this
// runs after it on every change of the focus.
void ShowEnterTarget(QDialog* dialog)
{
    QPushButton* target = EnterTarget(dialog);
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->window() == dialog && b != target)
            b->setDefault(false);
    if (target)
        target->setDefault(true);
}

bool IsEnterKey(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
           && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// Enter in the dialogs of ours, as RouteEnterInDialogs tells. A key comes
// up to its dialog only when the focus widget left it: the button clicked
// here stands for the default button Qt would click.
class TDialogEnterRouter final : public QObject {
public:
    explicit TDialogEnterRouter(QApplication* app)
        : QObject(app)
    {
        connect(app, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
            if (auto* dialog = now ? qobject_cast<QDialog*>(now->window()) : nullptr; dialog && !IsQtDialog(dialog))
                ShowEnterTarget(dialog);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (QDialog* dialog = OurDialogShown(watched, event)) {
            // Shown anew, not again after being minimised: no typed text waits.
            if (!event->spontaneous())
                for (TEnterPair* pair : PairsOf(dialog))
                    pair->typed = false;
            ShowEnterTarget(dialog);
            // Qt takes a default button of its own once shown when there is none.
            QTimer::singleShot(0, dialog, [dialog] { ShowEnterTarget(dialog); });
            return false;
        }
        if (event->type() != QEvent::KeyPress || !IsEnterKey(static_cast<QKeyEvent*>(event)))
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || !dialog->isVisible() || IsQtDialog(dialog))
            return false;
        if (QPushButton* target = EnterTarget(dialog); target && target->isVisible() && target->isEnabled())
            target->click();
        return true;
    }
};

class TEnterMover final : public QObject {
public:
    TEnterMover(QWidget* field, QWidget* next)
        : QObject(field)
        , m_next(next)
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !IsEnterKey(static_cast<QKeyEvent*>(event)))
            return false;
        if (m_next)
            m_next->setFocus();
        return true;
    }

private:
    QPointer<QWidget> m_next;
};

} // namespace

QString PlainCaption(QString caption)
{
    caption.remove(QLatin1Char('&'));
    static const QRegularExpression accelerator(QStringLiteral("\\s*[\\[(][A-Za-z][\\])]$"));
    static const QRegularExpression arrows(QStringLiteral("[\\s>》]+$"));
    return caption.trimmed().remove(accelerator).remove(arrows);
}

void EnterMovesFocus(QWidget* field, QWidget* next)
{
    field->installEventFilter(new TEnterMover(field, next));
}

void WarnInput(QWidget* field, const QString& text)
{
    Prompt().message(text, EditionText("输入错误", "Input Error"), PromptService::Icon::Warning);
    if (field)
        field->setFocus();
}

void WarnInputOr(QWidget* field, const QString& chinese, const std::function<void()>& english)
{
    if (!IsEnglishEdition())
        return WarnInput(field, chinese);
    english();
    if (field)
        field->setFocus();
}

void Guarded(const std::function<void()>& work)
{
    try {
        work();
    } catch (const KvError& e) {
        ShowError(e.message());
    } catch (const std::exception& e) {
        ShowError(QString::fromUtf8(e.what()));
    }
}

TBusyButton::TBusyButton(QWidget* button)
    : m_button(button)
{
    m_button->setEnabled(false);
}

TBusyButton::~TBusyButton()
{
    m_button->setEnabled(true);
}

void PaintDarkGrey(QWidget* window)
{
    const QColor text = window->palette().color(QPalette::WindowText);
    QPalette p = window->palette();
    p.setColor(QPalette::Window, QColor(35, 35, 35));
    p.setColor(QPalette::WindowText, Qt::white);
    window->setPalette(p);
    window->setAutoFillBackground(true);
    for (QAbstractSpinBox* spin : window->findChildren<QAbstractSpinBox*>()) {
        QPalette sp = spin->palette();
        sp.setColor(QPalette::WindowText, text);
        spin->setPalette(sp);
    }
}

QPoint MenuPositionFor(const QSize& menu, const QRect& button, const QRect& screen)
{
    // Highest lo when lo > hi: a menu wider or taller than the screen starts at its edge.
    const auto within = [](int value, int lo, int hi) { return std::max(lo, std::min(value, hi)); };
    const int x = within(button.left(), screen.left(), screen.right() + 1 - menu.width());
    if (button.top() - screen.top() >= menu.height())
        return {x, button.top() - menu.height()};
    if (screen.bottom() - button.bottom() >= menu.height())
        return {x, button.bottom() + 1};
    const int y = within(button.top(), screen.top(), screen.bottom() + 1 - menu.height());
    if (screen.right() - button.right() >= menu.width())
        return {button.right() + 1, y};
    if (button.left() - screen.left() >= menu.width())
        return {button.left() - menu.width(), y};
    return {x, screen.top()}; // a screen smaller than menu and button: the menu scrolls
}

void PopupMenuFrom(QMenu* menu, QWidget* button)
{
    const QRect global(button->mapToGlobal(QPoint(0, 0)), button->size());
    QScreen* screen = button->screen();
    const QRect area = screen ? screen->availableGeometry() : global;
    menu->popup(MenuPositionFor(menu->sizeHint(), global, area));
}

void RouteEnterInDialogs(QApplication* app)
{
    static QPointer<TDialogEnterRouter> router;
    InstallHookOnce(app, router);
}

void EnterPresses(QWidget* field, QPushButton* button)
{
    new TEnterPair(field, button);
}

void KeepDialogSizes(QApplication* app)
{
    static QPointer<TShownDialogHook> hook;
    InstallHookOnce(app, hook, &KeepShownSize);
}

void WidenColumnsToTexts(QTableView* view, const QList<int>& columns, const QStringList& samples)
{
    // The size a cell of each sample asks for, as the item delegate measures it.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.features = QStyleOptionViewItem::HasDisplay;
    int need = 0;
    for (const QString& sample : samples) {
        option.text = sample;
        need = std::max(need, view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width());
    }
    if (need > 0 && view->showGrid())
        ++need;
    const QAbstractItemView* cells = view; // the grid's own measure of the rows it holds
    for (int column : columns)
        view->setColumnWidth(column, std::max({view->columnWidth(column), need, cells->sizeHintForColumn(column)}));
}
