// LED information-screen texts: swipe lines and department head counts.
#include "KVBLL.h"

#include "common/PubUtils.h"
#include "led/LedDefine.h"
#include "led/LedPacket.h"
#include "settings/LedInOut.h"

#include <algorithm>
#include <mutex>

namespace {

QString headCountText(int count)
{
    // The count is right-aligned in three places: 5 gives "  5人".
    return QString::asprintf("%3d", count) + QStringLiteral("人");
}

QString formatCounts(const QString& pattern, const t_b_GroupRecordList& groups, const TGroupInOutCounts& counts)
{
    // Each cached department fills token %@<ID>%, and %@Total% gets the sum over all of them. For
    // example, department 3 with 4 and department 7 with 2 give "%@3%" as its name plus "  4人",
    // and a total of "  6人".
    QList<QPair<QString, QString>> tokens;
    tokens.reserve(groups.Count + 1);
    int total = 0;
    for (const auto& g : groups.Items) {
        const int c = counts.count(g.GroupID);
        total += c;
        tokens.append({QStringLiteral("%@") + QString::number(g.GroupID) + QLatin1Char('%'), g.GroupName + headCountText(c)});
    }
    tokens.append({QStringLiteral("%@Total%"), headCountText(total)});
    return ReplaceTokens(pattern, tokens);
}

int slotCount()
{
    // Bounds the slots by both the list's Count and the fixed capacity; a negative Count gives 0.
    return std::clamp(LedConfig.TotalConfigList.Count, 0, kLedTotalLineCapacity);
}

// Renders every statistics slot from one reading of the counts and queues the non-empty ones.
void renderAndQueueSlots(const t_b_GroupRecordList& groups)
{
    // The counts are read once, so every slot shows the same figures.
    const TGroupInOutCounts counts(LedConfig.DailyClear);
    const int n = slotCount();
    std::vector<QString> texts(n);
    for (int i = 0; i < n; ++i) {
        const QString& pattern = LedConfig.TotalConfigList.Items[i].Setting;
        if (!pattern.isEmpty())
            texts[i] = formatCounts(pattern, groups, counts);
    }
    {
        // The texts are built before taking the lock, so it is held only while they are stored. A
        // slot with an empty pattern gets its text cleared.
        std::lock_guard lock(LedConfigMutex());
        for (int i = 0; i < n; ++i)
            LedConfig.TotalConfigList.Items[i].Text = texts[i];
    }
    // Queued after the lock is released; empty texts are not queued.
    for (int i = 0; i < n; ++i)
        if (!texts[i].isEmpty())
            AddLedTotalText(LedConfig.TotalConfigList.Items[i].Area, texts[i]);
}

} // namespace

bool TKVBLL::BuildLedSwipeText(const t_d_SwipeRecordRecord& rec, QString& text)
{
    text.clear();
    const TLedConfig& config = LedConfig;
    // False with empty text when the screens are off, the reader is at no entrance or exit, or
    // there is no cardholder.
    if (!config.Enabled)
        return false;
    int direction = 0;
    // Entrances are checked first, so a reader in both lists counts as an entrance.
    if (config.In_DoorIds.contains(rec.ReaderID))
        direction = 1;
    else if (config.Out_DoorIds.contains(rec.ReaderID))
        direction = 2;
    else
        return false;
    if (rec.ConsumerID <= 0)
        return false;

    t_b_ReaderRecord reader;
    // The look-up results are not checked: an unknown reader or cardholder leaves its local record
    // as constructed.
    GetReader(rec.ReaderID, reader);
    const QString description = BuildSwipeDescription(false, rec);
    t_b_ConsumerRecord consumer;
    GetConsumer(rec.ConsumerID, consumer);
    if (GroupList.Count <= 0)
        LoadGroupCache();
    t_b_GroupRecord group;
    // GetGroup clears the record when nothing is found; %G% then gets the fixed unknown-department
    // text.
    const bool groupKnown = GetGroup(consumer.GroupID, group);

    QString pattern;
    QString headCount;
    // Only a passing swipe updates the department's count and uses the ok template. Other swipes
    // use the error template and leave %GC% empty.
    if (rec.Character == 1) {
        pattern = direction == 1 ? config.In_ok : config.Out_ok;
        headCount = QString::number(
            UpdateGroupInOutCount(consumer.GroupID, rec.ConsumerID, direction, config.DailyClear));
    } else {
        pattern = direction == 1 ? config.In_error : config.Out_error;
    }
    text = ReplaceTokens(pattern, {{QStringLiteral("%E%"), consumer.ConsumerName},
                                   {QStringLiteral("%G%"), groupKnown ? group.ShortName : QStringLiteral("未知部门")},
                                   {QStringLiteral("%D%"), reader.ReaderName},
                                   {QStringLiteral("%T%"), description},
                                   {QStringLiteral("%GC%"), headCount}});
    AddLedShowText(text);
    return true;
}

QString TKVBLL::FormatInOutCountText(const QString& pattern)
{
    return formatCounts(pattern, GroupList, TGroupInOutCounts(LedConfig.DailyClear));
}

void TKVBLL::RefreshInOutCountScreens()
{
    if (!LedConfig.Enabled)
        return;
    if (GroupList.Count <= 0)
        LoadGroupCache();
    renderAndQueueSlots(GroupList);
}

void TKVBLL::ResetInOutCounters()
{
    // Every cached department is reset even when the screens are off; only the screen refresh
    // depends on Enabled.
    if (GroupList.Count <= 0)
        LoadGroupCache();
    QList<int> ids;
    ids.reserve(GroupList.Count);
    for (const auto& g : GroupList.Items)
        ids << g.GroupID;
    ResetGroupInOutCounts(ids, LedConfig.DailyClear);
    if (!LedConfig.Enabled)
        return;
    renderAndQueueSlots(GroupList);
    // A single space is queued to blank the swipe line.
    AddLedShowText(QStringLiteral(" "));
}
