#pragma once
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "app/ApplicationCore.h"
#include "db/Records.h"
#include "kvsim/KvSim.h"
#include "support/GuiHelpers.h"
#include "support/WaitFor.h"
#include "support/RecordingPrompt.h"
#include "support/TempDir.h"

class TMainForm;

// A program folder with a new database and three emulated controllers on
// loopback that the controller component's search reaches (and nothing else).
class BaseDataTest : public ::testing::Test {
protected:
    static constexpr quint32 kOneDoor = 123456789;
    static constexpr quint32 kTwoDoor = 223456789;
    static constexpr quint32 kFourDoor = 423456789;

    BaseDataTest();
    ~BaseDataTest() override;
    void SetUp() override;
    void TearDown() override;

    // The main window, created on first use (handlers installed).
    TMainForm& main();
    // Stores a controller with its default doors and readers; its ID.
    int addController(int number, int serial, const QString& ip = {}, int port = 60000, int zoneID = 0);
    int count(const char* table);
    QStringList column(const QString& sql);
    QString lastMessage() const { return prompt.shown.isEmpty() ? QString() : prompt.shown.last().text; }

    quint16 port(quint32 serial) const { return m_ports.value(serial); }
    QString host(quint32 serial) const { return m_hosts.value(serial); }

    TempProgramDir dir;
    RecordingPrompt prompt;
    std::unique_ptr<KvSim> sim;
    std::unique_ptr<ApplicationCore> core;

private:
    std::unique_ptr<TMainForm> m_main;
    QHash<quint32, quint16> m_ports;
    QHash<quint32, QString> m_hosts;
};
