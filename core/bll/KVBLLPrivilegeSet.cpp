// The privileges of one cardholder replaced as a whole.
#include "KVBLL.h"

t_d_PrivilegeRecord TKVBLL::newPrivilegeRow(int consumerID, const t_b_DoorRecord& door, int segID) const
{
    // The record is cleared first so fields not set below keep ClearPrivilege's values. RowState 1
    // is also used when copied rows are saved as new ones.
    t_d_PrivilegeRecord p;
    SQL.ClearPrivilege(p);
    p.RowState = 1;
    p.DoorID = door.DoorID;
    p.ControlSegID = segID;
    p.ConsumerID = consumerID;
    p.ControllerID = door.ControllerID;
    p.DoorNO = door.DoorNO;
    return p;
}

bool TKVBLL::ReplaceConsumerPrivileges(int consumerID, const QList<QPair<int, int>>& doorSegments)
{
    // Every door is resolved before anything is deleted, so a single unknown door leaves the old
    // privileges untouched. An empty list removes all of the consumer's privileges.
    if (consumerID <= 0)
        return false;
    try {
        QList<t_d_PrivilegeRecord> rows;
        for (const auto& [doorID, segID] : doorSegments) {
            t_b_DoorRecord door;
            if (!resolveDoor(doorID, door))
                return false;
            rows << newPrivilegeRow(consumerID, door, segID);
        }
        return inTransaction([&] {
            SQL.ExecSQL(SqlText("delete from t_d_Privilege where f_ConsumerID = ?", consumerID));
            if (!SQL.LastError.isEmpty())
                return false;
            for (const t_d_PrivilegeRecord& p : rows)
                if (SQL.SavePrivilege(p) != 1)
                    return false;
            return true;
        });
    } catch (const std::exception&) {
        return false;
    }
}
