#pragma once
// Grid rows of text cells where some cells are check boxes. A check box the
// operator changes is handed to the toggle handler first; when the handler
// refuses (a failed save), the box keeps its state.
#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>
#include <functional>

class QTableView;

class TCheckRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // A cell without a check box has the state NoBox.
    static constexpr int NoBox = -1;
    struct Row {
        QStringList cells;
        QVector<int> checks; // per column: NoBox, 0 or 1
    };

    explicit TCheckRowsModel(const QStringList& headers, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_headers.size(); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setRows(QVector<Row> rows);
    const QVector<Row>& rows() const { return m_rows; }
    QString cell(int row, int column) const;
    // The cell as a number; 0 when it is not one.
    int cellInt(int row, int column) const;
    int check(int row, int column) const;
    // Sets a box without asking the handler.
    void setCheck(int row, int column, bool on);

    // The operator may change the boxes.
    void setEditable(bool editable) { m_editable = editable; }
    // Called before a box changes (row, column, new state); false keeps it.
    std::function<bool(int row, int column, bool on)> onToggle;

    // A row of cells, with check boxes in the given columns.
    static Row MakeRow(const QStringList& cells, const QList<QPair<int, bool>>& boxes = {});

private:
    QStringList m_headers;
    QVector<Row> m_rows;
    bool m_editable = false;
};

// A grid for these rows: whole-row selection, single selection, fixed row heights.
void SetupCheckGrid(QTableView* view, TCheckRowsModel* model);
