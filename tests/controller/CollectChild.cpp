// Collects every waiting record of one controller into an SQLite file.
//   kv_collect_child <database> <serial> <host> <port>
#include <QCoreApplication>
#include <cstdio>

#include "SwipeTable.h"
#include "controller/KVBindComponent.h"
#include "controller/SwipeCollector.h"

// Exit codes: 2 for wrong usage, 3 when the status cannot be read, 1 on any exception and 0 after
// collecting.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 5) {
        std::fprintf(stderr, "usage: kv_collect_child <database> <serial> <host> <port>\n");
        return 2;
    }
    try {
        auto sql = OpenTestDatabase(a[1]);
        KVBindSettings s;
        s.TimeoutMs = 200;
        s.Attempts = 3;
        s.TcpTimeoutMs = 5000;
        // No business-layer data is passed; collection only needs the controller fields set below.
        TKVBind6100 bind(std::make_unique<KVBindComponent>(s), nullptr);
        t_b_ControllerRecord c;
        // QString::toInt yields 0 for an argument that is not a number.
        c.ControllerSN = a[2].toInt();
        c.IP = a[3];
        c.PORT = a[4].toInt();
        TControllerStatus st;
        if (!bind.ConnectAndReadStatus(c, st))
            return 3;
        // Says "stored" after each batch is stored (before it is confirmed).
        struct Telling : KVSQLSwipeSink {
            using KVSQLSwipeSink::KVSQLSwipeSink;
            // Prints "stored" and flushes stdout after each batch, so a process reading the pipe
            // sees every batch as soon as it is in the database and before it is confirmed to the
            // controller.
            int StoreBatch(const t_d_SwipeRecordRecordList& rows, std::vector<bool>* fresh) override
            {
                const int n = KVSQLSwipeSink::StoreBatch(rows, fresh);
                std::printf("stored\n");
                std::fflush(stdout);
                return n;
            }
        } sink(*sql);
        const TCollectResult r = CollectSwipeRecords(bind, sink, 100);
        std::printf("stored %d in %d batches\n", r.Stored, r.Batches);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kv_collect_child: %s\n", e.what());
        return 1;
    }
}
