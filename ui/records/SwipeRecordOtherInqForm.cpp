/*
 * Lets the user tick readers of one zone and returns their IDs. ShowDialog clears the result,
 * LoadChoices reloads the controller, reader and zone caches and fills the zone combo, and
 * ListReaders rebuilds the grid whenever the zone changes. 查询 joins the ticked IDs with commas and
 * accepts, while 退出 clears the result and rejects.
 */
#include "SwipeRecordOtherInqForm.h"
#include "ui_SwipeRecordOtherInqForm.h"

#include <QHeaderView>

#include "bll/KVBLL.h"
#include "common/EditionTexts.h"
#include "common/FormHelpers.h"
#include "common/ProgramKind.h"

TfmSwipeRecordOtherInqForm::TfmSwipeRecordOtherInqForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SwipeRecordOtherInqForm>())
{
    ui->setupUi(this);
    ApplyEnglishCaptions(this, {{"权限管理", "Readers"}, {"选定的区域", "Zone"}, {"选择所有", "Select All"},
                                {"取消所有", "Clear All"}, {"查询", "Query"}, {"退出", "Exit"}});
    PaintDarkGrey(this);
    ui->gd1Doors->horizontalHeader()->setStretchLastSection(true);
    ui->gd1Doors->verticalHeader()->hide();
    // Changing the zone rebuilds the grid, so ticks made in the previous zone are lost.
    connect(ui->cbbAreas, &QComboBox::currentIndexChanged, this, [this] { ListReaders(); });
    connect(ui->bt9, &QPushButton::clicked, this, [this] { setAllTicked(true); });
    connect(ui->bt12, &QPushButton::clicked, this, [this] { setAllTicked(false); });
    connect(ui->bt1, &QPushButton::clicked, this, [this] { bt1Click(); });
    connect(ui->bt2, &QPushButton::clicked, this, [this] {
        // Clearing here makes a closed dialog give "", which the page reads as every reader.
        m_result.clear();
        reject();
    });
}

TfmSwipeRecordOtherInqForm::~TfmSwipeRecordOtherInqForm() = default;

QComboBox* TfmSwipeRecordOtherInqForm::areas() const
{
    return ui->cbbAreas;
}

QTableWidget* TfmSwipeRecordOtherInqForm::readers() const
{
    return ui->gd1Doors;
}

QPushButton* TfmSwipeRecordOtherInqForm::button(const char* name) const
{
    return findChild<QPushButton*>(QLatin1String(name));
}

QString TfmSwipeRecordOtherInqForm::ShowDialog()
{
    m_result.clear();
    LoadChoices();
    exec();
    return m_result;
}

void TfmSwipeRecordOtherInqForm::LoadChoices()
{
    if (BLL) {
        BLL->LoadControllerCache();
        BLL->LoadReaderCache();
        BLL->LoadZoneCache();
    }
    // The blocker keeps clear and addItem from firing ListReaders on a half-filled combo; it is
    // called once at the end instead.
    const QSignalBlocker block(ui->cbbAreas);
    ui->cbbAreas->clear();
    // Item 0 carries zone ID 0 for all zones; each zone item carries its ZoneID as data, read back
    // by ListReaders.
    ui->cbbAreas->addItem(EditionText("(所有区域)", "(All Zones)"), 0);
    if (BLL)
        for (const t_b_Controller_ZoneRecord& z : BLL->ZoneList.Items)
            ui->cbbAreas->addItem(z.ZoneName, z.ZoneID);
    ui->cbbAreas->setCurrentIndex(0);
    ui->gd1Doors->setHorizontalHeaderLabels({QString(), EditionText("读卡器", "Reader"), EditionText("门序号", "Reader ID")});
    ListReaders();
}

void TfmSwipeRecordOtherInqForm::ListReaders()
{
    QTableWidget* grid = ui->gd1Doors;
    // Rows are dropped first, so without a business layer the grid stays empty.
    grid->setRowCount(0);
    if (!BLL)
        return;
    const int zone = ui->cbbAreas->currentData().toInt();
    for (const t_b_ReaderRecord& r : BLL->ReaderList.Items) {
        if (!BLL->IsControllerInZone(r.ControllerID, zone))
            continue;
        const int row = grid->rowCount();
        grid->insertRow(row);
        auto* tick = new QTableWidgetItem;
        // Without ItemIsEditable, column 0 can only be ticked, not typed into.
        tick->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        tick->setCheckState(Qt::Unchecked);
        grid->setItem(row, 0, tick);
        grid->setItem(row, 1, new QTableWidgetItem(r.ReaderName));
        // Column 2 holds the reader ID as text; bt1Click reads it back from there.
        grid->setItem(row, 2, new QTableWidgetItem(QString::number(r.ReaderID)));
    }
}

void TfmSwipeRecordOtherInqForm::setAllTicked(bool ticked)
{
    for (int row = 0; row < ui->gd1Doors->rowCount(); ++row)
        ui->gd1Doors->item(row, 0)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void TfmSwipeRecordOtherInqForm::bt1Click()
{
    QStringList ids;
    for (int row = 0; row < ui->gd1Doors->rowCount(); ++row)
        if (ui->gd1Doors->item(row, 0)->checkState() == Qt::Checked)
            ids << ui->gd1Doors->item(row, 2)->text();
    m_result = ids.join(QLatin1Char(','));
    accept();
}
