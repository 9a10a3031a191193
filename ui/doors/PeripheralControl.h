#pragma once
// The linkage text of a controller: 27 integers joined by ",": a header of
// three, then per output (1..4) the trigger source, the output mode, the
// trigger events, the selected inputs, the fixed delay and the enable flag.
#include <QString>
#include <QStringList>
#include <array>

struct TPeripheralControl {
    static const QString DefaultText;
    enum { FieldCount = 27, SourceAntiTheft = 16 };
    // Trigger event bits.
    enum Event { Duress = 1, OpenTooLong = 2, ForcedEntry = 4, ForcedLock = 8, InvalidSwipe = 16, Fire = 32 };

    QStringList header{QStringLiteral("126"), QStringLiteral("30"), QStringLiteral("30")};
    std::array<int, 4> source{}, mode{}, events{}, inputs{}, delay{10, 10, 10, 10}, enabled{};

    // A text without exactly 27 fields gives the default settings and false.
    // Fields that are not numbers read as 0; header fields are kept as read.
    static bool Parse(const QString& text, TPeripheralControl& out);
    QString Text() const;
};
