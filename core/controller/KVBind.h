#pragma once
#include <QString>
#include <array>
#include <functional>
#include <memory>

#include "common/Errors.h"

// Why a controller call failed: nothing reached the controller or nothing
// came back (NoAnswer), the controller refused or answered what cannot be
// used (Refused), or nothing could be sent from here (Local).
enum class KVBindFault { NoAnswer, Refused, Local };

// A controller call that could not be made or that the controller refused;
// its text is in the program's language (ControllerTexts.h).
class KVBindError : public KvError {
public:
    KVBindError(KVBindFault fault, const QString& message)
        : KvError(message)
        , m_fault(fault)
    {
    }
    explicit KVBindError(const QString& message)
        : KVBindError(KVBindFault::Local, message)
    {
    }
    KVBindFault fault() const { return m_fault; }

private:
    KVBindFault m_fault;
};

// A call given up by the wait hook: the work it belongs to was stopped.
class KVBindStopped : public KVBindError {
public:
    using KVBindError::KVBindError;
};

// What a thread does while its controller calls wait: run at the start of
// each exchange and every few tens of milliseconds until the answer comes.
// It may raise KVBindError (KVBindStopped) to give the call up. There is one
// per process and it runs only on the thread that set it; an empty one
// removes it.
void SetKVBindWaitHook(std::function<void()> hook);
void RunKVBindWaitHook();

// The controller component's interface: numbers and texts in, one text out.
// The methods stand in the order of their slots; a failed call raises
// KVBindError. ConfirmRecords comes after the slotted methods: it tells the
// controller that records up to an index are stored and may count as
// collected.
class KVBind {
public:
    static constexpr const char* ClassName = "KVBindComponent";
    static constexpr const char* ClassId = "{0C911C90-0140-345F-87AD-8B07144F09E6}";
    static constexpr const char* InterfaceName = "KVBind";
    static constexpr const char* InterfaceId = "{869EF405-23F0-3F31-A4E1-4CB8656BC75F}";
    // The older interface of the English edition and the set-up tool: each
    // method four slots earlier.
    static constexpr const char* OldInterfaceId = "{DF1B107D-ECF4-3AB0-9278-96DC4B31398E}";
    static constexpr int OldInterfaceSlotShift = 4;

    enum Slot {
        SlotUploadCards = 14,
        SlotAddCard = 16,
        SlotDeleteCard = 17,
        SlotClearCards = 18,
        SlotGetStatusText = 24,
        SlotAdjustTime = 25,
        SlotRemoteOpen = 26,
        SlotSearchNetwork = 27,
        SlotSetCurrentController = 28,
        SlotGetRecordText = 30,
        SlotGetReasonCode = 31,
        SlotGetRecordBatch = 33,
        SlotWriteNetworkSettings = 35,
        SlotUploadConfiguration = 50,
    };

    using Four = std::array<int, 4>;

    virtual ~KVBind() = default;

    // Replaces the current controller's card list: items of 16 values, each
    // item ending with ",|". "0" on success, else the controller's reason.
    virtual QString UploadCards(const QString& cards) = 0;
    virtual QString AddCard(quint32 card, int pin, const QString& beginDate, const QString& endDate,
                            const Four& segments, const Four& firstCard, const Four& multiCardGroups) = 0;
    virtual QString DeleteCard(quint32 card) = 0;
    virtual QString ClearCards() = 0;
    // Comma fields of the controller's status; empty when it does not answer.
    virtual QString GetStatusText() = 0;
    virtual QString AdjustTime() = 0;
    virtual QString RemoteOpen(int door) = 0;
    // Controllers found, each "SN,IP,mask,gateway,port,MAC,PC IP|"; empty
    // when none answered. Raises when the search could not be sent.
    virtual QString SearchNetwork() = 0;
    virtual QString SetCurrentController(int serial, const QString& ip, int port) = 0;
    // The record at that index; empty when there is none or no answer.
    virtual QString GetRecordText(int index) = 0;
    // Reason code of a stored raw record text; local, no network.
    virtual QString GetReasonCode(const QString& rawRecord) = 0;
    // The next records not handed out since the controller was made
    // current, joined by "|"; at most `most`.
    virtual QString GetRecordBatch(int most) = 0;
    virtual QString WriteNetworkSettings(const QString& serial, const QString& mac, const QString& ip,
                                         const QString& mask, const QString& gateway, const QString& port,
                                         const QString& pcIp) = 0;
    virtual QString UploadConfiguration(int duressPassword, const QString& readerPasswords,
                                        const QString& controller, const QString& doors, const QString& readers,
                                        const QString& tasks, const QString& holidays,
                                        const QString& timeSegments) = 0;

    // Records up to lastIndex are stored by the program.
    virtual QString ConfirmRecords(int lastIndex) = 0;
};

struct KVBindSettings;

// The configured component; raises KVBindError when it cannot be created.
std::unique_ptr<KVBind> CreateKVBindComponent(const KVBindSettings& settings);
// "Component available": the configured component can be created.
bool IsKVBindComponentAvailable(const KVBindSettings& settings);
// There is nothing to register on this platform; always true.
bool RegisterKVBindComponent();
