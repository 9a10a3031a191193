#pragma once
// The departments page: the tree of departments with add, rename and delete,
// and the department name dialog.
#include "common/BllPathSource.h"

class TKVBLL;
class TMainForm;

// The departments of the business layer as a tree of full-path names.
class TDepartmentTreeSource final : public TBllPathSource {
public:
    explicit TDepartmentTreeSource(TKVBLL& bll);
    void reload() override;
    QList<TPathNode> nodes() const override;
    QString storedName(int id) override;

protected:
    bool renameRow(int id, const QString& shortName) override;
    bool parentName(int parentID, QString* fullName) override;
    bool insertRow(const QString& fullName) override;
    bool deleteRow(int id) override;
    void added(int id, const QString& fullName) override;
    void removed(int id, const QString& fullName) override;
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
