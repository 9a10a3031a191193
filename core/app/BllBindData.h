/*
 * Declares a final KVBindData implementation that overrides its lookups of consumers, controllers,
 * doors, cards, readers, privileges and first-card and more-cards rows; each record lookup fills
 * an out-record and returns a bool.
 */
#pragma once
#include "controller/KVBind6100.h"

// What the controller wrapper reads, taken from the business layer BLL.
class BllBindData final : public KVBindData {
public:
    bool GetConsumer(int consumerID, t_b_ConsumerRecord& out) override;
    bool GetController(int controllerID, t_b_ControllerRecord& out) override;
    bool GetDoor(int doorID, t_b_DoorRecord& out) override;
    int GetConsumerIDByCard(qint64 card) override;
    int GetReaderIDBySNAndNo(int serial, int readerNo) override;
    t_d_PrivilegeRecordList GetPrivileges(int consumerID, int controllerID) override;
    t_d_doorFirstCardUsersRecordList GetFirstCardRows(int consumerID, int controllerID) override;
    t_d_doorMoreCardsUsersRecordList GetMoreCardsRows(int consumerID, int controllerID) override;
};
