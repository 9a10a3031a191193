/*
 * Reads the controller settings from the "Controller" section of an ini file. Each numeric value
 * outside its allowed range is replaced by the default, and the search targets are split into a
 * list. The overload without a file opens the run values file and delegates to the ini overload.
 */
#include "KVBindSettings.h"

#include "common/IniFile.h"
#include "settings/RunValues.h"

#include <QRegularExpression>

namespace {
const QString kSection = QStringLiteral("Controller");

// Falls back to def instead of clamping: a TimeoutMs of 10 against the range 20..60000 becomes the
// default 800, not 20.
int Bounded(int value, int low, int high, int def)
{
    return value < low || value > high ? def : value;
}
} // namespace

void LoadKVBindSettings(const IniFile& ini, KVBindSettings& s)
{
    // A default-constructed settings object supplies every fallback value below.
    const KVBindSettings d;
    s.Component = ini.readString(kSection, QStringLiteral("Component"), d.Component);
    // An entry that is present but empty also falls back to the default, not only a missing one.
    if (s.Component.isEmpty())
        s.Component = d.Component;
    s.TimeoutMs = Bounded(ini.readInteger(kSection, QStringLiteral("TimeoutMs"), d.TimeoutMs), 20, 60000, d.TimeoutMs);
    s.Attempts = Bounded(ini.readInteger(kSection, QStringLiteral("Attempts"), d.Attempts), 1, 10, d.Attempts);
    s.TcpTimeoutMs = Bounded(ini.readInteger(kSection, QStringLiteral("TcpTimeoutMs"), d.TcpTimeoutMs), 100, 600000,
                             d.TcpTimeoutMs);
    s.SearchWaitMs = Bounded(ini.readInteger(kSection, QStringLiteral("SearchWaitMs"), d.SearchWaitMs), 50, 60000,
                             d.SearchWaitMs);
    s.SearchPort = Bounded(ini.readInteger(kSection, QStringLiteral("SearchPort"), d.SearchPort), 1, 65535,
                           d.SearchPort);
    const QString targets = ini.readString(kSection, QStringLiteral("SearchTargets"));
    // Commas, semicolons and whitespace in any mix separate entries, so "a, b;;c" gives three
    // entries and an absent or empty value gives an empty list.
    s.SearchTargets = targets.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts);
}

void LoadKVBindSettings(KVBindSettings& settings)
{
    IniFile ini(RunValuesFilePath());
    LoadKVBindSettings(ini, settings);
}
