#pragma once
// A path tree kept in one table of the business layer (zones, departments):
// the texts, the add / rename / delete steps and their messages, built from
// the noun of the rows; each table supplies only its own reads and writes.
#include "common/PathTree.h"

class TKVBLL;

class TBllPathSource : public TPathTreeSource {
public:
    // noun: "区域", "部门"; caption: the manager dialog's caption.
    TBllPathSource(TKVBLL& bll, const QString& noun, const QString& caption);
    const Texts& texts() const override { return m_texts; }
    bool rename(int id, const QString& shortName, QString* error) override;
    int add(int parentID, const QString& shortName, QString* error) override;
    bool remove(int id, QString* error) override;

protected:
    virtual bool renameRow(int id, const QString& shortName) = 0;
    // The stored full name of parentID; false when the row is gone.
    virtual bool parentName(int parentID, QString* fullName) = 0;
    // Saves a new row; true when one row was written.
    virtual bool insertRow(const QString& fullName) = 0;
    virtual bool deleteRow(int id) = 0;
    // After a row was added (before the cache reloads) or deleted.
    virtual void added(int /*id*/, const QString& /*fullName*/) {}
    virtual void removed(int /*id*/, const QString& /*fullName*/) {}

    TKVBLL& m_bll;

private:
    QString m_noun;
    Texts m_texts;
};
