/*
 * Sends prompts to the installed PromptService or, when none is set, to a built-in fallback that
 * writes messages to standard error. The helpers below choose caption and icon by edition and
 * always go through Prompt(), so a service installed or cleared later takes effect at the next
 * call.
 */
#include "Prompt.h"
#include "ProgramKind.h"

#include <cstdio>

namespace {

class FallbackPrompt final : public PromptService {
public:
    void message(const QString& text, const QString& caption, Icon) override
    {
        std::fprintf(stderr, "[%s] %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    }
    Answer question(const QString& text, const QString& caption, Buttons, Answer defaultAnswer, Icon icon) override
    {
        message(text, caption, icon);
        // No one can answer, so the caller's default stands; AskYesNo passes No, so it returns
        // false here.
        return defaultAnswer;
    }
    // An empty result reads as cancelled to callers.
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};

PromptService* g_service = nullptr;

} // namespace

void SetPromptService(PromptService* service)
{
    g_service = service;
}

PromptService& Prompt()
{
    static FallbackPrompt fallback;
    // The fallback is made on first use and lives until exit.
    return g_service ? *g_service : fallback;
}

void ShowInfo(const QString& text)
{
    Prompt().message(text, EditionText("系统提示", "Information"), PromptService::Icon::Information);
}

void ShowError(const QString& text)
{
    Prompt().message(text, EditionText("输入错误", "Input Error"), PromptService::Icon::Error);
}

bool AskYesNo(const QString& text, const QString& caption, PromptService::Icon icon)
{
    // Any answer other than Yes, Cancel included, gives false.
    return Prompt().question(text, caption, PromptService::Buttons::YesNo, PromptService::Answer::No, icon)
        == PromptService::Answer::Yes;
}
