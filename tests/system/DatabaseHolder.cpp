// A program side for the lock tests: opens the database of a program folder
// as the management program does (section DB of KVR6100.ini), takes one step
// beside its connection and answers on standard output:
//   kvdbholder <folder> backup|second   -> "ready"; then "write" on standard
//                                          input adds a department -> "written"
//   kvdbholder <folder> restore <file>  -> "copying" once the restore's copy
//                                          has begun; it then waits there.
//   kvdbholder <folder> backup-stop     -> the same for a backup to a dated
//                                          name in BACKUP.
// It stays until it is killed.
#include "common/AppPath.h"
#include "db/FileBackup.h"
#include "db/KVSQL.h"
#include "settings/RunValues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QThread>
#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

[[noreturn]] void stay()
{
    std::string line;
    while (std::getline(std::cin, line)) {
    }
    for (;;)
        QThread::sleep(60);
}

bool addGroup(TKVSQL& sql, const QString& name)
{
    t_b_GroupRecord g;
    sql.ClearGroup(g);
    g.GroupName = name;
    g.RowState = 1;
    return sql.SaveGroup(g) == 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    SetAppPathOverride(args[1]);
    TSqalorInfo info;
    LoadDBSettings(info);
    TKVSQL sql(info);
    QString error;
    if (!sql.TestConnection(&error) || !addGroup(sql, QStringLiteral("before"))) {
        std::fprintf(stderr, "open: %s\n", qPrintable(error + sql.LastError));
        return 1;
    }
    const QString live = info.resolvedDBFile();
    const QString step = args[2];
    if (step == QLatin1String("backup")) {
        QDir().mkpath(GetAppPath() + QStringLiteral("BACKUP"));
        if (!BackupEmbeddedDatabase(live, GetAppPath() + QStringLiteral("BACKUP/copy.mdb"), {}, &error)) {
            std::fprintf(stderr, "backup: %s\n", qPrintable(error));
            return 1;
        }
    } else if (step == QLatin1String("second")) {
        TKVSQL second(info);
        t_b_GroupRecordList list;
        second.GetGroupList({}, {}, list);
        if (list.Count == 0) {
            std::fprintf(stderr, "second: %s\n", qPrintable(second.LastReadError));
            return 1;
        }
    } else if (step == QLatin1String("backup-stop")) {
        QDir().mkpath(GetAppPath() + QStringLiteral("BACKUP"));
        int calls = 0;
        BackupEmbeddedDatabase(live, GetAppPath() + QStringLiteral("BACKUP/") + DatedBackupName(live, QDateTime::currentDateTime()),
                               [&](int) {
                                   if (++calls == 2) {
                                       say("copying");
                                       stay();
                                   }
                                   return true;
                               },
                               &error);
        std::fprintf(stderr, "backup ended: %s\n", qPrintable(error));
        return 1;
    } else if (step == QLatin1String("restore") && args.size() > 3) {
        int calls = 0;
        RestoreEmbeddedDatabase(args[3], live,
                                [&](int) {
                                    if (++calls == 2) {
                                        say("copying");
                                        stay();
                                    }
                                    return true;
                                },
                                [&] { sql.CloseConnection(); }, &error);
        std::fprintf(stderr, "restore ended: %s\n", qPrintable(error));
        return 1;
    } else {
        return 2;
    }
    say("ready");
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "write") {
            if (!addGroup(sql, QStringLiteral("after the step"))) {
                std::fprintf(stderr, "write: %s\n", qPrintable(sql.LastError));
                return 1;
            }
            say("written");
        }
    }
    stay();
}
