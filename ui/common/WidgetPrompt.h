#pragma once
#include "common/Prompt.h"

// Shows prompts as real message boxes and file dialogs; installed by the windowed programs.
class WidgetPrompt final : public PromptService {
public:
    // Room a title bar takes beside its caption: window icon, three buttons, margins.
    static constexpr int kTitleBarButtons = 120;

    void message(const QString& text, const QString& caption, Icon icon) override;
    Answer question(const QString& text, const QString& caption, Buttons buttons, Answer defaultAnswer, Icon icon) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter) override;
};
