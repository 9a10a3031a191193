// Controller defaults, reader in/out and zone subtrees of the business layer.
#include "KVBLL.h"

#include "settings/PubData.h"

void TKVBLL::MakeDefaultDoors(int controllerNO, int doorCount, t_b_DoorRecordList& doors,
                              t_b_ReaderRecordList& readers) const
{
    doors.clear();
    readers.clear();
    // Only door counts 1, 2 and 4 give rows. Any other count leaves both lists empty.
    if (doorCount != 1 && doorCount != 2 && doorCount != 4)
        return;
    for (int i = 1; i <= doorCount; ++i) {
        t_b_DoorRecord d;
        SQL.ClearDoor(d);
        d.DoorNO = i;
        // The controller number is padded to three digits: controller 7, door 2 gives "m007-2号".
        d.DoorName = QStringLiteral("m%1-%2号").arg(controllerNO, 3, 10, QLatin1Char('0')).arg(i);
        d.DoorControl = 3;
        d.DoorDelay = 3;
        d.DoorEnabled = 1;
        d.MoreCards_Total = 0;
        d.MoreCards_Grp1 = d.MoreCards_Grp2 = d.MoreCards_Grp3 = d.MoreCards_Grp4 = 0;
        d.MoreCards_Grp5 = d.MoreCards_Grp6 = d.MoreCards_Grp7 = d.MoreCards_Grp8 = 0;
        d.MoreCards_Option = 0;
        d.FirstCard_Enabled = 0;
        d.FirstCard_Weekday = 127;
        d.FirstCard_BeginHMS = QStringLiteral("00:00:00");
        d.FirstCard_BeginControl = 0;
        d.FirstCard_EndHMS = QStringLiteral("00:00:00");
        d.FirstCard_EndControl = 0;
        doors.Items.push_back(d);
    }
    doors.Count = static_cast<int>(doors.Items.size());

    // One door gets two readers (in and out); two or four doors get four readers.
    const int readerCount = doorCount == 1 ? 2 : 4;
    for (int j = 1; j <= readerCount; ++j) {
        t_b_ReaderRecord r;
        SQL.ClearReader(r);
        r.ReaderNO = j;
        // With two doors, readers 1 and 2 are door 1 in and out, and 3 and 4 are door 2. For
        // example, j = 3 gives door (3 + 1) / 2 = 2, in because 3 is odd.
        int door = j;           // four doors: reader n of door n, all in
        bool in = true;
        if (doorCount == 1) {
            door = 1;
            in = j == 1;
        } else if (doorCount == 2) {
            door = (j + 1) / 2;
            in = j % 2 == 1;
        }
        // The reader name ends in the in or out suffix, whose last two characters
        // UpdateReaderInOut copies into f_InOut.
        r.ReaderName = doors.Items[door - 1].DoorName + (in ? QStringLiteral("-进门") : QStringLiteral("-出门"));
        r.PasswordEnabled = 0;
        r.Attend = 1;
        r.Patrol = 0;
        r.DutyOnOff = 3;
        r.InputCardno_Enabled = 0;
        readers.Items.push_back(r);
    }
    readers.Count = static_cast<int>(readers.Items.size());
}

QString TKVBLL::DoorNamesText(const t_b_DoorRecordList& doors)
{
    QString text;
    for (const auto& d : doors.Items)
        text += d.DoorName + QStringLiteral(";  ");
    return text;
}

bool TKVBLL::UpdateReaderInOut()
{
    // SQLite has no right(), so substr with a negative start takes the same last two characters.
    if (SQL.IsSqlite())
        SQL.ExecSQL(SqlText("update t_b_Reader set f_InOut = substr(f_ReaderName, -2)"));
    else
        SQL.ExecSQL(SqlText("update t_b_Reader set f_InOut = right(f_ReaderName, 2)"));
    // Success is judged by LastError alone, not by the rows changed, so an empty reader table
    // still gives true.
    return SQL.LastError.isEmpty();
}

QList<int> TKVBLL::ZoneFilterIDs(const QList<QPair<QString, int>>& zones, const QString& chosen)
{
    // The appended backslash makes only whole segments match: choosing "A\B" takes "A\B" and
    // "A\B\C" but not "A\BC".
    const QString prefix = chosen + QLatin1Char('\\');
    QList<int> ids;
    for (const auto& [name, id] : zones)
        if ((name + QLatin1Char('\\')).startsWith(prefix))
            ids.append(id);
    return ids;
}
