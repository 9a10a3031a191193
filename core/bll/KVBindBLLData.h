#pragma once
#include "controller/KVBind6100.h"

class TKVBLL;

// What the wrapper reads, from the business layer's caches and its gateway.
class KVBindBLLData : public KVBindData {
public:
    // Follows the process-wide BLL at each call, so it outlives the business
    // layer being freed and made again (backup and restore).
    KVBindBLLData() = default;
    explicit KVBindBLLData(TKVBLL& bll);

    bool GetConsumer(int consumerID, t_b_ConsumerRecord& out) override;
    bool GetController(int controllerID, t_b_ControllerRecord& out) override;
    bool GetDoor(int doorID, t_b_DoorRecord& out) override;
    int GetConsumerIDByCard(qint64 card) override;
    int GetReaderIDBySNAndNo(int serial, int readerNo) override;
    QHash<qint64, int> GetConsumerIDsByCards(const QList<qint64>& cards) override;
    QHash<int, int> GetReaderIDsBySN(int serial, const QList<int>& readerNos) override;
    t_d_PrivilegeRecordList GetPrivileges(int consumerID, int controllerID) override;
    t_d_doorFirstCardUsersRecordList GetFirstCardRows(int consumerID, int controllerID) override;
    t_d_doorMoreCardsUsersRecordList GetMoreCardsRows(int consumerID, int controllerID) override;

private:
    TKVBLL& bll() const;
    TKVBLL* m_bll = nullptr;
};
