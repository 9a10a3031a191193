#pragma once
#include "ControllerProtocol.h"
#include "KVBind.h"
#include "KVBindSettings.h"

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QUdpSocket>
#include <memory>
#include <optional>

// One controller found by a search, with the address its answer came from.
struct KVFoundController {
    QStringList fields;     // SN, IP, mask, gateway, port, MAC, PC IP
    QHostAddress from;
    quint16 fromPort = 0;
};

// Our component: speaks the controller protocol, blocking, with short
// time-outs. One object per thread.
class KVBindComponent : public KVBind {
public:
    explicit KVBindComponent(const KVBindSettings& settings);
    ~KVBindComponent() override;

    QString UploadCards(const QString& cards) override;
    QString AddCard(quint32 card, int pin, const QString& beginDate, const QString& endDate, const Four& segments,
                    const Four& firstCard, const Four& multiCardGroups) override;
    QString DeleteCard(quint32 card) override;
    QString ClearCards() override;
    QString GetStatusText() override;
    QString AdjustTime() override;
    QString RemoteOpen(int door) override;
    QString SearchNetwork() override;
    QString SetCurrentController(int serial, const QString& ip, int port) override;
    QString GetRecordText(int index) override;
    QString GetReasonCode(const QString& rawRecord) override;
    QString GetRecordBatch(int most) override;
    QString WriteNetworkSettings(const QString& serial, const QString& mac, const QString& ip, const QString& mask,
                                 const QString& gateway, const QString& port, const QString& pcIp) override;
    QString UploadConfiguration(int duressPassword, const QString& readerPasswords, const QString& controller,
                                const QString& doors, const QString& readers, const QString& tasks,
                                const QString& holidays, const QString& timeSegments) override;
    QString ConfirmRecords(int lastIndex) override;

    const KVBindSettings& settings() const { return m_settings; }
    // Search targets as addresses and ports; bad entries are left out and
    // named in *errors.
    QList<QPair<QHostAddress, quint16>> searchTargets(QStringList* errors = nullptr) const;
    QList<KVFoundController> search();

private:
    struct Target {
        QHostAddress address;
        quint16 port = 0;
    };
    // The current controller's address; nothing when it cannot be found.
    std::optional<Target> resolveCurrent(QString* why);
    kvproto::Frame request(kvproto::Command command, QStringList args) const;
    // The answer's arguments after the status; raises on no answer. With
    // quietNoAnswer an unanswered call gives nothing instead.
    std::optional<QStringList> call(kvproto::Command command, const QStringList& args, bool quietNoAnswer = false);
    std::optional<kvproto::Frame> exchangeUdp(const Target& to, const kvproto::Frame& req);
    kvproto::Frame exchangeTcp(const Target& to, const kvproto::Frame& req);
    kvproto::Frame exchangeTcpOnce(const Target& to, const kvproto::Frame& req);
    QString command(kvproto::Command command, const QStringList& args = {});
    QStringList query(kvproto::Command command, const QStringList& args, int results);

    KVBindSettings m_settings;
    quint32 m_nextId;
    quint32 m_serial = 0;
    QString m_ip;
    int m_port = 0;
    bool m_hasCurrent = false;
    quint32 m_cursor = 0;   // last record index handed out since selection
    QHash<quint32, Target> m_discovered; // same-segment controllers by SN
    std::unique_ptr<QUdpSocket> m_udp;   // socket of every UDP request
    std::unique_ptr<QTcpSocket> m_tcp;   // open connection for TCP requests
    Target m_tcpTarget;
};
