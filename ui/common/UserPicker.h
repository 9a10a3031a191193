#pragma once
// The user picker: a department choice, the cardholders that can be chosen
// ("工号", "姓名", "卡号", "用户序号"), the chosen ones and the buttons ">>",
// ">", "<", "<<" (double clicks as ">" and "<"). The dialogs that use it differ
// in the order of the left list, whether a department admits its
// sub-departments, an extra leading column of the chosen list, and
// cardholders they keep out of the left list.
#include <QWidget>
#include <functional>

#include "PickLists.h"

class QComboBox;
class QLabel;
struct t_b_ConsumerRecord;

struct TUserPickerOptions {
    // The left list shows the highest consumer ID first; otherwise the order of the user cache.
    bool highestFirst = true;
    // A chosen department admits its sub-departments too.
    bool subDepartments = false;
    // An extra first column of the chosen list (e.g. "多卡组") and the value
    // a moved cardholder gets in it.
    QString leadHeader;
    std::function<QString()> leadValue;
};

class TUserPicker : public QWidget {
    Q_OBJECT
public:
    explicit TUserPicker(TUserPickerOptions options, QWidget* parent = nullptr);

    QComboBox* groups() const { return m_groups; }
    TPickLists* lists() const { return m_lists; }
    QTableView* available() const { return m_lists->available(); }
    QTableView* chosen() const { return m_lists->chosen(); }
    TPickRowsModel* availableModel() const { return m_lists->availableModel(); }
    TPickRowsModel* chosenModel() const { return m_lists->chosenModel(); }
    // Column of the consumer ID in the chosen list.
    int chosenIdColumn() const { return m_lists->chosenModel()->idColumn(); }

    // Reloads the department cache and fills the choice: "(全部)" (value 0),
    // then every department's full name with its ID; the first is selected.
    void LoadDepartments();
    // Rebuilds the left list from the user cache.
    void LoadUserChoices();
    // Cardholders kept out of the left list besides the chosen ones.
    void setExcluded(std::function<bool(int consumerID)> excluded) { m_excluded = std::move(excluded); }

    void ClearChosen();
    // Appends a cardholder to the chosen list (lead: the leading cell, when
    // the list has one); false when it is chosen already.
    bool AddChosen(const t_b_ConsumerRecord& c, const QString& lead = QString());
    QList<int> ChosenIDs() const;
    int ChosenCount() const { return m_lists->chosenModel()->rowCount(); }

    // "工号", "姓名", "卡号", "用户序号".
    static QStringList UserHeaders();
    static QStringList UserCells(const t_b_ConsumerRecord& c);

signals:
    void changed();

private:
    TUserPickerOptions m_options;
    QComboBox* m_groups;
    TPickLists* m_lists;
    std::function<bool(int)> m_excluded;
};
