/*
 * Declares the KVBindData implementation that takes a TKVBLL business layer at construction and
 * forwards single look-ups and list reads to it, with a database read for cardholders its cache
 * lacks.
 */
#pragma once
#include "KVBind6100.h"

class TKVBLL;

// What the wrapper reads, from the business layer's caches and its gateway.
class KVBindBLLData : public KVBindData {
public:
    explicit KVBindBLLData(TKVBLL& bll);

    bool GetConsumer(int consumerID, t_b_ConsumerRecord& out) override;
    bool GetController(int controllerID, t_b_ControllerRecord& out) override;
    bool GetDoor(int doorID, t_b_DoorRecord& out) override;
    int GetConsumerIDByCard(qint64 card) override;
    int GetReaderIDBySNAndNo(int serial, int readerNo) override;
    t_d_PrivilegeRecordList GetPrivileges(int consumerID, int controllerID) override;
    t_d_doorFirstCardUsersRecordList GetFirstCardRows(int consumerID, int controllerID) override;
    t_d_doorMoreCardsUsersRecordList GetMoreCardsRows(int consumerID, int controllerID) override;

private:
    TKVBLL& m_bll;
};
