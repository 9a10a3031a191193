#include "FormHelpers.h"

#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QWidget>

#include <algorithm>

namespace {

class TDialogSizeKeeper final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        if (!dialog || !dialog->isWindow() || isQtDialog(dialog))
            return false;
        // The show event comes before the window is mapped, so the window
        // manager gets the fixed size with the window.
        dialog->setFixedSize(dialog->size().expandedTo(dialog->minimumSizeHint()));
        return false;
    }

private:
    static bool isQtDialog(const QObject* o)
    {
        for (const char* name : {"QMessageBox", "QFileDialog", "QAbstractPrintDialog", "QPageSetupDialog",
                                 "QPrintPreviewDialog", "QProgressDialog", "QInputDialog", "QColorDialog", "QFontDialog"})
            if (o->inherits(name))
                return true;
        return false;
    }
};

} // namespace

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

void KeepDialogSizes(QApplication* app)
{
    static QPointer<TDialogSizeKeeper> keeper; // gone with its application
    if (keeper)
        return;
    keeper = new TDialogSizeKeeper(app);
    app->installEventFilter(keeper);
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
