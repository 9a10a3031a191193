#pragma once
#include <QAbstractTableModel>
#include <QColor>
#include <QDateTime>
#include <QString>
#include <vector>

// One row of the console's running log.
struct TControlLogRecord {
    int Sequence = 0;
    QString Title;
    QDateTime Time;
    QString Content;
    QString Detail;
    int Level = 0; // 0 plain, 1 granted swipe, 2 refused swipe or alarm, 3 incomplete status
};

// Text and row colours of a console level.
struct TConsoleColors {
    QColor Text;
    QColor Row;
};
TConsoleColors ConsoleLevelColors(int level);

// A controller's IP as console rows show it; a controller without one (on the
// same network segment, found by the search) shows "[同一网段]".
QString ConsoleIPText(const QString& ip);

// The running log: six columns (sequence, time, title, content, detail and
// an empty last one), rows coloured by level. Rows are kept in a vector and
// appended one by one, so a long log costs nothing to grow.
class TConsoleLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 6;
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A detail of several lines as the grid's fixed-height rows show it: the
    // lines (and tab-separated parts) joined by blanks. The tooltip holds the text as it is.
    static QString OneLine(const QString& text);

    void append(const TControlLogRecord& record);
    void clear();
    const TControlLogRecord& record(int row) const { return m_rows[static_cast<size_t>(row)]; }

private:
    std::vector<TControlLogRecord> m_rows;
};
