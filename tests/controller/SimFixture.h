#pragma once
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>

#include "controller/KVBindComponent.h"
#include "db/Records.h"
#include "kvsim/KvSim.h"
#include "support/TempDir.h"

// An emulator with controllers on loopback and a component with short
// time-outs whose search targets are those controllers only.
class SimTest : public ::testing::Test {
protected:
    static constexpr quint32 kOneDoor = 123456789;
    static constexpr quint32 kTwoDoor = 223456789;
    static constexpr quint32 kFourDoor = 423456789;

    void SetUp() override;
    // Adds a controller and makes it a search target.
    quint16 add(quint32 serial, const QString& host);
    KVBindSettings settings() const;
    std::unique_ptr<KVBindComponent> component() const;
    quint16 port(quint32 serial) const { return m_ports.value(serial); }
    QString host(quint32 serial) const { return m_hosts.value(serial); }
    // The controller row that reaches the emulated controller.
    t_b_ControllerRecord controllerRow(quint32 serial) const
    {
        t_b_ControllerRecord c;
        c.ControllerSN = static_cast<int>(serial);
        c.IP = host(serial);
        c.PORT = port(serial);
        return c;
    }

    std::unique_ptr<KvSim> sim;
    QStringList targets;

private:
    QHash<quint32, quint16> m_ports;
    QHash<quint32, QString> m_hosts;
};

// A QCoreApplication for the whole test program (Qt networking wants one).
void EnsureApp();
