#pragma once
// Zones: the zone manager and its name dialog over the zone cache.
#include "common/BllPathSource.h"

class TKVBLL;

// The zones of the business layer as a tree of full-path names.
class TZoneTreeSource final : public TBllPathSource {
public:
    explicit TZoneTreeSource(TKVBLL& bll);
    void reload() override;
    QList<TPathNode> nodes() const override;
    QString storedName(int id) override;

protected:
    bool renameRow(int id, const QString& shortName) override;
    bool parentName(int parentID, QString* fullName) override;
    bool insertRow(const QString& fullName) override;
    bool deleteRow(int id) override;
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
