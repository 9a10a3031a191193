#pragma once
// Two lists and the buttons ">>", ">", "<", "<<" that move rows between them:
// the rows that can be chosen on the left, the chosen rows on the right. Each
// list has an ID column; a row whose ID is not above 0, or whose ID is chosen
// already, is never taken twice.
#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <functional>

class QPushButton;
class QTableView;

// The rows of one list, cells as text, with an ID column.
class TPickRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TPickRowsModel(const QStringList& headers, int idColumn, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_headers.size(); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void setHeaders(const QStringList& headers);
    int idColumn() const { return m_idColumn; }
    const QStringList& row(int r) const { return m_rows.at(r); }
    const QVector<QStringList>& rows() const { return m_rows; }
    // The ID cell (trimmed) as a number; 0 when it is not one.
    int id(int r) const;
    bool containsID(int id) const { return id > 0 && m_ids.contains(id); }
    QList<int> ids() const;

    void setRows(QVector<QStringList> rows);
    void appendRows(const QVector<QStringList>& rows);
    // Removes the rows with these indexes.
    void removeRowSet(QList<int> rows);
    void clear() { setRows({}); }

private:
    static int idOf(const QStringList& row, int column);
    void countIDs(const QStringList& row, int delta);

    QStringList m_headers;
    int m_idColumn;
    QVector<QStringList> m_rows;
    QHash<int, int> m_ids; // ID -> rows holding it
};

class TPickLists : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QStringList leftHeaders;
        int leftIdColumn = 0;
        QStringList rightHeaders;
        int rightIdColumn = 0;
        // ">>" takes the rows from the top down; otherwise from the bottom up.
        bool allFromTop = false;
        // The chosen row made of a left row; false passes the row over. The
        // default copies the row.
        std::function<bool(const QStringList& left, QStringList& right)> take;
        // Run after rows went back ("<", "<<") to rebuild the left list; when
        // empty the returned rows are appended to the left list as giveBack makes them.
        std::function<void()> refill;
        std::function<QStringList(const QStringList& right)> giveBack;
    };

    explicit TPickLists(Options options, QWidget* parent = nullptr);

    QTableView* available() const { return m_left; }
    QTableView* chosen() const { return m_right; }
    TPickRowsModel* availableModel() const { return m_leftModel; }
    TPickRowsModel* chosenModel() const { return m_rightModel; }
    // ">>", ">", "<", "<<".
    QPushButton* allButton() const { return m_all; }
    QPushButton* oneButton() const { return m_one; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* allBackButton() const { return m_allBack; }
    void setButtonNames(const QString& all, const QString& one, const QString& back, const QString& allBack);

    void TakeAll();
    void TakeSelected();
    void GiveBackSelected();
    void GiveBackAll();

    // Selected row indexes of a view, ascending.
    static QList<int> SelectedRows(const QTableView* view);

signals:
    // After every move.
    void changed();

private:
    void take(const QList<int>& rows);
    void giveBack(const QList<int>& rows);

    Options m_options;
    TPickRowsModel* m_leftModel;
    TPickRowsModel* m_rightModel;
    QTableView* m_left;
    QTableView* m_right;
    QPushButton* m_all;
    QPushButton* m_one;
    QPushButton* m_back;
    QPushButton* m_allBack;
};

// A grid for pick lists: whole-row selection, ranges selectable, fixed row heights.
void SetupPickGrid(QTableView* view);
