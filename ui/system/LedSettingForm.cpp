/*
 * Edits the LED display settings held in LedConfig. Load fills a reader grid with in and out check
 * boxes, a department combo, a grid of statistics lines and the swipe-display fields from
 * LedConfig and the business layer's caches. The department button adds tokens to the line
 * setting, btn3Click writes the edited line into the lines grid, and a double-click copies a line
 * back into the fields. On confirm, ReadControls validates hosts, program numbers and area into a
 * copy that is applied, saved and, when enabled, followed by starting the LED send thread.
 */
#include "LedSettingForm.h"

#include "ui_LedSettingForm.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/IniFile.h"
#include "common/Prompt.h"
#include "common/PubUtils.h"
#include "led/LedShowThread2.h"
#include "common/ProgramKind.h"

#include <QHeaderView>
#include <QRegularExpression>
#include <QStandardItemModel>

namespace {

// The stored code is the combo index, so the entries must stay in code order 0 to 3; Load shows
// stored values of 4 or more as no selection.
const char* const kEffects[] = {"0-》翻页 ", "1-》上移 ", "2-》下移 ", "3-》左移"};
const char* const kSpeeds[] = {"速度0（最慢）", "速度1", "速度2", "速度3（推荐）", "速度4",
                               "速度5",         "速度6", "速度7", "速度8",         "速度9（最快）"};
// Program numbers of statistics lines must be 0..15; btn3Click and ReadControls both check it.
constexpr int kMaxStatisticsProgram = 15;
constexpr int kMaxSwipeProgram = 255; // sent as one byte

void warn(const QString& text)
{
    Prompt().message(text, EditionText("系统提示", "Information"), PromptService::Icon::Warning);
}

// The whole text as an integer, or the default.
int toIntDef(const QString& text, int def)
{
    int v = 0;
    // The text is trimmed first, so surrounding spaces are accepted; anything ParseIntStrict
    // rejects gives def.
    return ParseIntStrict(text.trimmed(), &v) ? v : def;
}

// An IPv4 address, or a host name of letters, digits and hyphens in labels
// (a name of digits and dots only must be an address).
bool isLedHost(const QString& host)
{
    // An empty string is refused even if IsValidIP accepts it.
    if (IsValidIP(host) && !host.isEmpty())
        return true;
    // Total length 1..253; each label 1..63 characters, starting and ending with a letter or digit
    // and with hyphens only inside, so "led-1.local" matches and "-led" does not.
    static const QRegularExpression name(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"));
    static const QRegularExpression numeric(QStringLiteral("^[0-9.]+$"));
    return name.match(host).hasMatch() && !numeric.match(host).hasMatch();
}

// Every entry an IPv4 address or a host name.
bool checkHosts(const QString& ips, const QString& what, QString* error)
{
    // An empty list loops zero times and returns true, so an empty host field passes.
    for (const QString& host : LedHostList(ips)) {
        if (!isLedHost(host)) {
            *error = QStringLiteral("%1的Led屏IP地址有误：%2").arg(what, host);
            return false;
        }
    }
    return true;
}

void fillCombo(QComboBox* box, const char* const* items, int count)
{
    box->clear();
    for (int i = 0; i < count; ++i)
        box->addItem(QString::fromUtf8(items[i]));
}

quint8 comboCode(const QComboBox* box)
{
    // No selection (index -1) is stored as 0, the first effect or speed.
    return static_cast<quint8>(std::max(0, box->currentIndex()));
}

QString preview(const QString& setting)
{
    // Without a business layer the preview shows the raw setting text.
    return BLL ? BLL->FormatInOutCountText(setting) : setting;
}

} // namespace

// ---- reader grid ----------------------------------------------------------------------

void LedReaderModel::setRows(std::vector<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int LedReaderModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no rows or columns below it.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LedReaderModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 5;
}

QVariant LedReaderModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const Row& r = m_rows[static_cast<size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            return r.readerId;
        case 1:
            return r.controllerSN;
        case 2:
            return r.name;
        default:
            return {};
        }
    }
    // Columns 3 and 4 hold the in and out flags as check states only, with no display text.
    if (role == Qt::CheckStateRole && index.column() >= 3)
        return (index.column() == 3 ? r.in : r.out) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool LedReaderModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() < 3)
        return false;
    Row& r = m_rows[static_cast<size_t>(index.row())];
    // Only Qt::Checked counts as on; a partially checked value clears the flag.
    const bool on = value.toInt() == Qt::Checked;
    // Any change of one box clears the other of the row.
    if (index.column() == 3) {
        r.in = on;
        r.out = false;
    } else {
        r.out = on;
        r.in = false;
    }
    // Both check columns are signalled because the change to one clears the other.
    emit dataChanged(this->index(index.row(), 3), this->index(index.row(), 4), {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags LedReaderModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the two check columns are user-checkable; no column is editable.
    if (index.column() >= 3)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant LedReaderModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const char* const headings[] = {"序号", "控制器SN", "读卡器", "进门", "出门"};
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 4)
        return QAbstractTableModel::headerData(section, orientation, role);
    return QString::fromUtf8(headings[section]);
}

