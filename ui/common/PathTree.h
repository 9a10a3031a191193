#pragma once
// A tree of rows named by full paths joined by "\" (zones, departments): the
// tree view, the name dialog that adds and renames, and the manager dialog.
#include <QDialog>
#include <QList>
#include <QString>
#include <QTreeWidget>
#include <memory>

class QLineEdit;
class QPushButton;
namespace Ui {
class PathNameDialog;
class PathTreeManager;
}

struct TPathNode {
    int ID = 0;
    int ParentID = 0;
    QString FullName;
    QString ShortName;
};

// What a tree of full-path names is stored in.
class TPathTreeSource {
public:
    struct Texts {
        QString managerCaption;  // caption of the manager dialog
        QString addTop, addSub, modify, remove; // manager buttons; also the name dialog's captions
        QString selectedLabel;   // "选定区域："
        QString nameLabel;       // "区域名称"
        QString emptyName;       // "区域名不能为空！"
        QString duplicateName;   // "区域名不能重复！"
        QString deleteQuestion;  // with %1 for the full name
    };
    virtual ~TPathTreeSource() = default;
    virtual const Texts& texts() const = 0;
    virtual void reload() = 0;
    // The cached rows, in cache order (by full name).
    virtual QList<TPathNode> nodes() const = 0;
    // Renames the row and the full names below it; false with *error on failure.
    virtual bool rename(int id, const QString& shortName, QString* error) = 0;
    // Adds a row under parentID (0: top level); the new row's ID, 0 with *error on failure.
    virtual int add(int parentID, const QString& shortName, QString* error) = 0;
    // The full name of the row as stored (empty when there is none).
    virtual QString storedName(int id) = 0;
    // Deletes the row with its subtree; false with *error on failure.
    virtual bool remove(int id, QString* error) = 0;

    bool node(int id, TPathNode& out) const;
};

// The tree: one node per row, text = short name, data = row ID.
class TPathTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TPathTreeView(QWidget* parent = nullptr);
    void rebuild(const TPathTreeSource& source);
    // ID of the chosen node, 0 when none.
    int currentID() const;
    QTreeWidgetItem* itemOf(int id) const;
    static int idOf(const QTreeWidgetItem* item);

private:
    void addNodes(const QList<TPathNode>& nodes, QTreeWidgetItem* parent, int parentID, QList<int>& seen);
};

// The name dialog: mode 1 renames a row, 2 adds a top-level row, 3 adds a row below one.
class TPathNameDialog : public QDialog {
    Q_OBJECT
public:
    TPathNameDialog(TPathTreeSource& source, QWidget* parent = nullptr);
    ~TPathNameDialog() override;

    int ShowDialog(int mode, int id);
    // Fills the dialog as ShowDialog does, without running it.
    void Prepare(int mode, int id);
    // The row after 确定 (the row itself or the parent before).
    const TPathNode& record() const { return m_record; }
    QLineEdit* nameEdit() const { return edtName; }
    QPushButton* okButton() const { return btnOK; }

    void btnOKClick();

private:
    std::unique_ptr<Ui::PathNameDialog> ui;
    TPathTreeSource& m_source;
    int m_mode = 0;
    int m_id = 0;
    TPathNode m_record;
    QLineEdit* edtName = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;
};

// The manager dialog: the tree, the chosen row's full name and the four buttons.
class TPathTreeManager : public QDialog {
    Q_OBJECT
public:
    TPathTreeManager(std::unique_ptr<TPathTreeSource> source, QWidget* parent = nullptr);
    ~TPathTreeManager() override;

    void RebuildTree();
    TPathTreeView* tree() const { return tvTree; }
    QLineEdit* selectedEdit() const { return edtSelected; }
    TPathNameDialog* nameDialog();

    void AddTopClick();
    void AddSubClick();
    void ModifyClick();
    void DeleteClick();
    void TreeClick();

protected:
    // The name dialog of this tree, created on first use.
    virtual TPathNameDialog* createNameDialog();
    QPushButton* btnAddTop = nullptr;
    QPushButton* btnAddSub = nullptr;
    QPushButton* btnModify = nullptr;
    QPushButton* btnDelete = nullptr;

    TPathTreeSource& source() const { return *m_source; }

private:
    std::unique_ptr<Ui::PathTreeManager> ui;
    std::unique_ptr<TPathTreeSource> m_source;
    TPathTreeView* tvTree = nullptr;
    QLineEdit* edtSelected = nullptr;
    TPathNameDialog* m_nameDialog = nullptr;
};
