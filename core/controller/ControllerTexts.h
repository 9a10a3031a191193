#pragma once
// The texts that the controller component, its wrapper, collection and the
// uploads give the operator, in Chinese and English; the program kind picks
// the column. Callers fill "%1".. in one pass, so a value that holds "%2"
// is shown as it is.
#include <QString>
#include <QStringView>
#include <concepts>
#include <span>

enum class CtlText {
    // component
    ComponentUnavailable,
    NoSearchTarget,
    NoUsableSearchTarget,
    SearchSocket,
    SearchNotSent,
    NoControllerSelected,
    NotOnNetwork,
    BadPort,
    AddressUnresolved,
    AddressNotIPv4,
    ControlCharacter,
    ControllerSocket,
    CannotReachAt,
    SendFailedAt,
    ForeignAnswerAt,
    NoAnswerAt,
    BadAnswerAt,
    NoAnswer,
    EmptyAnswer,
    ControllerSaid,
    ShortAnswer,
    BadRecordBatch,
    BadSerial,
    NoTargetFor,
    NetworkNoAnswer,
    // wrapper
    NoComponent,
    CardTooLarge,
    RefusedDelete,
    RefusedAdd,
    CardPrivilegesUnread,
    RecordTooShort,
    RecordIndexOutside,
    RecordNamesOther,
    RecordListFull,
    RecordBadDate,
    // collection
    CollectNoTransaction,
    CollectCannotReadStored,
    CollectCannotStore,
    CollectCannotStoreRecord,
    CollectCannotCommit,
    ConfirmationRefused,
    // uploads
    ListUnread,
    ListMayBeCut,
    WhatPrivileges,
    WhatDoors,
    WhatFirstCardUsers,
    WhatMultiCardUsers,
    WhatTimeSegments,
    WhatHolidays,
    WhatTimedTasks,
    WhatReaders,
    PrivilegesNotUploaded,
    RefusedCardList,
    ConfigurationNotUploaded,
    DuressUnread,
    ReaderPasswordsUnread,
    NoSuchController,
    ControllerUnread,
    ZoneUnread,
    TaskDoorMissing,
    SystemParamsUnread,
    RefusedConfiguration,
    // card loss
    ControllerCaption,
    CaptionReason,
    CannotConnect,
    DatabaseUnread,
    NotSaved,
};

struct TCtlTextRow {
    CtlText id;
    const char* chinese;
    const char* english;
};

// Every row, in the order of CtlText.
std::span<const TCtlTextRow> ControllerTextRows();

// The template in the program's language.
QString ControllerTextTemplate(CtlText id);

inline QString CtlArg(const QString& s) { return s; }
inline QString CtlArg(QStringView s) { return s.toString(); }
inline QString CtlArg(const char* s) { return QString::fromUtf8(s); }
template <std::integral T>
QString CtlArg(T v) { return QString::number(v); }

// The text with its values filled.
template <class... A>
QString ControllerText(CtlText id, const A&... args)
{
    if constexpr (sizeof...(A) == 0)
        return ControllerTextTemplate(id);
    else
        return ControllerTextTemplate(id).arg(CtlArg(args)...);
}
