#include "BllPathSource.h"

#include "bll/KVBLL.h"

TBllPathSource::TBllPathSource(TKVBLL& bll, const QString& noun, const QString& caption)
    : m_bll(bll)
    , m_noun(noun)
{
    m_texts.managerCaption = caption;
    m_texts.addTop = QStringLiteral("添加最高级%1").arg(noun);
    m_texts.addSub = QStringLiteral("添加下级%1").arg(noun);
    m_texts.modify = QStringLiteral("修改%1").arg(noun);
    m_texts.remove = QStringLiteral("删除选定%1").arg(noun);
    m_texts.selectedLabel = QStringLiteral("选定%1：").arg(noun);
    m_texts.nameLabel = QStringLiteral("%1名称").arg(noun);
    m_texts.emptyName = QStringLiteral("%1名不能为空！").arg(noun);
    m_texts.duplicateName = QStringLiteral("%1名不能重复！").arg(noun);
    m_texts.deleteQuestion = QStringLiteral("确定需要删除%1【").arg(noun) + QStringLiteral("%1】吗？");
}

bool TBllPathSource::rename(int id, const QString& shortName, QString* error)
{
    if (renameRow(id, shortName))
        return true;
    *error = QStringLiteral("修改%1失败：%2").arg(m_noun, m_bll.SQL.LastError);
    return false;
}

int TBllPathSource::add(int parentID, const QString& shortName, QString* error)
{
    QString full = shortName;
    if (parentID > 0) {
        QString parent;
        if (!parentName(parentID, &parent)) {
            *error = QStringLiteral("上级%1已不存在").arg(m_noun);
            return 0;
        }
        full = parent + QLatin1Char('\\') + shortName;
    }
    if (!insertRow(full) || m_bll.SQL.LastInsertID <= 0) {
        *error = QStringLiteral("添加%1失败：%2").arg(m_noun, m_bll.SQL.LastError);
        return 0;
    }
    const int id = m_bll.SQL.LastInsertID;
    added(id, full);
    reload();
    return id;
}

bool TBllPathSource::remove(int id, QString* error)
{
    const QString full = storedName(id);
    if (!deleteRow(id)) {
        *error = QStringLiteral("删除%1失败：%2").arg(m_noun, m_bll.SQL.LastError);
        return false;
    }
    removed(id, full);
    return true;
}
