// Uploads the privileges of cardholders on the four doors of one emulated
// controller through TKVBLL::UploadPrivileges and prints the time, split into
// reading, building the text and the transfer. Last line: "ratio <seconds / 1>".
//   bench_upload [cardholders]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

#include "bll/KVBLL.h"
#include "common/Secrets.h"
#include "controller/KVBind6100.h"
#include "controller/KVBindComponent.h"
#include "db/NewDatabase.h"
#include "kvsim/KvSim.h"

namespace {

void Exec(QSqlQuery& q, const QString& text)
{
    if (!q.exec(text))
        throw std::runtime_error(q.lastError().text().toStdString());
}

// Cardholders with consecutive cards, each allowed on the controller's four doors.
void Fill(TKVBLL& bll, int controllerID, int cardholders)
{
    QSqlDatabase db = bll.SQL.Database();
    QSqlQuery q(db);
    db.transaction();
    q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_DoorEnabled, "
                             "f_BeginYMD, f_EndYMD, f_PIN) values (?, ?, ?, 1, '2026-01-01 00:00:00', '2029-12-31 00:00:00', ?)"));
    for (int i = 1; i <= cardholders; ++i) {
        q.addBindValue(QString::number(i));
        q.addBindValue(QStringLiteral("user %1").arg(i));
        q.addBindValue(qint64(1000000) + i * 7);
        q.addBindValue(100000 + i);
        if (!q.exec())
            throw std::runtime_error(q.lastError().text().toStdString());
    }
    Exec(q, QStringLiteral("insert into t_d_Privilege (f_DoorID, f_ControlSegID, f_ConsumerID, f_ControllerID, f_DoorNO) "
                           "select d.f_DoorID, 1 + (c.f_ConsumerID + d.f_DoorNO) % 3, c.f_ConsumerID, %1, d.f_DoorNO "
                           "from t_b_Consumer c cross join t_b_Door d where d.f_ControllerID = %1")
                .arg(controllerID));
    // Some first-card and multi-card users.
    Exec(q, QStringLiteral("insert into t_d_doorFirstCardUsers (f_DoorID, f_ConsumerID) select d.f_DoorID, c.f_ConsumerID "
                           "from t_b_Consumer c cross join t_b_Door d where d.f_ControllerID = %1 and d.f_DoorNO = 1 "
                           "and c.f_ConsumerID % 10 = 0")
                .arg(controllerID));
    Exec(q, QStringLiteral("insert into t_d_doorMoreCardsUsers (f_DoorID, f_MoreCards_GrpID, f_ConsumerID) "
                           "select d.f_DoorID, 1 + c.f_ConsumerID % 4, c.f_ConsumerID from t_b_Consumer c cross join t_b_Door d "
                           "where d.f_ControllerID = %1 and d.f_DoorNO = 3 and c.f_ConsumerID % 10 = 5")
                .arg(controllerID));
    if (!db.commit())
        throw std::runtime_error(db.lastError().text().toStdString());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int cardholders = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20000;
    constexpr int kRounds = 3; // the best is reported: others share the machine
    try {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("upload.mdb"));
        QString error;
        if (!CreateEmbeddedDatabase(file, HashSecret(QStringLiteral("admin")), &error))
            throw std::runtime_error(error.toStdString());
        TSqalorInfo info;
        info.DBType = 1;
        info.DBFile = file;
        TKVBLL bll(info);

        KvSim sim;
        constexpr quint32 sn = 423000001;
        const quint16 port = sim.addController(sn, QStringLiteral("127.0.0.2"), 0);
        t_b_ControllerRecord c;
        bll.SQL.ClearController(c);
        c.ControllerNO = 1;
        c.ControllerSN = static_cast<int>(sn);
        c.IP = QStringLiteral("127.0.0.2");
        c.PORT = port;
        t_b_DoorRecordList doors;
        for (int n = 1; n <= 4; ++n) {
            t_b_DoorRecord d;
            bll.SQL.ClearDoor(d);
            d.DoorNO = n;
            doors.add(d);
        }
        c.ControllerID = bll.AddController(c, doors, {});
        if (c.ControllerID <= 0)
            throw std::runtime_error("controller not stored");
        Fill(bll, c.ControllerID, cardholders);

        KVBindSettings s;
        s.TimeoutMs = 500;
        s.SearchTargets = QStringList{QStringLiteral("127.0.0.2:%1").arg(port)};
        TKVBind6100 bind(std::make_unique<KVBindComponent>(s), nullptr);
        KVBind6100 = &bind;

        double best = 1e300;
        TKVBLL::TUploadTimes bestParts;
        int sent = 0;
        for (int round = 1; round <= kRounds; ++round) {
            QElapsedTimer t;
            t.start();
            sent = bll.UploadPrivileges(c);
            const double seconds = t.nsecsElapsed() / 1e9;
            if (sent != cardholders || sim.cardCount(sn) != cardholders)
                throw std::runtime_error(QStringLiteral("sent %1, controller holds %2 of %3 cards: %4")
                                             .arg(sent)
                                             .arg(sim.cardCount(sn))
                                             .arg(cardholders)
                                             .arg(bll.UploadError)
                                             .toStdString());
            const auto& p = bll.LastUploadTimes;
            std::printf("round %d: %.3f s (reading %.3f s, building %.3f s, transfer %.3f s)\n", round, seconds, p.Read,
                        p.Build, p.Send);
            if (seconds < best) {
                best = seconds;
                bestParts = p;
            }
        }
        KVBind6100 = nullptr;
        std::printf("cardholders %d\n", cardholders);
        std::printf("privilege rows %d\n", cardholders * 4);
        std::printf("reading seconds %.3f\n", bestParts.Read);
        std::printf("building seconds %.3f\n", bestParts.Build);
        std::printf("transfer seconds %.3f\n", bestParts.Send);
        std::printf("upload seconds %.3f\n", best);
        std::printf("ratio %.2f\n", best / 1.0);
        return 0;
    } catch (const std::exception& e) {
        KVBind6100 = nullptr;
        std::fprintf(stderr, "bench_upload: %s\n", e.what());
        return 1;
    }
}
