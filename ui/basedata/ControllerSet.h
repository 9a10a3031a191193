#pragma once
#include <QDialog>
#include <QList>
#include <memory>

#include "db/Records.h"

namespace Ui {
class ControllerSet;
}
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QWidget;
class TfmZoneManagerForm;

// The controller dialog: step 1 the controller, step 2 its doors and readers
// on the page of its door count.
class TfmControllerSet : public QDialog {
    Q_OBJECT
public:
    explicit TfmControllerSet(QWidget* parent = nullptr);
    ~TfmControllerSet() override;

    // mode 1 modify, 2 add.
    int ShowDialog(int mode, int controllerNO);
    // Everything ShowDialog does before running the dialog.
    void Prepare(int mode, int controllerNO);

    void bt1Click();
    void bt3Click();
    void LoadZoneChoices();
    void ShowDoorPage(int doorCount);
    bool ReadDoorPage(int doorCount);

    int step() const { return m_step; }
    const t_b_ControllerRecord& controller() const { return m_controller; }
    const t_b_DoorRecordList& doors() const { return m_doors; }
    const t_b_ReaderRecordList& readers() const { return m_readers; }

    // Door rows and reader rows of a door page.
    struct DoorRow {
        QLineEdit* name;
        QButtonGroup* control;
        QSpinBox* delay;
        QCheckBox* enabled;
    };
    struct ReaderRow {
        QComboBox* nature;
        QCheckBox* attend;
    };
    struct DoorPage {
        QWidget* page = nullptr;
        QList<DoorRow> doors;
        QList<ReaderRow> readers;
    };
    const DoorPage& doorPage(int doorCount) const;
    TfmZoneManagerForm* zoneManager() const { return m_zoneManager; }

    // Radio index of a stored door control code and back.
    static int ControlIndex(int doorControl);
    static int ControlCode(int index);

private:
    DoorPage bindDoorPage(int doorCount);
    bool step1();
    bool step2();
    void showIpPanel();

    int m_mode = 2;
    int m_step = 1;
    int m_doorCount = 0;
    t_b_ControllerRecord m_controller;
    t_b_DoorRecordList m_doors;
    t_b_ReaderRecordList m_readers;

    std::unique_ptr<Ui::ControllerSet> ui;
    DoorPage m_pages[3];
    TfmZoneManagerForm* m_zoneManager = nullptr;
};