// ---- dialog ------------------------------------------------------------------------

TfmLedSettingForm::TfmLedSettingForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::LedSettingForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmLedSettingForm"));
    // Both models are parented to the dialog and are freed with it.
    m_readers = new LedReaderModel(this);
    ui->gd1->setModel(m_readers);
    ui->gd1->verticalHeader()->setVisible(false);
    ui->gd1->verticalHeader()->setDefaultSectionSize(20);
    m_totals = new QStandardItemModel(0, 4, this);
    m_totals->setHorizontalHeaderLabels(
        {QStringLiteral("行数"), QStringLiteral("节目序号"), QStringLiteral("显示参数"), QStringLiteral("显示内容预览")});
    ui->gd2->setModel(m_totals);
    ui->gd2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ui->gd2->setSelectionBehavior(QAbstractItemView::SelectRows);
    ui->gd2->setSelectionMode(QAbstractItemView::SingleSelection);
    ui->gd2->horizontalHeader()->setStretchLastSection(true);
    ui->gd2->verticalHeader()->setVisible(false);

    fillCombo(ui->cbbAction, kEffects, 4);
    fillCombo(ui->cbbAction_Total, kEffects, 4);
    fillCombo(ui->cbbSpeed, kSpeeds, 10);
    fillCombo(ui->cbbSpeed_Total, kSpeeds, 10);
    // Items run from 0 to kLedTotalLineCapacity, so the current index equals the number of
    // statistics lines.
    for (int i = 0; i <= kLedTotalLineCapacity; ++i)
        ui->cbbTotal->addItem(QString::number(i));

    connect(ui->bt1, &QPushButton::clicked, this, &TfmLedSettingForm::bt1Click);
    connect(ui->bt2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->bt3, &QPushButton::clicked, this, &TfmLedSettingForm::bt3Click);
    // btn2 runs btn1Click, which adds the chosen department's token to the line setting.
    connect(ui->btn2, &QPushButton::clicked, this, &TfmLedSettingForm::btn1Click);
    connect(ui->btn3, &QPushButton::clicked, this, &TfmLedSettingForm::btn3Click);
    connect(ui->cbbTotal, &QComboBox::activated, this, &TfmLedSettingForm::cbbTotalSelect);
    connect(ui->gd2, &QAbstractItemView::doubleClicked, this, &TfmLedSettingForm::gd2DblClick);
    // A statistics line goes into the grid by its own button, not by "确定".
    for (QLineEdit* field : {ui->edtId, ui->edtArea_Total, ui->edtSetting_Total})
        EnterPresses(field, ui->btn3);
    // Enter in the department combo adds its token instead of confirming the dialog.
    EnterPresses(ui->cbbGroup, ui->btn2);
}

TfmLedSettingForm::~TfmLedSettingForm() = default;

