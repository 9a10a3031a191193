#pragma once
// The privileges page ("权限") of the access area: conditions, every matching
// privilege with its cardholder, printing, Excel export and the privilege dialogs.
#include <QAbstractTableModel>
#include <QVector>
#include <QWidget>

#include "db/SqlText.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableView;
class TKVBLL;
class TfmPrivilegeCopyForm;
class TfmPrivilegeManagerForm;
class TfmUserPrivilegeSetForm;

struct TPrivilegeRow {
    QString DoorName;
    QString ConsumerNO;
    QString ConsumerName;
    qint64 CardNO = 0;
    int ControlSegID = 0;
    QString ControlSegName;
    int ConsumerID = 0;
};

class TPrivilegeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 7; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void setRows(QVector<TPrivilegeRow> rows);
    const TPrivilegeRow& row(int r) const { return m_rows.at(r); }

private:
    QVector<TPrivilegeRow> m_rows;
};

// The page's conditions.
struct TPrivilegeFilter {
    QString cardText;
    QString userText;       // the user choice's text
    int userChoice = 0;     // its item index (0: none)
    int consumerID = 0;     // the chosen item's value
    QList<int> groupIDs;    // the chosen department and its sub-departments; empty: any
    int doorID = 0;
};

// The statement of the page's query: every value bound, the name pattern escaped.
SqlText PrivilegeQuery(const TPrivilegeFilter& f);

class TPrivilegePage : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kSheetName = "权限清单";

    explicit TPrivilegePage(QWidget* parent = nullptr);

    // Headers, caches and the three choices, each on its first item.
    void InitPrivilegePage();
    TPrivilegeFilter Conditions() const;
    void QueryPrivileges();
    void ClearConditions();

    void btControlSet_PrivilegeManageClick();
    void btnControllerSet_CopyClick();
    void btnControllerSet_ModifyPrivilegeClick();
    void actPower_PrintExecute();
    void actPower_ExcelExecute();

    TPrivilegeModel* model() const { return m_model; }
    QTableView* grid() const { return gd1Privilege; }
    QComboBox* doors() const { return cbbPrivilege_Doors; }
    QComboBox* users() const { return cbbPrivilege_Users; }
    QComboBox* groups() const { return cbbPrivilege_Groups; }
    QLineEdit* cardEdit() const { return edtControllerSet_CardNo; }
    QPushButton* button(const char* name) const;

    TfmPrivilegeManagerForm* managerForm();   // created on first use
    TfmPrivilegeCopyForm* copyForm();
    TfmUserPrivilegeSetForm* userPrivilegeForm();

private:
    TPrivilegeModel* m_model;
    QTableView* gd1Privilege;
    QComboBox* cbbPrivilege_Doors;
    QComboBox* cbbPrivilege_Users;
    QComboBox* cbbPrivilege_Groups;
    QLineEdit* edtControllerSet_CardNo;
    TfmPrivilegeManagerForm* m_manager = nullptr;
    TfmPrivilegeCopyForm* m_copy = nullptr;
    TfmUserPrivilegeSetForm* m_userSet = nullptr;
};
