// Door functions: interlock of a controller, multi-card and first-card users of a door.
#include "KVBLL.h"
#include "common/ProgramKind.h"

bool TKVBLL::SetControllerInterLock(int controllerID, int interLock)
{
    // Only this column: other settings of the row may be newer than any cached copy.
    const int n = SQL.ExecSQL(
        SqlText("update t_b_Controller set f_InterLock = ? where f_ControllerID = ?", interLock, controllerID));
    // Zero rows changed means no controller has that ID. When the database reported no error, the
    // message says the controller does not exist.
    if (n != 1) {
        if (SQL.LastError.isEmpty())
            SQL.LastError = EditionText("控制器不存在", "The controller does not exist");
        return false;
    }
    // The cached row follows only after the store succeeded; a controller missing from the cache
    // is still stored.
    const int i = FindControllerIndex(controllerID);
    if (i >= 0)
        ControllerList.Items[i].InterLock = interLock;
    return true;
}

bool TKVBLL::SaveDoorMoreCards(const t_b_DoorRecord& door, const QList<QPair<int, int>>& groupUsers)
{
    // The door row is saved, the stored users deleted, then the new ones inserted. Any failure
    // rolls back all three, so the door never keeps a half-replaced list.
    return inTransaction([&] {
        t_b_DoorRecord d = door;
        d.RowState = 3;
        if (SQL.SaveDoor(d) != 1)
            return false;
        // The deleted row count is not checked, since a door with no users deletes nothing; only
        // LastError fails the step.
        SQL.ExecSQL(SqlText("delete from t_d_doorMoreCardsUsers where f_DoorID = ?", door.DoorID));
        if (!SQL.LastError.isEmpty())
            return false;
        for (const auto& [group, consumerID] : groupUsers) {
            // Entries with a consumer ID of 0 or below are skipped and add no row.
            if (consumerID <= 0)
                continue;
            t_d_doorMoreCardsUsersRecord r;
            SQL.ClearDoorMoreCardsUsers(r);
            r.RowState = 1;
            r.DoorID = door.DoorID;
            r.MoreCards_GrpID = group;
            r.ConsumerID = consumerID;
            if (SQL.SaveDoorMoreCardsUsers(r) != 1)
                return false;
        }
        return true;
    });
}

bool TKVBLL::SaveDoorFirstCards(const t_b_DoorRecord& door, const QList<int>& consumerIDs)
{
    // The same steps as SaveDoorMoreCards, with users that have no group.
    return inTransaction([&] {
        t_b_DoorRecord d = door;
        d.RowState = 3;
        if (SQL.SaveDoor(d) != 1)
            return false;
        SQL.ExecSQL(SqlText("delete from t_d_doorFirstCardUsers where f_DoorID = ?", door.DoorID));
        if (!SQL.LastError.isEmpty())
            return false;
        for (int consumerID : consumerIDs) {
            if (consumerID <= 0)
                continue;
            t_d_doorFirstCardUsersRecord r;
            SQL.ClearDoorFirstCardUsers(r);
            r.RowState = 1;
            r.DoorID = door.DoorID;
            r.ConsumerID = consumerID;
            if (SQL.SaveDoorFirstCardUsers(r) != 1)
                return false;
        }
        return true;
    });
}
