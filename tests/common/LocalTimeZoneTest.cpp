// The process's time zone pinned at start.
#include <QDateTime>
#include <QTimeZone>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>
#include <string>

#include "common/LocalTimeZone.h"

namespace {

// Puts TZ back as it was when the test ends.
class KeepTz {
public:
    // Records TZ at construction; an unset TZ leaves m_saved empty, which tells it apart from TZ
    // set to an empty string.
    KeepTz()
    {
        if (const char* v = std::getenv("TZ"))
            m_saved = v;
    }
    ~KeepTz()
    {
        // Restores the earlier state exactly, unsetting TZ if it was unset; tzset then makes the C
        // library reread it.
        if (m_saved)
            ::setenv("TZ", m_saved->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_saved;
};

// Returns nullopt for an unset TZ so the checks can tell unset from empty.
std::optional<std::string> Tz()
{
    const char* v = std::getenv("TZ");
    return v ? std::optional<std::string>(v) : std::nullopt;
}

// Offsets of local times in winter and summer, and the zone Qt names.
std::string LocalZone()
{
    // A January and a July instant give two offsets, so pinning a zone with different
    // daylight-saving rules would change the string.
    const QDateTime winter(QDate(2024, 1, 15), QTime(12, 0));
    const QDateTime summer(QDate(2024, 7, 15), QTime(12, 0));
    return std::to_string(winter.offsetFromUtc()) + " " + std::to_string(summer.offsetFromUtc()) + " "
        + QTimeZone::systemTimeZoneId().toStdString();
}

TEST(LocalTimeZone, UnsetBecomesTheSystemFileAndLocalTimesStayTheSame)
{
    KeepTz keep;
    ::unsetenv("TZ");
    ::tzset();
    const std::string before = LocalZone();
    PinLocalTimeZone();
    EXPECT_EQ(Tz(), std::optional<std::string>(":/etc/localtime"));
    EXPECT_EQ(LocalZone(), before);
}

TEST(LocalTimeZone, AZoneAlreadySetIsLeftAlone)
{
    KeepTz keep;
    // The empty string is included: a set but empty TZ must stay as it is.
    for (const char* set : {"", "Asia/Shanghai", "UTC", ":/etc/localtime"}) {
        ::setenv("TZ", set, 1);
        ::tzset();
        const std::string before = LocalZone();
        PinLocalTimeZone();
        EXPECT_EQ(Tz(), std::optional<std::string>(set));
        EXPECT_EQ(LocalZone(), before) << set;
    }
}

} // namespace
