// The raw swipe record page on 200,000 records, shown offscreen: a query that
// matches them all and shows the newest 20,000 (read, model filled, view
// painted once) against a plain select of the same rows, round by round; then
// the export of those rows to .xls. Last line: "ratio <median of page / plain
// select>".
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>

#include "BenchSql.h"
#include "BenchTiming.h"

#include "app/ApplicationCore.h"
#include "app/Features.h"
#include "bll/KVBLL.h"
#include "common/AppPath.h"
#include "common/ListExcel.h"
#include "common/LocalTimeZone.h"
#include "common/Secrets.h"
#include "controller/ControllerProtocol.h"
#include "db/NewDatabase.h"
#include "main/MainForm.h"
#include "records/SwipeRecordModel.h"
#include "records/SwipeRecordPage.h"
#include "settings/RunValues.h"

namespace {

// Each swipe is stamped 30 seconds after the last from 07:00 on 2024-01-01. The last of the
// 200,000 rows is 5,999,970 seconds later, about 69 days on.
constexpr int kSwipes = 200000;

// Inserts 50 groups, 2000 cardholders, 100 readers and kSwipes swipe records in one transaction.
// It returns false at the first statement that fails and commits only when all of them succeed.
bool fill(QSqlDatabase db)
{
    if (!db.transaction())
        return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("insert into t_b_Group (f_GroupName, f_GroupNO) values (?, ?)"));
    for (int i = 0; i < 50; ++i) {
        q.addBindValue(QStringLiteral("部门%1").arg(i));
        q.addBindValue(i + 1);
        if (!q.exec())
            return false;
    }
    q.prepare(QStringLiteral("insert into t_b_Consumer (f_ConsumerNO, f_ConsumerName, f_CardNO, f_GroupID, f_AttendEnabled, "
                             "f_ShiftEnabled, f_DoorEnabled, f_BeginYMD, f_EndYMD, f_PIN) values (?, ?, ?, ?, 1, 0, 1, ?, ?, 902716)"));
    for (int i = 0; i < 2000; ++i) {
        // Consumer numbers are zero-padded to six digits, so i = 0 gives "000001".
        q.addBindValue(QStringLiteral("%1").arg(i + 1, 6, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("用户%1").arg(i));
        // Card numbers run from 4000000000 to 4000001999. These are above the 32-bit signed limit,
        // so they are bound as qlonglong.
        q.addBindValue(qlonglong(4000000000LL + i));
        q.addBindValue(i % 50 + 1);
        q.addBindValue(QStringLiteral("2024-01-01 00:00:00"));
        q.addBindValue(QStringLiteral("2029-12-31 00:00:00"));
        if (!q.exec())
            return false;
    }
    q.prepare(QStringLiteral("insert into t_b_Reader (f_ControllerID, f_ReaderNO, f_ReaderName) values (?, ?, ?)"));
    for (int i = 0; i < 100; ++i) {
        // Reader i gets controller i/4+1 and reader number i%4+1, which makes 25 controllers with
        // four readers each. For example, i = 5 gives controller 2, reader 2.
        q.addBindValue(i / 4 + 1);
        q.addBindValue(i % 4 + 1);
        q.addBindValue(QStringLiteral("读卡器%1").arg(i + 1));
        if (!q.exec())
            return false;
    }
    q.prepare(QStringLiteral("insert into t_d_SwipeRecord (f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, f_Status, "
                             "f_RecOption, f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, f_RecordAll, f_Modified) "
                             "values (?, ?, ?, ?, 1, 0, 0, ?, ?, ?, ?, ?, ?)"));
    const QDateTime start(QDate(2024, 1, 1), QTime(7, 0, 0));
    for (int i = 0; i < kSwipes; ++i) {
        // The raw record is built only to produce the encoded f_RecordAll value. Its card number
        // equals the card bound to f_CardNO for the same row.
        kvproto::RawRecord raw;
        raw.index = static_cast<quint32>(i + 1);
        raw.reason = static_cast<quint8>(i % 46);
        raw.door = 1;
        raw.reader = static_cast<quint8>(i % 4 + 1);
        raw.flags = 1;
        raw.number = static_cast<quint64>(4000000000LL + i % 2000);
        raw.time = start.addSecs(i * 30);
        const QString time = raw.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        q.addBindValue(time);
        q.addBindValue(qlonglong(raw.number));
        // The consumer ID i%2000+1 pairs with card 4000000000 + i%2000. That card belongs to the
        // (i%2000+1)-th cardholder inserted above.
        q.addBindValue(i % 2000 + 1);
        q.addBindValue(1);
        // The 25 controller serials match the 25 controllers implied by the reader rows.
        q.addBindValue(223000000 + i % 25);
        // Reader ID i%100+1 and reader number i%4+1 agree with the reader table, because reader
        // (i%100) was given number (i%100)%4+1, which equals i%4+1.
        q.addBindValue(i % 100 + 1);
        q.addBindValue(i % 4 + 1);
        // The flash location equals raw.index, which is i+1.
        q.addBindValue(i + 1);
        q.addBindValue(kvproto::EncodeRawRecord(raw));
        q.addBindValue(time);
        if (!q.exec())
            return false;
    }
    return db.commit();
}

// The same rows and columns as the page reads, every value fetched.
const QString kPlainSelect = QStringLiteral("select f_RecID, f_ReadDate, f_CardNO, f_ConsumerID, f_Character, f_InOut, "
    "f_Status, f_RecOption, f_ControllerSN, f_ReaderID, f_ReaderNO, f_RecordFlashLoc, "
    "f_RecordAll, f_Modified from t_d_SwipeRecord order by f_RecID desc limit 20000");

} // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    // Set before QApplication is constructed, because Qt reads QT_QPA_PLATFORM while constructing
    // the application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Points the application path at the temporary directory, so the database and exported file
    // are removed with it.
    SetAppPathOverride(dir.path());
    QString error;
    // The database file must exist before InitApplicationCore constructs BLL.
    if (!CreateEmbeddedDatabase(dir.filePath(QStringLiteral("Vendril5400.mdb")), HashSecret(QStringLiteral("admin")), &error)) {
        std::fprintf(stderr, "cannot create the database: %s\n", qPrintable(error));
        return 1;
    }
    ApplicationCore core;
    // Short-circuit order matters here: fill runs only after the core started and BLL exists.
    if (!core.InitApplicationCore() || !BLL || !fill(BLL->SQL.Database())) {
        std::fprintf(stderr, "cannot fill the database\n");
        return 1;
    }
    // Set after InitApplicationCore, because that call reloads RunValues through LoadRunValues and
    // would overwrite an earlier value.
    RunValues.FunctionSwitches[10 - 1] = true; // the page opens empty; the query is timed below

    double ratio = 0;
    double exportMs = 0;
    {
        // The block makes sure the form and its page are destroyed before DoneApplicationCore
        // deletes BLL.
        TMainForm main([] { return nullptr; });
        InstallFeatures(&main);
        main.resize(1366, 768);
        main.show();
        main.action(QStringLiteral("actCardRecords"))->trigger();
        auto* page = main.findChild<TSwipeRecordPage*>();
        // Lets pending show and layout events run, so the first timed round does not pay for them.
        QApplication::processEvents();

        t_d_SwipeRecordRecordList list;
        // Times only the database read into a list. Row building is timed separately on the
        // already-read list.
        const double read = bestMs([&] {
            BLL->SQL.GetSwipeRecordList(SwipeRecordWhere(page->Conditions(QString()), true),
                                        SqlText("order by f_RecID desc"), list, TSwipeRecordPage::kMaxRows);
        });
        const double build = bestMs([&] { BuildSwipeRecordRows(list, *BLL); });
        // Runs 7 paired rounds. Each round times the page query plus a forced repaint against the
        // plain select of the same 20,000 rows. The ratio of their medians becomes the last
        // printed line.
        const PairedTiming shown = pairedRounds(
            [&] {
                return timeMs([&] {
                    page->QuerySwipeRecords(QString());
                    // repaint() paints synchronously, unlike update(), so painting falls inside
                    // the timed span.
                    page->grid()->viewport()->repaint();
                });
            },
            [&] { return timeMs([&] { ReadEveryValue(BLL->SQL.Database(), kPlainSelect); }); }, 7);
        ratio = shown.ratio;
        // Row 0 holds the highest RecID because the page query orders by f_RecID descending.
        std::printf("rows shown %d of %d (newest %d)\n", page->model()->rowCount(), kSwipes, page->model()->row(0).RecID);
        std::printf("read %.1f ms  rows built %.1f ms (best of 5)\n", read, build);
        std::printf("query shown and painted %.1f ms, plain select %.1f ms (medians of 7 rounds)\n", shown.workMs,
                    shown.baselineMs);
        // Every record matches the query, so anything other than exactly kMaxRows rows means the
        // page did not show the capped set.
        if (page->model()->rowCount() != TSwipeRecordPage::kMaxRows) {
            std::fprintf(stderr, "the page shows %d rows\n", page->model()->rowCount());
            return 1;
        }

        const QString file = dir.filePath(QStringLiteral("records.xls"));
        // Best of 3 exports. Each one rewrites the same file, and the printed size is from the
        // last run.
        exportMs = bestMs([&] { WriteListToXls(*page->model(), QString::fromUtf8(TSwipeRecordPage::kSheetName), file); }, 3);
        std::printf("export of %d rows to .xls %.1f ms (%lld bytes)\n", page->model()->rowCount(), exportMs,
                    static_cast<long long>(QFileInfo(file).size()));
    }
    // false means no settings are written back, so the switch changed above is not saved.
    core.DoneApplicationCore(false);
    SetAppPathOverride(QString());
    std::printf("ratio %.2f\n", ratio);
    return 0;
}
