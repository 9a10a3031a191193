/*
 * Adapts the business layer's zones to the path-tree manager. TZoneTreeSource maps the zone cache
 * to path nodes and carries out renames, inserts and deletes through the business and SQL layers.
 * TfmZoneManagerForm shows these nodes and edits names with a TfmZoneModify dialog over the same
 * source.
 */
#include "ZoneForms.h"

#include "bll/KVBLL.h"

#include <QLineEdit>
#include <QPushButton>
#include <memory>

TZoneTreeSource::TZoneTreeSource(TKVBLL& bll)
    : TBllPathSource(bll, QStringLiteral("区域"), QStringLiteral("控制器区域管理"))
{
}

void TZoneTreeSource::reload()
{
    // nodes reads this cache, so reload must run before nodes can see changes.
    m_bll.LoadZoneCache();
}

QList<TPathNode> TZoneTreeSource::nodes() const
{
    QList<TPathNode> out;
    for (const auto& z : m_bll.ZoneList.Items)
        out.append({z.ZoneID, z.ParentID, z.ZoneName, z.ShortName});
    return out;
}

// Reads the name from the database rather than from the cache.
QString TZoneTreeSource::storedName(int id)
{
    t_b_Controller_ZoneRecord z;
    m_bll.SQL.GetControllerZoneByID(id, z);
    return z.ZoneName;
}

bool TZoneTreeSource::renameRow(int id, const QString& shortName)
{
    t_b_Controller_ZoneRecord out;
    return m_bll.RenameZone(id, shortName, out);
}

bool TZoneTreeSource::parentName(int parentID, QString* fullName)
{
    t_b_Controller_ZoneRecord parent;
    if (!m_bll.GetZone(parentID, parent))
        return false;
    *fullName = parent.ZoneName;
    return true;
}

bool TZoneTreeSource::insertRow(const QString& fullName)
{
    t_b_Controller_ZoneRecord z;
    m_bll.SQL.ClearControllerZone(z);
    z.RowState = 1;
    z.ZoneName = fullName;
    // A new zone is numbered one above the highest; for example, with the highest at 7 it gets 8.
    z.ZoneNO = m_bll.GetMaxZoneNO() + 1;
    // Counts as success only when the save reports exactly 1.
    return m_bll.SQL.SaveControllerZone(z) == 1;
}

bool TZoneTreeSource::deleteRow(int id)
{
    return m_bll.DeleteZone(id);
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
    // The dialog works on the manager's own source, so its changes go through TZoneTreeSource.
    return new TfmZoneModify(source(), this);
}