bool TfmLedSettingForm::ShowDialog()
{
    Load();
    exec();
    return m_result;
}

void TfmLedSettingForm::setTotalRow(int row, int program, const QString& setting)
{
    // Grows the model as needed; writing row 3 into a two-row grid makes four rows and leaves row
    // 2 without items.
    if (row >= m_totals->rowCount())
        m_totals->setRowCount(row + 1);
    m_totals->setItem(row, 0, new QStandardItem(QString::number(row + 1)));
    m_totals->setItem(row, 1, new QStandardItem(QString::number(program)));
    m_totals->setItem(row, 2, new QStandardItem(setting));
    m_totals->setItem(row, 3, new QStandardItem(preview(setting)));
}

void TfmLedSettingForm::Load()
{
    const TLedConfig& c = LedConfig;
    // 1. Readers.
    std::vector<LedReaderModel::Row> rows;
    if (BLL) {
        // Both caches are reloaded before ReaderList is read, so the grid reflects the current
        // database.
        BLL->LoadControllerCache();
        BLL->LoadReaderCache();
        rows.reserve(static_cast<size_t>(BLL->ReaderList.Count));
        for (const t_b_ReaderRecord& r : BLL->ReaderList.Items) {
            t_b_ControllerRecord controller;
            // A reader whose controller is not found shows serial number 0.
            const int sn = BLL->GetController(r.ControllerID, controller) ? controller.ControllerSN : 0;
            rows.push_back({r.ReaderID, sn, r.ReaderName, c.In_DoorIds.contains(r.ReaderID),
                            c.Out_DoorIds.contains(r.ReaderID)});
        }
    }
    m_readers->setRows(std::move(rows));
    // 2.
    m_result = false;
    // 3. Departments.
    m_groups.clear();
    if (BLL)
        BLL->SQL.GetGroupList({}, "order by f_GroupID", m_groups, 1000);
    ui->cbbGroup->clear();
    // The total entry takes index 0, so group i sits at combo index i + 1; btn1Click relies on
    // this offset.
    ui->cbbGroup->addItem(QStringLiteral("%%@Total%%=总数 xxx人"));
    for (const t_b_GroupRecord& g : m_groups.Items)
        ui->cbbGroup->addItem(QStringLiteral("%1 %@%2%=%3 xxx人").arg(g.GroupID).arg(g.GroupID).arg(g.GroupName));
    // No initial selection, so btn1Click warns until a department is chosen.
    ui->cbbGroup->setCurrentIndex(-1);
    // 4. Statistics lines.
    ui->edtIps_Total->setText(c.TotalLedIps);
    ui->edtDelayTime1_Total->setText(QString::number(c.TotalLedDelayTime1));
    ui->cbbAction_Total->setCurrentIndex(c.TotalLedAction < 4 ? c.TotalLedAction : -1);
    ui->cbbSpeed_Total->setCurrentIndex(c.TotalLedSpeed < 10 ? c.TotalLedSpeed : -1);
    // A stored count above kLedTotalLineCapacity shows only that many lines, and a negative one
    // shows none.
    const int lines = std::clamp(c.TotalConfigList.Count, 0, kLedTotalLineCapacity);
    ui->cbbTotal->setCurrentIndex(lines);
    m_totals->setRowCount(0);
    for (int n = 0; n < lines; ++n)
        setTotalRow(n, c.TotalConfigList.Items[n].Area, c.TotalConfigList.Items[n].Setting);
    // 5.
    ui->ckb2->setChecked(c.DailyClear);
    ui->ckb1->setChecked(c.SynTime);
    ui->ckbEnabled->setChecked(c.Enabled);
    // 6. Swipe line.
    ui->edtIP->setText(c.LedIps);
    ui->edtDelayTime->setText(QString::number(c.LedDelayTime1));
    ui->cbbAction->setCurrentIndex(c.LedAction < 4 ? c.LedAction : -1);
    ui->cbbSpeed->setCurrentIndex(c.LedSpeed < 10 ? c.LedSpeed : -1);
    ui->edtArea->setText(QString::number(c.Area));
    ui->edtInOK->setText(c.In_ok);
    ui->edtInError->setText(c.In_error);
    ui->edtOutOK->setText(c.Out_ok);
    ui->edtOutError->setText(c.Out_error);
    ui->pgc1->setCurrentIndex(0);
}

