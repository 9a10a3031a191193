#pragma once
#include <QString>

// Every message box and file dialog goes through the installed prompt service,
// so that tests can answer them. The window programs install one that shows
// real dialogs; without one, messages go to standard error and questions get
// their default answer.
class PromptService {
public:
    enum class Icon { Information, Warning, Error, Question };
    enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Yes, No };

    virtual ~PromptService() = default;
    virtual void message(const QString& text, const QString& caption, Icon icon) = 0;
    // icon: the box's icon (a question mark unless the caller names another).
    virtual Answer question(const QString& text, const QString& caption, Buttons buttons, Answer defaultAnswer,
                            Icon icon = Icon::Question) = 0;
    // Empty result: cancelled.
    virtual QString openFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
    virtual QString saveFileName(const QString& caption, const QString& dir, const QString& filter) = 0;
};

void SetPromptService(PromptService* service); // not owned; nullptr restores the fallback
PromptService& Prompt();

// Caption "系统提示" ("Information" in the English edition), information icon.
void ShowInfo(const QString& text);
// Caption "输入错误" ("Input Error" in the English edition), error icon.
void ShowError(const QString& text);
// Yes/No question; true only for Yes.
bool AskYesNo(const QString& text, const QString& caption, PromptService::Icon icon = PromptService::Icon::Question);
