/*
 * Holds the swipe record rows shown in the grid and builds them from query results.
 * BuildSwipeRecordRows resolves each record's cardholder, department and reader through the
 * business layer once per ID, memoised in local hashes, and setRows replaces the rows inside a
 * model reset. The reason column is decoded lazily per row and kept in a parallel cache that
 * setRows empties each time.
 */
#include "SwipeRecordModel.h"

#include <QHash>

#include "bll/KVBLL.h"
#include "common/Errors.h"
#include "common/ProgramKind.h"
#include "controller/ControllerProtocol.h"
#include "controller/KVBind6100.h"
#include "settings/PubData.h"

QVariant TSwipeRecordModel::data(const QModelIndex& index, int role) const
{
    // Only display text is served; a row beyond m_rows gives an empty value.
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_rows.size())
        return {};
    const TSwipeRecordRow& r = m_rows.at(index.row());
    switch (index.column()) {
    case ColRecID:
        return QString::number(r.RecID);
    case ColCard:
        return QString::number(r.CardNO);
    case ColConsumerNO:
        return r.ConsumerNO;
    case ColName:
        return r.ConsumerName;
    case ColGroup:
        return r.GroupName;
    case ColTime:
        return DateTimeWeekText(r.ReadDate);
    case ColReader:
        return r.ReaderName;
    case ColPassed:
        return YesNoText(r.Character);
    case ColReason:
        return reasonText(index.row());
    default:
        return {};
    }
}

QVariant TSwipeRecordModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // Both tables follow the Column order, so section n names column n in either edition.
    static const char* const headings[ColumnCount] = {"序号", "卡号", "工号", "姓名", "部门", "时间", "地点", "通过", "描述"};
    static const char* const english[ColumnCount] = {"No.", "Card NO", "User ID", "User Name", "Department",
                                                     "Time", "Position", "Pass", "Description"};
    if (section < 0 || section >= ColumnCount)
        return {};
    return EditionText(headings[section], english[section]);
}

void TSwipeRecordModel::setRows(QVector<TSwipeRecordRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // A null entry means not decoded yet; the vector is rebuilt here so cached texts never outlive
    // their rows.
    m_reasons = QVector<QString>(m_rows.size());
    endResetModel();
}

QString TSwipeRecordModel::reasonText(int r) const
{
    // m_reasons is mutable so this const method can fill it; r must be a valid row index.
    QString& text = m_reasons[r];
    if (text.isNull())
        text = SwipeRecordReasonText(m_rows.at(r).RecordAll);
    return text;
}

QString SwipeRecordReasonText(const QString& rawRecord)
{
    // The component decodes the code locally; without one the same decoder is used.
    // Rows are painted from this: nothing may raise here.
    QString code;
    try {
        KVBind* intf = KVBind6100 ? KVBind6100->BindIntf() : nullptr;
        // With a bound component its decoder is asked, otherwise the local protocol decoder; a
        // KvError from either path falls back to the local decoder.
        code = intf ? intf->GetReasonCode(rawRecord) : kvproto::ReasonCodeOfRawText(rawRecord);
    } catch (const KvError&) {
        code = kvproto::ReasonCodeOfRawText(rawRecord);
    }
    return TKVBLL::GetRecordReasonText(code);
}

QVector<TSwipeRecordRow> BuildSwipeRecordRows(const t_d_SwipeRecordRecordList& records, TKVBLL& bll)
{
    struct Person {
        QString no, name, group;
    };
    QHash<int, Person> people;
    QHash<int, QString> readers;
    QVector<TSwipeRecordRow> rows;
    rows.reserve(records.Count);
    for (int i = 0; i < records.Count; ++i) {
        const t_d_SwipeRecordRecord& rec = records.Items[i];
        // Each cardholder is looked up once; later records with the same ID reuse the entry, even
        // when the lookup failed and left empty texts.
        auto person = people.find(rec.ConsumerID);
        if (person == people.end()) {
            Person p;
            t_b_ConsumerRecord c;
            if (bll.GetConsumer(rec.ConsumerID, c)) {
                p.no = c.ConsumerNO;
                p.name = c.ConsumerName;
                t_b_GroupRecord g;
                bll.GetGroup(c.GroupID, g);
                p.group = g.GroupName;
            }
            person = people.insert(rec.ConsumerID, p);
        }
        auto reader = readers.find(rec.ReaderID);
        if (reader == readers.end()) {
            t_b_ReaderRecord r;
            // A reader that is not found is cached with an empty name, so it is not looked up
            // again.
            reader = readers.insert(rec.ReaderID, bll.GetReader(rec.ReaderID, r) ? r.ReaderName : QString());
        }
        TSwipeRecordRow row;
        row.RecID = rec.RecID;
        row.CardNO = rec.CardNO;
        row.ConsumerNO = person->no;
        row.ConsumerName = person->name;
        row.GroupName = person->group;
        row.ReadDate = rec.ReadDate;
        row.ReaderName = *reader;
        row.Character = rec.Character;
        row.RecordAll = rec.RecordAll;
        rows.append(std::move(row));
    }
    return rows;
}
