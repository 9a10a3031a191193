#include "FormHelpers.h"

#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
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

// Installs hook once per application: the slot keeps it until the
// application goes.
void InstallShownDialogHook(QApplication* app, QPointer<TShownDialogHook>& slot, void (*action)(QDialog*))
{
    if (slot)
        return;
    slot = new TShownDialogHook(app, action);
    app->installEventFilter(slot);
}

// The show event comes before the window is mapped, so the window manager
// gets the fixed size with the window.
void KeepShownSize(QDialog* dialog)
{
    dialog->setFixedSize(dialog->size().expandedTo(dialog->minimumSizeHint()));
}

// Whether a caption is that of a dialog's OK button.
bool IsOkButtonCaption(QString caption)
{
    caption.remove(QLatin1Char('&'));
    caption = caption.trimmed();
    // An accelerator named after the caption: "确定 [O]", "OK (O)".
    static const QRegularExpression accelerator(QStringLiteral("\\s*[\\[(][A-Za-z][\\])]$"));
    caption.remove(accelerator);
    return caption == QStringLiteral("确定") || caption == QStringLiteral("OK");
}

// The dialog's own OK button, a shown one before a hidden one.
QPushButton* OkButtonOf(QDialog* dialog)
{
    QPushButton* hidden = nullptr;
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        if (b->window() != dialog || !IsOkButtonCaption(b->text()))
            continue;
        if (!b->isHidden())
            return b;
        if (!hidden)
            hidden = b;
    }
    return hidden;
}

void MakeOkTheDefaultButton(QDialog* dialog)
{
    if (QPushButton* ok = OkButtonOf(dialog)) {
        // Another (auto-default) button is the default only while it has
        // the focus, and the OK button again once it has lost it.
        ok->setDefault(true);
        return;
    }
    // No button is the default, none becomes it with the focus.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->window() == dialog) {
            b->setAutoDefault(false);
            b->setDefault(false);
        }
}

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
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        if (m_next)
            m_next->setFocus();
        return true;
    }

private:
    QPointer<QWidget> m_next;
};

} // namespace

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

void DefaultToOkButtons(QApplication* app)
{
    // The show event comes before Qt looks for a default button, which it
    // takes only when the dialog has none.
    static QPointer<TShownDialogHook> hook;
    InstallShownDialogHook(app, hook, &MakeOkTheDefaultButton);
}

void KeepDialogSizes(QApplication* app)
{
    static QPointer<TShownDialogHook> hook;
    InstallShownDialogHook(app, hook, &KeepShownSize);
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
