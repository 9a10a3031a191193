/*
 * Shows prompts as modal message boxes: Error maps to Critical, Warning to Warning and every other
 * icon to Information. question shows its text as a message and returns the default answer.
 */
#include "DisplayPrompt.h"

#include <QMessageBox>

void DisplayPrompt::message(const QString& text, const QString& caption, Icon icon)
{
    QMessageBox box(icon == Icon::Error ? QMessageBox::Critical
                    : icon == Icon::Warning ? QMessageBox::Warning
                                            : QMessageBox::Information,
                    caption, text, QMessageBox::Ok);
    // Plain text, so any markup in the text shows as written.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

PromptService::Answer DisplayPrompt::question(const QString& text, const QString& caption, Buttons, Answer defaultAnswer,
                                              Icon icon)
{
    message(text, caption, icon);
    // The buttons are ignored; the caller always gets its default.
    return defaultAnswer;
}
