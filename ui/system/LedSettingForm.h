#pragma once
#include <QDialog>
#include <memory>

#include "db/Records.h"
#include "led/LedDefine.h"

namespace Ui {
class LedSettingForm;
}
class QStandardItemModel;
class LedReaderModel;

// The LED information screen settings: entrance and exit readers, the
// swipe line and the statistics lines, kept in Led.ini.
class TfmLedSettingForm : public QDialog {
    Q_OBJECT
public:
    explicit TfmLedSettingForm(QWidget* parent = nullptr);
    ~TfmLedSettingForm() override;

    // True when the settings were saved.
    bool ShowDialog();
    void Load();
    void bt1Click();
    void bt3Click();
    void btn1Click();
    void btn3Click();
    void cbbTotalSelect();
    void gd2DblClick();

    // The settings the controls hold; false with the message when a value is out of range.
    bool ReadControls(TLedConfig& config, QString* error) const;

    Ui::LedSettingForm* form() const { return ui.get(); }
    LedReaderModel* readerModel() const { return m_readers; }
    QStandardItemModel* totalModel() const { return m_totals; }
    bool result() const { return m_result; }

private:
    void setTotalRow(int row, int program, const QString& setting);

    std::unique_ptr<Ui::LedSettingForm> ui;
    LedReaderModel* m_readers = nullptr;
    QStandardItemModel* m_totals = nullptr;
    t_b_GroupRecordList m_groups;
    bool m_result = false;
};

// The readers of gd1: ID, controller serial, name, entrance and exit check
// boxes; a reader is an entrance or an exit, not both.
#include <QAbstractTableModel>
#include <vector>

class LedReaderModel : public QAbstractTableModel {
public:
    struct Row {
        int readerId = 0;
        int controllerSN = 0;
        QString name;
        bool in = false;
        bool out = false;
    };
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<Row> rows);
    const std::vector<Row>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<Row> m_rows;
};
