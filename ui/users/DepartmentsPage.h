#pragma once
// The departments page: the tree of departments with add, rename and delete,
// and the department name dialog.
#include "common/PathTree.h"

class TKVBLL;
class TMainForm;

// The departments of the business layer as a tree of full-path names.
class TDepartmentTreeSource final : public TPathTreeSource {
public:
    explicit TDepartmentTreeSource(TKVBLL& bll);
    const Texts& texts() const override { return m_texts; }
    void reload() override;
    QList<TPathNode> nodes() const override;
    bool rename(int id, const QString& shortName, QString* error) override;
    int add(int parentID, const QString& shortName, QString* error) override;
    QString storedName(int id) override;
    bool remove(int id, QString* error) override;

private:
    TKVBLL& m_bll;
    Texts m_texts;
};

class TfmGroupModify final : public TPathNameDialog {
    Q_OBJECT
public:
    TfmGroupModify(TPathTreeSource& source, QWidget* parent);
};

// The page itself: the tree manager laid into the main window's client area.
class TDepartmentsPage final : public TPathTreeManager {
    Q_OBJECT
public:
    explicit TDepartmentsPage(QWidget* parent = nullptr);
    ~TDepartmentsPage() override;

    // Reloads the department cache and rebuilds the tree.
    void LoadDepartmentTree();

public slots:
    void reject() override {} // a page is never closed by Escape

protected:
    TPathNameDialog* createNameDialog() override;
};
