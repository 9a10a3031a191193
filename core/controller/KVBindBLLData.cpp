#include "KVBindBLLData.h"

#include "bll/KVBLL.h"

KVBindBLLData::KVBindBLLData(TKVBLL& bll)
    : m_bll(&bll)
{
}

TKVBLL& KVBindBLLData::bll() const
{
    TKVBLL* b = m_bll ? m_bll : BLL;
    if (!b)
        throw KVBindError(QStringLiteral("The business layer is not there"));
    return *b;
}

bool KVBindBLLData::GetConsumer(int consumerID, t_b_ConsumerRecord& out)
{
    return bll().GetConsumer(consumerID, out);
}

bool KVBindBLLData::GetController(int controllerID, t_b_ControllerRecord& out)
{
    return bll().GetController(controllerID, out);
}

bool KVBindBLLData::GetDoor(int doorID, t_b_DoorRecord& out)
{
    return bll().GetDoor(doorID, out);
}

int KVBindBLLData::GetConsumerIDByCard(qint64 card)
{
    return bll().GetConsumerIDByCard(card);
}

int KVBindBLLData::GetReaderIDBySNAndNo(int serial, int readerNo)
{
    return bll().GetReaderIDBySNAndNo(serial, readerNo);
}

t_d_PrivilegeRecordList KVBindBLLData::GetPrivileges(int consumerID, int controllerID)
{
    t_d_PrivilegeRecordList list;
    bll().SQL.GetPrivilegeList(SqlText("where f_ControllerID = ? and f_ConsumerID = ?", controllerID, consumerID),
                               SqlText("order by f_DoorNO, f_PrivilegeRecID"), list, 1000);
    return list;
}

t_d_doorFirstCardUsersRecordList KVBindBLLData::GetFirstCardRows(int consumerID, int controllerID)
{
    t_d_doorFirstCardUsersRecordList list;
    bll().SQL.GetDoorFirstCardUsersList(
        SqlText("where f_ConsumerID = ? and f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)",
                consumerID, controllerID),
        SqlText(), list, 1000);
    return list;
}

t_d_doorMoreCardsUsersRecordList KVBindBLLData::GetMoreCardsRows(int consumerID, int controllerID)
{
    t_d_doorMoreCardsUsersRecordList list;
    bll().SQL.GetDoorMoreCardsUsersList(
        SqlText("where f_ConsumerID = ? and f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)",
                consumerID, controllerID),
        SqlText(), list, 1000);
    return list;
}
