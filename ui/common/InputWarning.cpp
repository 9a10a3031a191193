/*
 * Warns of bad input under the title "输入错误", then focuses the field; runs work so that a KvError
 * or standard exception is shown rather than thrown on.
 */
#include "InputWarning.h"

#include "common/Errors.h"
#include "common/Prompt.h"

#include <QWidget>

void WarnInput(QWidget* field, const QString& text)
{
    Prompt().message(text, QStringLiteral("输入错误"), PromptService::Icon::Warning);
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
