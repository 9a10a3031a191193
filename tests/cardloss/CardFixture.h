#pragma once
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/ApplicationCore.h"
#include "kvsim/KvSim.h"
#include "main/MainForm.h"
#include "support/GuiHelpers.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

class TUsersPage;

// While it lives, rejects any modal dialog that opens and notes it.
class ModalWatch {
public:
    ModalWatch();
    ~ModalWatch();
    bool seen = false;

private:
    QTimer m_timer;
};

// A started program on a new database with the operation log on, its main
// window with every area and the start-up dialogs, and a controller emulator
// on loopback. Controller calls give up quickly unless realTimeouts is set.
class CardTest : public ::testing::Test {
protected:
    static constexpr quint32 kNear = 423000077; // four doors, emulated
    static constexpr quint32 kFar = 423000088;  // four doors, emulated but offline

    void SetUp() override;
    void TearDown() override;

    TMainForm& main() { return *m_main; }
    TUsersPage* users() const { return m_users; }

    // A controller row with four doors "<name>-1".."<name>-4"; emulated ones
    // answer on loopback. The controller ID.
    int addController(quint32 serial, const QString& name, bool emulate = true, bool enabled = true);
    int doorID(int controllerID, int doorNO) const;
    int addGroup(const QString& fullName);
    int addConsumer(const QString& no, const QString& name, qint64 card);
    void addPrivilege(int consumerID, int controllerID, int doorNO, int segment = 1);
    void exec(const QString& sql);
    QStringList column(const QString& sql);
    QString value(const QString& sql);
    int count(const QString& sql);
    QStringList logTexts();
    QStringList messages() const;
    QString lastMessage() const { return prompt.shown.isEmpty() ? QString() : prompt.shown.last().text; }
    // Queries the users page and selects the row of the number.
    void selectUser(const QString& no);
    // Triggers a users page command.
    void trigger(const char* command);

    // Set before SetUp: the component's own time-outs and attempts instead
    // of calls that give up quickly.
    bool realTimeouts = false;

    TempProgramDir dir;
    RecordingPrompt prompt;
    std::unique_ptr<ApplicationCore> core;
    std::unique_ptr<KvSim> sim;

private:
    std::unique_ptr<TMainForm> m_main;
    TUsersPage* m_users = nullptr;
    int m_controllerNo = 0;
};
