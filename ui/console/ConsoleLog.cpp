/*
 * Holds the running log's rows in a vector behind a table model, with helpers shared by the
 * console. ConsoleLevelColors feeds the text and row colour roles of data(). OneLine flattens
 * multi-line details for the grid, and the original text becomes the tooltip. ConsoleIPText gives
 * the IP text used in rows.
 */
#include "ConsoleLog.h"

#include "common/ProgramKind.h"

#include <QRegularExpression>

TConsoleColors ConsoleLevelColors(int level)
{
    // Levels 1 to 3 have their own colour pairs; 0 and any other value give black text on white.
    switch (level) {
    case 1:
        return {QColor(255, 255, 255), QColor(0, 128, 0)};
    case 2:
        return {QColor(0, 0, 255), QColor(255, 127, 0)};
    case 3:
        return {QColor(0, 0, 255), QColor(255, 255, 0)};
    default:
        return {QColor(0, 0, 0), QColor(255, 255, 255)};
    }
}

QString TConsoleLogModel::OneLine(const QString& text)
{
    // Text with no line break or tab is returned unchanged, without using the expression.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\t')))
        return text;
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n\\t]+"));
    QStringList parts = text.split(breaks, Qt::SkipEmptyParts);
    for (QString& p : parts)
        p = p.trimmed();
    // Parts that trimmed to nothing are dropped. Example: "a\r\n\tb \n" splits into "a" and "b ",
    // and gives "a b".
    parts.removeAll(QString());
    return parts.join(QLatin1Char(' '));
}

QString ConsoleIPText(const QString& ip)
{
    return ip.trimmed().isEmpty() ? EditionText("[同一网段]", "[Same Segment]") : ip;
}

int TConsoleLogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TConsoleLogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant TConsoleLogModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TControlLogRecord& r = m_rows[static_cast<size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0:
            return r.Sequence;
        case 1:
            return r.Time.toString(QStringLiteral("HH:mm:ss"));
        case 2:
            return r.Title;
        case 3:
            return r.Content;
        case 4:
            return OneLine(r.Detail);
        default:
            return QString();
        }
    case Qt::ToolTipRole:
        // The tooltip appears only in the detail column, and only when flattening changed the
        // text.
        return index.column() == 4 && OneLine(r.Detail) != r.Detail ? QVariant(r.Detail) : QVariant();
    case Qt::ForegroundRole:
        return ConsoleLevelColors(r.Level).Text;
    case Qt::BackgroundRole:
        return ConsoleLevelColors(r.Level).Row;
    default:
        return {};
    }
}

QVariant TConsoleLogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* const headings[kColumns] = {"序号", "时间", "操作", "描述", "信息", ""};
    static const char* const english[kColumns] = {"No.", "Time", "Operation", "Description", "Information", ""};
    // A section outside the six columns has no heading.
    if (section < 0 || section >= kColumns)
        return {};
    return EditionText(headings[section], english[section]);
}

void TConsoleLogModel::append(const TControlLogRecord& record)
{
    const int row = rowCount();
    beginInsertRows({}, row, row);
    m_rows.push_back(record);
    endInsertRows();
}

void TConsoleLogModel::clear()
{
    beginResetModel();
    m_rows.clear();
    // shrink_to_fit also releases the vector's memory, not just its rows.
    m_rows.shrink_to_fit();
    endResetModel();
}
