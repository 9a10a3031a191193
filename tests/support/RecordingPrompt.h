#pragma once
#include "common/Prompt.h"

#include <QList>
#include <QString>
#include <QStringList>

// Records every prompt and answers questions from a queue (default: the given default).
class RecordingPrompt final : public PromptService {
public:
    struct Shown {
        QString text, caption;
        Icon icon;
    };
    RecordingPrompt() { SetPromptService(this); }
    ~RecordingPrompt() override { SetPromptService(nullptr); }

    void message(const QString& text, const QString& caption, Icon icon) override { shown.append({text, caption, icon}); }
    Answer question(const QString& text, const QString& caption, Buttons, Answer defaultAnswer, Icon icon) override
    {
        shown.append({text, caption, icon});
        return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
    }
    QString openFileName(const QString& caption, const QString&, const QString&) override
    {
        fileDialogs << caption;
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }
    QString saveFileName(const QString& caption, const QString&, const QString&) override
    {
        fileDialogs << caption;
        return fileNames.isEmpty() ? QString() : fileNames.takeFirst();
    }

    // The texts shown, oldest first.
    QStringList texts() const
    {
        QStringList out;
        for (const auto& s : shown)
            out << s.text;
        return out;
    }

    QList<Shown> shown;
    QList<Answer> answers;
    QStringList fileNames;
    QStringList fileDialogs; // the captions of the file dialogs asked for, oldest first
};