void TfmLedSettingForm::cbbTotalSelect()
{
    // Shrinking drops the removed rows with their content; growing adds rows numbered 1-based with
    // no program or setting.
    const int count = std::max(0, ui->cbbTotal->currentIndex());
    m_totals->setRowCount(count);
    for (int n = 0; n < count; ++n)
        m_totals->setItem(n, 0, new QStandardItem(QString::number(n + 1)));
}

void TfmLedSettingForm::gd2DblClick()
{
    // The grid allows a single selection, so this returns only when nothing is selected.
    const QModelIndexList selected = ui->gd2->selectionModel()->selectedRows();
    if (selected.size() != 1)
        return;
    const int row = selected.first().row();
    auto cell = [this, row](int column) {
        const QStandardItem* item = m_totals->item(row, column);
        return item ? item->text() : QString();
    };
    // btn3Click later writes these three fields back into the grid row given by the line number.
    ui->edtId->setText(cell(0));
    ui->edtArea_Total->setText(cell(1));
    ui->edtSetting_Total->setText(cell(2));
}

void TfmLedSettingForm::btn1Click()
{
    const int index = ui->cbbGroup->currentIndex();
    if (index < 0) {
        warn(QStringLiteral("请选择需要添加显示的部门"));
        return;
    }
    // The token is "%@Total%" or "%@" plus the GroupID plus "%", e.g. "%@7%" for group 7.
    const QString token = index == 0 ? QStringLiteral("%@Total%")
                                     : QStringLiteral("%@%1%").arg(m_groups.Items[static_cast<size_t>(index - 1)].GroupID);
    const QString text = ui->edtSetting_Total->text();
    if (text.contains(token)) {
        warn(QStringLiteral("此参数已经添加显示"));
        return;
    }
    // Appended after one space, or placed alone when the setting is empty.
    ui->edtSetting_Total->setText(text.isEmpty() ? token : text + QLatin1Char(' ') + token);
}

void TfmLedSettingForm::btn3Click()
{
    // A blank or invalid line number becomes 0 and fails the range check; a blank program number
    // becomes 1.
    const int line = toIntDef(ui->edtId->text(), 0);
    const int program = toIntDef(ui->edtArea_Total->text(), 1);
    // The line must lie between 1 and the count chosen in cbbTotal, so with 3 lines only 1..3 are
    // accepted.
    if (line < 1 || line > ui->cbbTotal->currentIndex()) {
        warn(QStringLiteral("行数值，错误"));
        return;
    }
    if (program < 0 || program > kMaxStatisticsProgram) {
        warn(QStringLiteral("节目序号错误(0-15)"));
        return;
    }
    setTotalRow(line - 1, program, ui->edtSetting_Total->text());
}

