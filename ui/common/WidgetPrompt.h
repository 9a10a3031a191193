#pragma once
#include "common/Prompt.h"

// Shows prompts as real message boxes and file dialogs; installed by the windowed programs.
class WidgetPrompt final : public PromptService {
public:
    void message(const QString& text, const QString& caption, Icon icon) override;
    Answer question(const QString& text, const QString& caption, Buttons buttons, Answer defaultAnswer) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter) override;
};
