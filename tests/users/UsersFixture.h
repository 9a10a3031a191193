#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/ApplicationCore.h"
#include "support/GuiHelpers.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"
#include "main/MainForm.h"
#include "users/UsersArea.h"


// A program folder with a new database, the operation log on, and the main
// window with every area installed.
class UsersTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TMainForm& main() { return *m_main; }
    TUsersArea area;

    int addGroup(const QString& fullName);
    // A cardholder without a detail row; its ID.
    int addConsumer(const QString& no, const QString& name, qint64 card, int group = 0);
    int count(const QString& sql);
    QStringList column(const QString& sql);
    void exec(const QString& sql);
    QString lastMessage() const { return prompt.shown.isEmpty() ? QString() : prompt.shown.last().text; }
    QStringList messages() const;
    // Runs the page command and lets its effects settle.
    void trigger(const char* command);
    // Numbers of the users grid, top to bottom.
    QStringList gridNumbers() const;

    TempProgramDir dir;
    RecordingPrompt prompt;
    std::unique_ptr<ApplicationCore> core;

private:
    std::unique_ptr<TMainForm> m_main;
};