bool TfmLedSettingForm::ReadControls(TLedConfig& c, QString* error) const
{
    c.DailyClear = ui->ckb2->isChecked();
    c.SynTime = ui->ckb1->isChecked();

    c.TotalLedIps = ui->edtIps_Total->text();
    // Statistics hosts are checked first; the first invalid one stops the read with an error
    // naming its section.
    if (!checkHosts(c.TotalLedIps, QStringLiteral("统计数据显示"), error))
        return false;
    c.TotalLedAction = comboCode(ui->cbbAction_Total);
    c.TotalLedSpeed = comboCode(ui->cbbSpeed_Total);
    // A delay that is not a number becomes 20.
    c.TotalLedDelayTime1 = toIntDef(ui->edtDelayTime1_Total->text(), 20);
    const int lines = std::clamp(ui->cbbTotal->currentIndex(), 0, kLedTotalLineCapacity);
    // Reset first so entries beyond the new count do not keep earlier values.
    c.TotalConfigList = TTotalConfigList();
    c.TotalConfigList.Count = lines;
    for (int n = 0; n < lines; ++n) {
        const QStandardItem* program = m_totals->item(n, 1);
        const QStandardItem* setting = m_totals->item(n, 2);
        // A missing or blank program cell reads as 0, so rows added through cbbTotalSelect save
        // program 0 and an empty setting.
        const int area = toIntDef(program ? program->text() : QString(), 0);
        if (area < 0 || area > kMaxStatisticsProgram) {
            *error = QStringLiteral("第%1行的节目序号错误(0-15)").arg(n + 1);
            return false;
        }
        c.TotalConfigList.Items[n].Area = area;
        c.TotalConfigList.Items[n].Setting = setting ? setting->text() : QString();
    }

    c.Enabled = ui->ckbEnabled->isChecked();
    c.LedIps = ui->edtIP->text();
    if (!checkHosts(c.LedIps, QStringLiteral("刷卡显示"), error))
        return false;
    c.LedDelayTime1 = toIntDef(ui->edtDelayTime->text(), 20);
    c.LedAction = comboCode(ui->cbbAction);
    c.LedSpeed = comboCode(ui->cbbSpeed);
    // A blank area becomes 0; the valid range is 0..255.
    c.Area = toIntDef(ui->edtArea->text(), 0);
    if (c.Area < 0 || c.Area > kMaxSwipeProgram) {
        *error = QStringLiteral("显示位置错误(0-%1)").arg(kMaxSwipeProgram);
        return false;
    }
    c.In_ok = ui->edtInOK->text();
    c.In_error = ui->edtInError->text();
    c.Out_ok = ui->edtOutOK->text();
    c.Out_error = ui->edtOutError->text();

    // At most 100 of each, in grid order.
    c.In_DoorIds.clear();
    c.Out_DoorIds.clear();
    // setData keeps at most one flag per row, so a reader never lands in both lists.
    for (const LedReaderModel::Row& r : m_readers->rows()) {
        if (r.in)
            c.In_DoorIds.append(r.readerId);
        if (r.out)
            c.Out_DoorIds.append(r.readerId);
    }
    return true;
}

void TfmLedSettingForm::bt1Click()
{
    ui->bt1->setEnabled(false);
    // A copy is edited, so a failed validation leaves LedConfig unchanged.
    TLedConfig edited = LedConfig;
    QString error;
    if (!ReadControls(edited, &error)) {
        warn(error);
        ui->bt1->setEnabled(true);
        return;
    }
    // Applied before saving, so if the save fails the edited values remain in LedConfig.
    ApplyLedConfig(edited);
    if (!SaveLedConfig(&error)) {
        Prompt().message(EditionText("Led参数保存失败：%1", "LED settings not saved: %1").arg(error), EditionText("系统提示", "Information"),
                         PromptService::Icon::Error);
        ui->bt1->setEnabled(true);
        return;
    }
    warn(QStringLiteral("Led参数设置成功，需开启“实时监控”才能显示刷卡数据!"));
    // The send thread starts only when the display is enabled in the saved settings.
    if (LedConfig.Enabled)
        StartLedSendThread();
    // Set only after a successful save; ShowDialog returns this value.
    m_result = true;
    ui->bt1->setEnabled(true);
    accept();
}

void TfmLedSettingForm::bt3Click()
{
    ui->bt3->setEnabled(false);
    // No is the default answer, and the reset is also skipped when there is no business layer.
    if (Prompt().question(EditionText("确定需要重置（清零）各部门的统计数据吗？", "Are you sure to reset the statistics of every department?"), EditionText("系统提示", "Information"),
                          PromptService::Buttons::YesNo, PromptService::Answer::No)
            == PromptService::Answer::Yes
        && BLL) {
        BLL->ResetInOutCounters();
        ShowInfo(EditionText("统计数据已清零", "Statistics reset"));
    }
    ui->bt3->setEnabled(true);
}
