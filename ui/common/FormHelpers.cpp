#include "FormHelpers.h"

#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"

#include <QWidget>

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
