#pragma once
// Zones: the zone manager and its name dialog over the zone cache.
#include "common/PathTree.h"

class TKVBLL;

// The zones of the business layer as a tree of full-path names.
class TZoneTreeSource final : public TPathTreeSource {
public:
    explicit TZoneTreeSource(TKVBLL& bll);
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

class TfmZoneModify final : public TPathNameDialog {
    Q_OBJECT
public:
    TfmZoneModify(TPathTreeSource& source, QWidget* parent);
};

class TfmZoneManagerForm final : public TPathTreeManager {
    Q_OBJECT
public:
    explicit TfmZoneManagerForm(QWidget* parent = nullptr);
    ~TfmZoneManagerForm() override;

protected:
    TPathNameDialog* createNameDialog() override;
};
