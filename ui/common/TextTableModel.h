#pragma once
#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QStringList>
#include <QVector>

// A read-only table of texts for the list grids: headings, rows of texts,
// and columns shown as check boxes (ticked for a non-empty text other than "0").
class TTextTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTextTableModel(QObject* parent = nullptr);

    void setHeadings(const QStringList& headings);
    void setCheckColumns(const QSet<int>& columns);
    // Replaces every row at once.
    void setRows(QVector<QStringList> rows);
    void clear() { setRows({}); }
    const QStringList& row(int r) const { return m_rows[r]; }
    QString text(int r, int c) const { return m_rows.value(r).value(c); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    QStringList m_headings;
    QSet<int> m_checkColumns;
    QVector<QStringList> m_rows;
};

class QTableView;
// Whole-row, several-row selection, no editing.
void SetupListView(QTableView* view, QAbstractItemModel* model);
// Rows with a selected cell, ascending.
QList<int> SelectedRows(const QTableView* view);
