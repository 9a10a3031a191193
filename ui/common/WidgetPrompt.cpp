/*
 * Shows PromptService prompts as QMessageBox and QFileDialog windows parented to the application's
 * active window. message and question build a plain-text box, widen it with FitTitle so the
 * caption is not cut, and run it modally with exec. toIcon and toButton map the service's enums to
 * Qt's. question maps the clicked Qt button back to an Answer.
 */
#include "WidgetPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// Any Icon value that no case matches yields NoIcon.
QMessageBox::Icon toIcon(PromptService::Icon icon)
{
    switch (icon) {
    case PromptService::Icon::Information:
        return QMessageBox::Information;
    case PromptService::Icon::Warning:
        return QMessageBox::Warning;
    case PromptService::Icon::Error:
        return QMessageBox::Critical;
    case PromptService::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Used only to choose the default button; any Answer that no case matches yields NoButton.
QMessageBox::StandardButton toButton(PromptService::Answer a)
{
    switch (a) {
    case PromptService::Answer::Ok:
        return QMessageBox::Ok;
    case PromptService::Answer::Cancel:
        return QMessageBox::Cancel;
    case PromptService::Answer::Yes:
        return QMessageBox::Yes;
    case PromptService::Answer::No:
        return QMessageBox::No;
    }
    return QMessageBox::NoButton;
}

// A message box sizes itself to its text and leaves its title only a little
// room; window managers then cut a short box's caption ("系…"). A spacer as
// wide as the caption in a bold title font plus the window icon and buttons
// keeps the whole caption in view.
void FitTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont bold = box.font();
    bold.setBold(true);
    // For example, a caption 200 px wide in bold plus kTitleBarButtons (120) gives a spacer of 320
    // px.
    const int width = QFontMetrics(bold).horizontalAdvance(box.windowTitle()) + WidgetPrompt::kTitleBarButtons;
    // The spacer goes in a new bottom row spanning every column and is 0 high, so it can widen the
    // box but adds no height.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                  grid->columnCount());
}

} // namespace

void WidgetPrompt::message(const QString& text, const QString& caption, Icon icon)
{
    QMessageBox box(toIcon(icon), caption, text, QMessageBox::Ok, QApplication::activeWindow());
    // Plain text keeps characters such as < in the message from being read as rich text.
    box.setTextFormat(Qt::PlainText);
    FitTitle(box);
    box.exec();
}

PromptService::Answer WidgetPrompt::question(const QString& text, const QString& caption, Buttons buttons,
                                             Answer defaultAnswer, Icon icon)
{
    QMessageBox::StandardButtons set;
    switch (buttons) {
    case Buttons::Ok:
        set = QMessageBox::Ok;
        break;
    case Buttons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    }
    QMessageBox box(toIcon(icon), caption, text, set, QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    FitTitle(box);
    box.setDefaultButton(toButton(defaultAnswer));
    // Ok, Yes and No map to their own answers; a Cancel click and any other result all map to
    // Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

QString WidgetPrompt::openFileName(const QString& caption, const QString& dir, const QString& filter)
{
    // Returns an empty string when the dialog is cancelled, as QFileDialog does.
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), caption, dir, filter);
}

QString WidgetPrompt::saveFileName(const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), caption, dir, filter);
}
