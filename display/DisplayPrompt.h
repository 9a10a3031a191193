#pragma once
#include "common/Prompt.h"

// The big screen's boxes: plain message boxes; it asks no questions and opens no files.
class DisplayPrompt final : public PromptService {
public:
    void message(const QString& text, const QString& caption, Icon icon) override;
    Answer question(const QString& text, const QString& caption, Buttons buttons, Answer defaultAnswer, Icon icon) override;
    QString openFileName(const QString&, const QString&, const QString&) override { return {}; }
    QString saveFileName(const QString&, const QString&, const QString&) override { return {}; }
};
