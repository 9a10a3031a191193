#include "ZoneForms.h"

#include "bll/KVBLL.h"

#include <QLineEdit>
#include <QPushButton>
#include <memory>

TZoneTreeSource::TZoneTreeSource(TKVBLL& bll)
    : m_bll(bll)
{
    m_texts.managerCaption = QStringLiteral("控制器区域管理");
    m_texts.addTop = QStringLiteral("添加最高级区域");
    m_texts.addSub = QStringLiteral("添加下级区域");
    m_texts.modify = QStringLiteral("修改区域");
    m_texts.remove = QStringLiteral("删除选定区域");
    m_texts.selectedLabel = QStringLiteral("选定区域：");
    m_texts.nameLabel = QStringLiteral("区域名称");
    m_texts.emptyName = QStringLiteral("区域名不能为空！");
    m_texts.duplicateName = QStringLiteral("区域名不能重复！");
    m_texts.deleteQuestion = QStringLiteral("确定需要删除区域【%1】吗？");
}

void TZoneTreeSource::reload()
{
    m_bll.LoadZoneCache();
}

QList<TPathNode> TZoneTreeSource::nodes() const
{
    QList<TPathNode> out;
    for (const auto& z : m_bll.ZoneList.Items)
        out.append({z.ZoneID, z.ParentID, z.ZoneName, z.ShortName});
    return out;
}

bool TZoneTreeSource::rename(int id, const QString& shortName, QString* error)
{
    t_b_Controller_ZoneRecord out;
    if (m_bll.RenameZone(id, shortName, out))
        return true;
    *error = QStringLiteral("修改区域失败：%1").arg(m_bll.SQL.LastError);
    return false;
}

int TZoneTreeSource::add(int parentID, const QString& shortName, QString* error)
{
    t_b_Controller_ZoneRecord z;
    m_bll.SQL.ClearControllerZone(z);
    QString full = shortName;
    if (parentID > 0) {
        t_b_Controller_ZoneRecord parent;
        if (!m_bll.GetZone(parentID, parent)) {
            *error = QStringLiteral("上级区域已不存在");
            return 0;
        }
        full = parent.ZoneName + QLatin1Char('\\') + shortName;
    }
    z.RowState = 1;
    z.ZoneName = full;
    z.ZoneNO = m_bll.GetMaxZoneNO() + 1;
    if (m_bll.SQL.SaveControllerZone(z) != 1 || m_bll.SQL.LastInsertID <= 0) {
        *error = QStringLiteral("添加区域失败：%1").arg(m_bll.SQL.LastError);
        return 0;
    }
    const int id = m_bll.SQL.LastInsertID;
    m_bll.LoadZoneCache();
    return id;
}

QString TZoneTreeSource::storedName(int id)
{
    t_b_Controller_ZoneRecord z;
    m_bll.SQL.GetControllerZoneByID(id, z);
    return z.ZoneName;
}

bool TZoneTreeSource::remove(int id, QString* error)
{
    if (m_bll.DeleteZone(id))
        return true;
    *error = QStringLiteral("删除区域失败：%1").arg(m_bll.SQL.LastError);
    return false;
}

TfmZoneModify::TfmZoneModify(TPathTreeSource& source, QWidget* parent)
    : TPathNameDialog(source, parent)
{
    setObjectName(QStringLiteral("fmZoneModify"));
}

TfmZoneManagerForm::TfmZoneManagerForm(QWidget* parent)
    : TPathTreeManager(std::make_unique<TZoneTreeSource>(*BLL), parent)
{
    setObjectName(QStringLiteral("fmZoneManagerForm"));
    btnAddTop->setObjectName(QStringLiteral("btBaseSet_Depart_AddTop"));
    btnAddSub->setObjectName(QStringLiteral("btBaseSet_Depart_AddSub"));
    btnModify->setObjectName(QStringLiteral("btBaseSet_Depart_Modify"));
    btnDelete->setObjectName(QStringLiteral("btBaseSet_Depart_Delete"));
    tree()->setObjectName(QStringLiteral("tvZones"));
    selectedEdit()->setObjectName(QStringLiteral("edtSelectedZone"));
}

TfmZoneManagerForm::~TfmZoneManagerForm() = default;

TPathNameDialog* TfmZoneManagerForm::createNameDialog()
{
    return new TfmZoneModify(source(), this);
}
