#pragma once
// A fresh database, the emulator with controllers on loopback, the business
// layer and the controller wrapper as the program makes them (the globals
// BLL and KVBind6100 included), and a component that records what it sends.
#include <QCoreApplication>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "bll/KVBLL.h"
#include "controller/KVBind6100.h"
#include "bll/KVBindBLLData.h"
#include "controller/KVBindComponent.h"
#include "controller/KVBindSettings.h"
#include "db/DbFixture.h"
#include "kvsim/KvSim.h"

// The real component, with a record of the texts handed to it and a hook
// run before each command call (tests use it to fail a controller between
// two calls).
class RecordingBind : public KVBind {
public:
    explicit RecordingBind(std::unique_ptr<KVBind> inner)
        : m_inner(std::move(inner))
    {
    }
    QString UploadCards(const QString& cards) override
    {
        calls << QStringLiteral("UploadCards");
        cardTexts << cards;
        return hooked(QStringLiteral("UploadCards"), [&] { return m_inner->UploadCards(cards); });
    }
    QString AddCard(quint32 card, int pin, const QString& b, const QString& e, const Four& s, const Four& f,
                    const Four& m) override
    {
        return m_inner->AddCard(card, pin, b, e, s, f, m);
    }
    QString DeleteCard(quint32 card) override { return m_inner->DeleteCard(card); }
    QString ClearCards() override
    {
        calls << QStringLiteral("ClearCards");
        return hooked(QStringLiteral("ClearCards"), [&] { return m_inner->ClearCards(); });
    }
    QString GetStatusText() override { return m_inner->GetStatusText(); }
    QString AdjustTime() override
    {
        calls << QStringLiteral("AdjustTime");
        return hooked(QStringLiteral("AdjustTime"), [&] { return m_inner->AdjustTime(); });
    }
    QString RemoteOpen(int door) override
    {
        calls << QStringLiteral("RemoteOpen %1").arg(door);
        return hooked(QStringLiteral("RemoteOpen"), [&] { return m_inner->RemoteOpen(door); });
    }
    QString SearchNetwork() override { return m_inner->SearchNetwork(); }
    QString SetCurrentController(int serial, const QString& ip, int port) override
    {
        current = serial;
        ++selections[serial];
        return m_inner->SetCurrentController(serial, ip, port);
    }
    QString GetRecordText(int index) override { return m_inner->GetRecordText(index); }
    QString GetReasonCode(const QString& raw) override { return m_inner->GetReasonCode(raw); }
    QString GetRecordBatch(int most) override { return m_inner->GetRecordBatch(most); }
    QString WriteNetworkSettings(const QString& a, const QString& b, const QString& c, const QString& d, const QString& e,
                                 const QString& f, const QString& g) override
    {
        return m_inner->WriteNetworkSettings(a, b, c, d, e, f, g);
    }
    QString UploadConfiguration(int duress, const QString& passwords, const QString& controller, const QString& doors,
                                const QString& readers, const QString& tasks, const QString& holidays,
                                const QString& segments) override
    {
        calls << QStringLiteral("UploadConfiguration");
        return hooked(QStringLiteral("UploadConfiguration"), [&] {
            return m_inner->UploadConfiguration(duress, passwords, controller, doors, readers, tasks, holidays, segments);
        });
    }
    QString ConfirmRecords(int lastIndex) override { return m_inner->ConfirmRecords(lastIndex); }

    QStringList calls;
    QStringList cardTexts;
    int current = 0; // serial of the last SetCurrentController
    std::map<int, int> selections; // SetCurrentController calls by serial
    // Called with the method name and the current serial before the call goes out.
    std::function<void(const QString&, int)> before;

private:
    template <class F>
    QString hooked(const QString& name, F&& f)
    {
        if (before)
            before(name, current);
        return f();
    }
    std::unique_ptr<KVBind> m_inner;
};

// The program's controller wrapper over a recording component (searching only
// loopback: the given targets), put in place of the program's own while it lives.
class RecordedProgramBind {
public:
    explicit RecordedProgramBind(const QStringList& searchTargets = {QStringLiteral("127.0.0.1:1")})
    {
        KVBindSettings s;
        LoadKVBindSettings(s);
        s.SearchTargets = searchTargets;
        auto recorder = std::make_unique<RecordingBind>(std::make_unique<KVBindComponent>(s));
        rec = recorder.get();
        m_bind = std::make_unique<TKVBind6100>(std::move(recorder), &m_data);
        m_program = KVBind6100;
        KVBind6100 = m_bind.get();
    }
    ~RecordedProgramBind() { KVBind6100 = m_program; }
    RecordedProgramBind(const RecordedProgramBind&) = delete;
    RecordedProgramBind& operator=(const RecordedProgramBind&) = delete;

    RecordingBind* rec = nullptr;

private:
    KVBindBLLData m_data;
    std::unique_ptr<TKVBind6100> m_bind;
    TKVBind6100* m_program = nullptr;
};

inline void EnsureUploadApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_upload";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

class UploadTest : public DbTest {
protected:
    static constexpr quint32 kFourDoor = 423000077;
    static constexpr quint32 kTwoDoor = 223000055;

    void SetUp() override;
    void TearDown() override;

    // Adds an emulated controller and its row with default doors and
    // readers; the new controller ID.
    int addController(quint32 serial, const QString& host, int controllerNO, bool enabled = true);
    int addConsumer(const QString& no, qint64 card, int pin = 1357, int doorEnabled = 1);
    void addPrivilege(int consumerID, int controllerID, int doorNO, int segment);
    int doorID(int controllerID, int doorNO) const { return m_doors.at({controllerID, doorNO}); }
    void exec(const QString& statement);
    int count(const QString& query);

    struct AppFirst {
        AppFirst() { EnsureUploadApp(); }
    } app; // before the emulator's thread starts
    KvSim sim;
    std::map<quint32, quint16> ports;
    std::unique_ptr<TKVBLL> bll;
    std::unique_ptr<KVBindBLLData> data;
    std::unique_ptr<TKVBind6100> bind;
    RecordingBind* rec = nullptr;
    QStringList targets;

private:
    std::map<std::pair<int, int>, int> m_doors;
    TRunValues m_savedRunValues;
};
