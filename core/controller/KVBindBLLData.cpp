#include "KVBindBLLData.h"

#include "bll/KVBLL.h"

KVBindBLLData::KVBindBLLData(TKVBLL& bll)
    : m_bll(bll)
{
}

bool KVBindBLLData::GetConsumer(int consumerID, t_b_ConsumerRecord& out)
{
    return m_bll.GetConsumer(consumerID, out);
}

bool KVBindBLLData::GetController(int controllerID, t_b_ControllerRecord& out)
{
    return m_bll.GetController(controllerID, out);
}

bool KVBindBLLData::GetDoor(int doorID, t_b_DoorRecord& out)
{
    return m_bll.GetDoor(doorID, out);
}

int KVBindBLLData::GetConsumerIDByCard(qint64 card)
{
    return m_bll.GetConsumerIDByCard(card);
}

int KVBindBLLData::GetReaderIDBySNAndNo(int serial, int readerNo)
{
    return m_bll.GetReaderIDBySNAndNo(serial, readerNo);
}

t_d_PrivilegeRecordList KVBindBLLData::GetPrivileges(int consumerID, int controllerID)
{
    t_d_PrivilegeRecordList list;
    m_bll.SQL.GetPrivilegeList(SqlText("where f_ControllerID = ? and f_ConsumerID = ?", controllerID, consumerID),
                               SqlText("order by f_DoorNO"), list, 1000);
    return list;
}

t_d_doorFirstCardUsersRecordList KVBindBLLData::GetFirstCardRows(int consumerID, int controllerID)
{
    t_d_doorFirstCardUsersRecordList list;
    m_bll.SQL.GetDoorFirstCardUsersList(
        SqlText("where f_ConsumerID = ? and f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)",
                consumerID, controllerID),
        SqlText(), list, 1000);
    return list;
}

t_d_doorMoreCardsUsersRecordList KVBindBLLData::GetMoreCardsRows(int consumerID, int controllerID)
{
    t_d_doorMoreCardsUsersRecordList list;
    m_bll.SQL.GetDoorMoreCardsUsersList(
        SqlText("where f_ConsumerID = ? and f_DoorID in (select f_DoorID from t_b_Door where f_ControllerID = ?)",
                consumerID, controllerID),
        SqlText(), list, 1000);
    return list;
}
