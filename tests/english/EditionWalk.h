#pragma once
// A walk over every page and dialog the main window reaches: each action is
// triggered, each button of the pages is clicked, and every dialog that opens
// (and the dialogs its own buttons open) is read and closed. Message boxes go
// through the prompt service, which records them and answers "no".
#include "common/Prompt.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <functional>

class QAbstractButton;
class QAction;
class QWidget;

class EditionWalk final : public PromptService {
public:
    EditionWalk();
    ~EditionWalk() override;

    // Triggers every action of the main window and clicks the buttons of
    // the pages they show.
    void walkMainWindow(QWidget* main, const QStringList& actionNames);

    // Called with each window the walk opens, before it is read.
    std::function<void(QWidget* window, const QString& where)> onWindow;

    // Whether the cells of lists and the messages of status lines are read
    // too, and each dialog once more after its buttons were clicked.
    bool readData = false;

    // Every text read, "where | kind | text", in the order first read.
    QStringList texts;
    // Texts wider than their widget, "where | kind | text".
    QStringList overflows;

    void message(const QString& text, const QString& caption, Icon icon) override;
    Answer question(const QString& text, const QString& caption, Buttons buttons, Answer defaultAnswer, Icon icon) override;
    QString openFileName(const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFileName(const QString& caption, const QString& dir, const QString& filter) override;

private:
    void add(const QString& where, const QString& kind, const QString& text);
    void read(QWidget* root, const QString& where);
    void readTabs(QWidget* root, const QString& where);
    void checkWidth(QWidget* w, const QString& where);
    // Runs act; reads and closes each dialog it opens, exploring it to depth.
    void run(const std::function<void()>& act, const QString& where, int depth);
    void explore(QWidget* dialog, const QString& where, int depth);
    void stopCollection();
    void clickButtons(QWidget* root, const QString& where, int depth, const QSet<QString>& skip);

    QSet<QString> m_seen;
    QSet<QAbstractButton*> m_clicked;
    QSet<QAction*> m_triggered;
    QString m_where;
};

// Whether text holds a CJK character.
bool HasCjk(const QString& text);
