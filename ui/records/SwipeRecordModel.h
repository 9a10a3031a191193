#pragma once
// The rows of the swipe record list: record number, card, the cardholder's
// number, name and department, time, reader, passing and the reason text.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QString>
#include <QVector>

#include "db/Records.h"

class TKVBLL;

struct TSwipeRecordRow {
    int RecID = 0;
    qint64 CardNO = 0;
    QString ConsumerNO;
    QString ConsumerName;
    QString GroupName;
    QDateTime ReadDate;
    QString ReaderName;
    int Character = 0;
    QString RecordAll; // the stored raw record; its reason text is made when shown
};

class TSwipeRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColRecID, ColCard, ColConsumerNO, ColName, ColGroup, ColTime, ColReader, ColPassed, ColReason, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : ColumnCount; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRows(QVector<TSwipeRecordRow> rows);
    void clear() { setRows({}); }
    const TSwipeRecordRow& row(int r) const { return m_rows.at(r); }
    QString reasonText(int r) const;

private:
    QVector<TSwipeRecordRow> m_rows;
    mutable QVector<QString> m_reasons; // made on first use, row by row
};

// The rows of the records, with the cardholder, department and reader from
// the business layer's caches (empty texts for those not cached).
QVector<TSwipeRecordRow> BuildSwipeRecordRows(const t_d_SwipeRecordRecordList& records, TKVBLL& bll);

// The reason text of a stored raw record, decoded locally (no network call).
QString SwipeRecordReasonText(const QString& rawRecord);
