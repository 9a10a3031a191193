#pragma once
// Pieces the attendance pages and dialogs share: the user and department
// combos, the date filters, a text grid and its buttons.
#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QComboBox;
class QDialog;
class QDateEdit;
class QHBoxLayout;
#include <QLabel>
#include <QPushButton>
class QTableView;
struct t_b_ConsumerRecord;

#include "common/PickLists.h"

// Rows of text with optional centred cells and a check-box column whose cell
// text is "1" when checked.
class TAttGridModel : public TPickRowsModel {
    Q_OBJECT
public:
    using TPickRowsModel::TPickRowsModel;
    bool centred = false;
    int checkColumn = -1;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

namespace att {

// An empty first entry (value 0), then every cached user as
// "(number)-name-card" with the user ID as value.
void FillUserCombo(QComboBox* combo);
// An empty first entry (value 0), then every cached department with its ID.
void FillGroupCombo(QComboBox* combo, const QString& first = QString());
QString UserComboText(const t_b_ConsumerRecord& c);
// The combo's value, 0 for the first entry.
int ComboValue(const QComboBox* combo);
// Names of the users of a list fill: each user looked up once, the
// departments' names taken once from the cache (empty texts when unknown).
class TUserNames {
public:
    struct Names {
        QString group, number, name; // number trimmed
    };
    TUserNames();
    const Names& find(int consumerID);

private:
    QHash<int, QString> m_groups;
    QHash<int, Names> m_users;
};

QDateEdit* NewDateEdit(const QString& name, QWidget* parent);
QLabel* NewLabel(const QString& text, QWidget* parent);
QPushButton* NewButton(const QString& name, const QString& caption, QWidget* parent, std::function<void()> click);
// "确定" (bt1) running ok and "取消" (bt2) rejecting the dialog, on the right.
QHBoxLayout* OkCancelButtons(QDialog* dialog, std::function<void()> ok);
// A read-only grid of whole rows over a text model.
QTableView* NewGrid(const QString& name, TPickRowsModel* model, QWidget* parent);
// Selected row indexes, ascending.
QList<int> SelectedRows(const QTableView* grid);

// "%.1f", empty for 0.
QString Amount(double v);

} // namespace att

// A list page of the attendance area: user and department combos, two dates,
// buttons, a grid and a sheet name for printing and export.
class TAttListPage : public QWidget {
    Q_OBJECT
public:
    TAttListPage(const QString& objectName, const QStringList& headers, const QString& sheetName, QWidget* parent);

    QComboBox* userCombo() const { return m_user; }
    QComboBox* groupCombo() const { return m_group; }
    QDateEdit* fromDate() const { return m_from; }
    QDateEdit* toDate() const { return m_to; }
    QTableView* grid() const { return m_grid; }
    TAttGridModel* model() const { return m_model; }
    QPushButton* button(const QString& name) const;

    void Print();
    void Export();
    // Both combos to their first entry.
    void ClearCombos();
    void FillCombos();
    int chosenUser() const;
    int chosenGroup() const;

protected:
    // Adds the filter row (with the given combo and date names) and the button row.
    void buildFilters(const QString& userName, const QString& groupName, const QString& fromName, const QString& toName);
    QPushButton* addButton(const QString& name, const QString& caption, std::function<void()> click);
    QBoxLayout* pageLayout() const { return m_layout; }

private:
    QBoxLayout* m_layout;
    QHBoxLayout* m_buttons;
    QComboBox* m_user = nullptr;
    QComboBox* m_group = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    TAttGridModel* m_model;
    QTableView* m_grid;
    QString m_sheet;
};
