/*
 * Serves the controller bind layer with cardholder, controller, door, reader and privilege lookups
 * taken from the global BLL. Every call checks BLL first. While it is null, boolean lookups return
 * false, ID lookups return 0 and list lookups return an empty list. The three list queries read
 * one cardholder's rows limited to a single controller.
 */
#include "BllBindData.h"

#include "bll/KVBLL.h"

bool BllBindData::GetConsumer(int consumerID, t_b_ConsumerRecord& out)
{
    return BLL && BLL->GetConsumer(consumerID, out);
}

bool BllBindData::GetController(int controllerID, t_b_ControllerRecord& out)
{
    return BLL && BLL->GetController(controllerID, out);
}

bool BllBindData::GetDoor(int doorID, t_b_DoorRecord& out)
{
    return BLL && BLL->GetDoor(doorID, out);
}

int BllBindData::GetConsumerIDByCard(qint64 card)
{
    // Returns 0 while BLL is null.
    return BLL ? BLL->GetConsumerIDByCard(card) : 0;
}

int BllBindData::GetReaderIDBySNAndNo(int serial, int readerNo)
{
    return BLL ? BLL->GetReaderIDBySNAndNo(serial, readerNo) : 0;
}

t_d_PrivilegeRecordList BllBindData::GetPrivileges(int consumerID, int controllerID)
{
    t_d_PrivilegeRecordList list;
    // Privilege rows of one cardholder on one controller, ordered by door number.
    if (BLL)
        BLL->SQL.GetPrivilegeList(SqlText("where f_ConsumerID = ? and f_ControllerID = ?", consumerID, controllerID),
                                  SqlText("order by f_DoorNO"), list);
    return list;
}

t_d_doorFirstCardUsersRecordList BllBindData::GetFirstCardRows(int consumerID, int controllerID)
{
    t_d_doorFirstCardUsersRecordList list;
    // These rows hold door IDs only, so the controller is matched through that controller's door
    // IDs. An empty order text leaves the order to the query's default.
    if (BLL)
        BLL->SQL.GetDoorFirstCardUsersList(
            SqlText("where f_ConsumerID = ? and f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)",
                    consumerID, controllerID),
            {}, list);
    return list;
}

t_d_doorMoreCardsUsersRecordList BllBindData::GetMoreCardsRows(int consumerID, int controllerID)
{
    t_d_doorMoreCardsUsersRecordList list;
    // Filtered the same way as the first-card rows, through the controller's door IDs.
    if (BLL)
        BLL->SQL.GetDoorMoreCardsUsersList(
            SqlText("where f_ConsumerID = ? and f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)",
                    consumerID, controllerID),
            {}, list);
    return list;
}
