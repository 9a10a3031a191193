/*
 * Holds the table-independent half of a path-tree source. The constructor builds every caption and
 * message from the noun. rename, add and remove call the subclass's row steps and turn a failure
 * into a message that quotes the SQL layer's last error. A child's full name is its parent's full
 * name, a backslash, and its short name: "B" under "A" is stored as "A\B".
 */
#include "BllPathSource.h"

#include "common/EditionTexts.h"

#include "bll/KVBLL.h"
#include "common/ProgramKind.h"

TBllPathSource::TBllPathSource(TKVBLL& bll, const QString& noun, const QString& caption)
    : m_bll(bll)
    , m_noun(IsEnglishEdition() ? EditionCaption(noun).toLower() : noun) // as messages name it
{
    m_texts.managerCaption = caption;
    // The English edition names the noun in English: "Department" in captions, "department" in sentences.
    const QString title = EditionCaption(noun);
    m_texts.addTop = EditionText("添加最高级%1", "Add Top %1").arg(title);
    m_texts.addSub = EditionText("添加下级%1", "Add Sub-%1").arg(m_noun);
    m_texts.modify = EditionText("修改%1", "Modify %1").arg(title);
    m_texts.remove = EditionText("删除选定%1", "Delete %1").arg(title);
    m_texts.selectedLabel = EditionText("选定%1：", "Selected %1:").arg(title);
    m_texts.nameLabel = EditionText("%1名称", "%1 Name").arg(title);
    m_texts.emptyName = EditionText("%1名不能为空！", "The %1 name must not be empty!").arg(m_noun);
    m_texts.duplicateName = EditionText("%1名不能重复！", "The %1 name is already used!").arg(m_noun);
    m_texts.deleteQuestion = EditionText("确定需要删除%1【", "Are you sure to delete the %1 [").arg(m_noun)
        + EditionText("%1】吗？", "%1]?");
}

bool TBllPathSource::rename(int id, const QString& shortName, QString* error)
{
    // On failure error must point somewhere, since it is written without a check; this holds for
    // add and remove too.
    if (renameRow(id, shortName))
        return true;
    *error = EditionText("修改%1失败：%2", "The %1 was not modified: %2").arg(m_noun, m_bll.SQL.LastError);
    return false;
}

int TBllPathSource::add(int parentID, const QString& shortName, QString* error)
{
    QString full = shortName;
    // A parentID of zero or less means a top-level row, stored under its short name alone.
    if (parentID > 0) {
        QString parent;
        if (!parentName(parentID, &parent)) {
            *error = EditionText("上级%1已不存在", "The parent %1 no longer exists").arg(m_noun);
            return 0;
        }
        full = parent + QLatin1Char('\\') + shortName;
    }
    // A write that reports success but yields no positive ID also counts as failure, because 0 is
    // the value that signals failure to the caller.
    if (!insertRow(full) || m_bll.SQL.LastInsertID <= 0) {
        *error = EditionText("添加%1失败：%2", "The %1 was not added: %2").arg(m_noun, m_bll.SQL.LastError);
        return 0;
    }
    const int id = m_bll.SQL.LastInsertID;
    // The hook runs before the cache reloads, as the header requires.
    added(id, full);
    reload();
    return id;
}

bool TBllPathSource::remove(int id, QString* error)
{
    // The full name is read before the row is deleted, because afterwards there is nothing to read
    // it from; removed() gets it.
    const QString full = storedName(id);
    if (!deleteRow(id)) {
        *error = EditionText("删除%1失败：%2", "The %1 was not deleted: %2").arg(m_noun, m_bll.SQL.LastError);
        return false;
    }
    removed(id, full);
    return true;
}
