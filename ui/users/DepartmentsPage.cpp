#include "DepartmentsPage.h"

#include "bll/KVBLL.h"

#include <QLineEdit>
#include <QPushButton>

TDepartmentTreeSource::TDepartmentTreeSource(TKVBLL& bll)
    : m_bll(bll)
{
    m_texts.managerCaption = QStringLiteral("部门");
    m_texts.addTop = QStringLiteral("添加最高级部门");
    m_texts.addSub = QStringLiteral("添加下级部门");
    m_texts.modify = QStringLiteral("修改部门");
    m_texts.remove = QStringLiteral("删除选定部门");
    m_texts.selectedLabel = QStringLiteral("选定部门：");
    m_texts.nameLabel = QStringLiteral("部门名称");
    m_texts.emptyName = QStringLiteral("部门名不能为空！");
    m_texts.duplicateName = QStringLiteral("部门名不能重复！");
    m_texts.deleteQuestion = QStringLiteral("确定需要删除部门【%1】吗？");
}

void TDepartmentTreeSource::reload()
{
    m_bll.LoadGroupCache();
}

QList<TPathNode> TDepartmentTreeSource::nodes() const
{
    QList<TPathNode> out;
    for (const auto& g : m_bll.GroupList.Items)
        out.append({g.GroupID, g.ParentID, g.GroupName, g.ShortName});
    return out;
}

bool TDepartmentTreeSource::rename(int id, const QString& shortName, QString* error)
{
    t_b_GroupRecord out;
    if (m_bll.RenameGroup(id, shortName, out))
        return true;
    *error = QStringLiteral("修改部门失败：%1").arg(m_bll.SQL.LastError);
    return false;
}

int TDepartmentTreeSource::add(int parentID, const QString& shortName, QString* error)
{
    t_b_GroupRecord g;
    m_bll.SQL.ClearGroup(g);
    QString full = shortName;
    if (parentID > 0) {
        t_b_GroupRecord parent;
        if (!m_bll.GetGroup(parentID, parent)) {
            *error = QStringLiteral("上级部门已不存在");
            return 0;
        }
        full = parent.GroupName + QLatin1Char('\\') + shortName;
    }
    g.RowState = 1;
    g.GroupName = full;
    g.GroupNO = m_bll.GetMaxGroupNO() + 1;
    if (m_bll.SQL.SaveGroup(g) != 1 || m_bll.SQL.LastInsertID <= 0) {
        *error = QStringLiteral("添加部门失败：%1").arg(m_bll.SQL.LastError);
        return 0;
    }
    const int id = m_bll.SQL.LastInsertID;
    m_bll.WriteOperationLog(QStringLiteral("添加部门:%1").arg(full));
    m_bll.LoadGroupCache();
    return id;
}

QString TDepartmentTreeSource::storedName(int id)
{
    t_b_GroupRecord g;
    m_bll.SQL.GetGroupByID(id, g);
    return g.GroupName;
}

bool TDepartmentTreeSource::remove(int id, QString* error)
{
    const QString full = storedName(id);
    if (!m_bll.DeleteGroup(id)) {
        *error = QStringLiteral("删除部门失败：%1").arg(m_bll.SQL.LastError);
        return false;
    }
    m_bll.WriteOperationLog(QStringLiteral("删除部门:%1, %2").arg(id).arg(full));
    return true;
}

TfmGroupModify::TfmGroupModify(TPathTreeSource& source, QWidget* parent)
    : TPathNameDialog(source, parent)
{
    setObjectName(QStringLiteral("fmGroupModify"));
}

TDepartmentsPage::TDepartmentsPage(QWidget* parent)
    : TPathTreeManager(std::make_unique<TDepartmentTreeSource>(*BLL), parent)
{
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
    source().reload();
    RebuildTree();
}

TPathNameDialog* TDepartmentsPage::createNameDialog()
{
    return new TfmGroupModify(source(), this);
}
