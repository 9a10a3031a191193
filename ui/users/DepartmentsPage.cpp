/*
 * Connects the business layer's department groups to the shared path-tree editor.
 * TDepartmentTreeSource hands the cached groups to the tree as nodes, carries out renames, inserts
 * and deletes through the business layer, and logs adds and removals. TDepartmentsPage is the tree
 * manager built on that source, and TfmGroupModify is the name dialog it creates.
 * LoadDepartmentTree refreshes the cache before the tree is rebuilt.
 */
#include "DepartmentsPage.h"

#include "bll/KVBLL.h"
#include "common/ProgramKind.h"

#include <QLineEdit>
#include <QPushButton>

TDepartmentTreeSource::TDepartmentTreeSource(TKVBLL& bll)
    : TBllPathSource(bll, QStringLiteral("部门"), QStringLiteral("部门"))
{
}

void TDepartmentTreeSource::reload()
{
    // reload only refreshes the group cache, which nodes then reads.
    m_bll.LoadGroupCache();
}

QList<TPathNode> TDepartmentTreeSource::nodes() const
{
    QList<TPathNode> out;
    for (const auto& g : m_bll.GroupList.Items)
        out.append({g.GroupID, g.ParentID, g.GroupName, g.ShortName});
    return out;
}

QString TDepartmentTreeSource::storedName(int id)
{
    t_b_GroupRecord g;
    // The name comes from the database row, not from the cache.
    m_bll.SQL.GetGroupByID(id, g);
    return g.GroupName;
}

bool TDepartmentTreeSource::renameRow(int id, const QString& shortName)
{
    t_b_GroupRecord out;
    return m_bll.RenameGroup(id, shortName, out);
}

bool TDepartmentTreeSource::parentName(int parentID, QString* fullName)
{
    t_b_GroupRecord parent;
    if (!m_bll.GetGroup(parentID, parent))
        return false;
    *fullName = parent.GroupName;
    return true;
}

bool TDepartmentTreeSource::insertRow(const QString& fullName)
{
    t_b_GroupRecord g;
    m_bll.SQL.ClearGroup(g);
    // A new group gets the next group number and counts as saved only when SaveGroup returns 1.
    g.RowState = 1;
    g.GroupName = fullName;
    g.GroupNO = m_bll.GetMaxGroupNO() + 1;
    return m_bll.SQL.SaveGroup(g) == 1;
}

bool TDepartmentTreeSource::deleteRow(int id)
{
    return m_bll.DeleteGroup(id);
}

void TDepartmentTreeSource::added(int, const QString& fullName)
{
    m_bll.WriteOperationLog(EditionText("添加部门:%1", "Add Department:%1").arg(fullName));
}

void TDepartmentTreeSource::removed(int id, const QString& fullName)
{
    m_bll.WriteOperationLog(EditionText("删除部门:%1, %2", "Delete Department:%1, %2").arg(id).arg(fullName));
}

TfmGroupModify::TfmGroupModify(TPathTreeSource& source, QWidget* parent)
    : TPathNameDialog(source, parent)
{
    setObjectName(QStringLiteral("fmGroupModify"));
}

TDepartmentsPage::TDepartmentsPage(QWidget* parent)
    : TPathTreeManager(std::make_unique<TDepartmentTreeSource>(*BLL), parent)
{
    // Qt::Widget lets the manager sit in the client area as a page instead of as its own window.
    setWindowFlags(Qt::Widget);
    setObjectName(QStringLiteral("pnlDepartments"));
    btnAddTop->setObjectName(QStringLiteral("btBaseSet_Depart_AddTop"));
    btnAddSub->setObjectName(QStringLiteral("btBaseSet_Depart_AddSub"));
    btnModify->setObjectName(QStringLiteral("btBaseSet_Depart_Modify"));
    btnDelete->setObjectName(QStringLiteral("btBaseSet_Depart_Delete"));
    tree()->setObjectName(QStringLiteral("tvDepartstv1"));
    selectedEdit()->setObjectName(QStringLiteral("edtSelectedDepart"));
}

TDepartmentsPage::~TDepartmentsPage() = default;

void TDepartmentsPage::LoadDepartmentTree()
{
    // The cache is refreshed before the tree is rebuilt from it.
    source().reload();
    RebuildTree();
}

TPathNameDialog* TDepartmentsPage::createNameDialog()
{
    return new TfmGroupModify(source(), this);
}
