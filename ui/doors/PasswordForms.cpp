/*
 * Two dialogs are defined here. The first changes one cardholder's PIN. The second manages
 * passwords on four tabs: per-reader card-plus-PIN switches, the cardholders' PIN state, super
 * passwords for one reader or for all readers, and per-reader switches for opening with a card
 * number and a PIN. A reader switch is saved as soon as its box is toggled, through onToggle and
 * SaveReaderSwitch, and super passwords are added and deleted at once. Load rebuilds the combo
 * lists from the caches and refills every grid; the constructor and each ShowDialog call it.
 */
#include "PasswordForms.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "CheckRowsModel.h"
#include "DoorWidgets.h"
#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/PickLists.h"
#include "common/Prompt.h"
#include "common/WaitCursor.h"
#include "settings/PubData.h"

#include "NumberedMessage.h"
#include "common/ProgramKind.h"

namespace {

// The text as a number; 0 when it is not one.
int numberOf(const QString& text)
{
    // Text that is not a number, including one beyond the int range, gives 0, which every caller
    // then rejects as out of range.
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? v : 0;
}

} // namespace

// ---- one cardholder's PIN ---------------------------------------------------------------------------

TfmModifyPinForm::TfmModifyPinForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmModifyPinForm"));
    edtPIn1 = DoorPasswordEdit("edtPIn1", this);
    edtPIn2 = DoorPasswordEdit("edtPIn2", this);
    BuildPasswordPairForm(this, edtPIn1, QStringLiteral("新密码："), edtPIn2, QStringLiteral("重输新密码："),
                          [this] { bt1Click(); });
}

bool TfmModifyPinForm::Open(int consumerID)
{
    // When the consumer cannot be read, the reason is shown and false is returned, so ShowDialog
    // does not open the dialog.
    if (!ReportUnread(BLL->SQL.GetConsumerByID(consumerID, consumer), EditionText("用户不存在", "The user does not exist")))
        return false;
    setWindowTitle(EditionText("修改密码：[%1]", "Modify Password: [%1]").arg(consumer.ConsumerName));
    // The edits are cleared on each opening so an earlier entry does not remain.
    edtPIn1->clear();
    edtPIn2->clear();
    return true;
}

void TfmModifyPinForm::ShowDialog(int consumerID)
{
    if (Open(consumerID))
        exec();
}

void TfmModifyPinForm::bt1Click()
{
    if (edtPIn1->text().isEmpty()) {
        ShowInputErrorNumbered(18, QStringLiteral("请输入新密码！"));
        edtPIn1->setFocus();
        return;
    }
    if (edtPIn1->text() != edtPIn2->text()) {
        ShowInputErrorNumbered(19, QStringLiteral("2次输入的密码必须相同！"));
        edtPIn2->setFocus();
        return;
    }
    // Non-numeric text gives 0 and fails the range test, as does anything over six digits or below
    // 1. For example, "0123" gives 123 and passes, while "-5" and "1000000" fail.
    const int pin = numberOf(edtPIn1->text());
    if (pin <= 0 || pin > 999999) {
        ShowInputErrorNumbered(20, QStringLiteral("请输入大于0，不超过六位数的密码"));
        edtPIn1->setFocus();
        return;
    }
    // The change is made on a copy, so the loaded record stays as it was if the save fails.
    t_b_ConsumerRecord c = consumer;
    c.PIN = pin;
    c.RowState = 3;
    // Any result other than 1 counts as a failure; the dialog then stays open with what was typed.
    if (BLL->SQL.SaveConsumer(c) != 1) {
        ShowError(EditionText("密码没有保存：", "Password not saved: ") + BLL->SQL.LastError);
        return;
    }
    consumer = c;
    ShowInfoNumbered(21, QStringLiteral("修改成功！"));
    accept();
}

// ---- the password manager -----------------------------------------------------------------------------

TfmPasswordManagerForm::TfmPasswordManagerForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmPasswordManagerForm"));
    setWindowTitle(QStringLiteral("密码管理"));
    resize(820, 560);
    auto* layout = new QVBoxLayout(this);
    pgc1 = new QTabWidget(this);
    pgc1->setObjectName(QStringLiteral("pgc1"));
    layout->addWidget(pgc1, 1);

    auto grid = [this](const char* name) {
        auto* v = new QTableView(this);
        v->setObjectName(QLatin1String(name));
        return v;
    };
    // Both reader grids share these headers. Each puts its own first column in front, and
    // fillReaders stores the ReaderID there, so the switch column is 4.
    const QStringList readerHeads{QStringLiteral("所属控制器SN"), QStringLiteral("读卡器位置"), QStringLiteral("读卡器名称")};

    // Card plus PIN per reader.
    readers = new TCheckRowsModel(QStringList{QStringLiteral("读卡器编号")} + readerHeads + QStringList{QStringLiteral("刷卡+密码")},
                                  this);
    readers->setEditable(true);
    // The column is ignored because column 4 is the only box. The ReaderID is read back from
    // column 0 for the save. An error that RunShowingError shows leaves stored false, so the box
    // keeps its state.
    readers->onToggle = [this](int row, int, bool on) {
        bool stored = false;
        RunShowingError([&] { stored = SaveReaderSwitch(readers->cellInt(row, 0), false, on); });
        return stored;
    };
    gd1 = grid("gd1");
    SetupCheckGrid(gd1, readers);
    pgc1->addTab(gd1, QStringLiteral("刷卡+密码"));

    // The cardholders' PIN state.
    auto* userSheet = new QWidget(pgc1);
    auto* userLayout = new QVBoxLayout(userSheet);
    auto* userTop = new QHBoxLayout;
    cbbGroups = new QComboBox(userSheet);
    cbbGroups->setObjectName(QStringLiteral("cbbGroups"));
    userTop->addWidget(DoorLabel(QStringLiteral("部门"), userSheet));
    userTop->addWidget(cbbGroups, 1);
    userTop->addStretch();
    auto* bt5 = DoorButton("bt5", QStringLiteral("修改密码"), userSheet);
    userTop->addWidget(bt5);
    userLayout->addLayout(userTop);
    // FillUsers puts the ConsumerID in the last column, index 5.
    users = new TPickRowsModel({QStringLiteral("工号"), QStringLiteral("姓名"), QStringLiteral("卡号"), QStringLiteral("部门"),
                                QStringLiteral("用户密码"), QStringLiteral("序号")},
                               5, this);
    gd2 = grid("gd2");
    gd2->setModel(users);
    SetupPickGrid(gd2);
    gd2->setSelectionMode(QAbstractItemView::SingleSelection);
    userLayout->addWidget(gd2, 1);
    pgc1->addTab(userSheet, QStringLiteral("用户密码"));

    // Super passwords.
    auto* superSheet = new QWidget(pgc1);
    auto* superLayout = new QVBoxLayout(superSheet);
    // FillPasswords puts the password's Id in the last column, index 2.
    passwords = new TPickRowsModel({QStringLiteral("密码"), QStringLiteral("适用的读卡器"), QStringLiteral("序号")}, 2, this);
    gd3 = grid("gd3");
    gd3->setModel(passwords);
    SetupPickGrid(gd3);
    gd3->setSelectionMode(QAbstractItemView::SingleSelection);
    superLayout->addWidget(gd3, 1);
    auto* add = new QHBoxLayout;
    edt1 = DoorPasswordEdit("edt1", superSheet);
    cbbReaders = new QComboBox(superSheet);
    cbbReaders->setObjectName(QStringLiteral("cbbReaders"));
    auto* bt3 = DoorButton("bt3", QStringLiteral("添加"), superSheet);
    auto* bt4 = DoorButton("bt4", QStringLiteral("删除"), superSheet);
    add->addWidget(DoorLabel(QStringLiteral("密码："), superSheet));
    add->addWidget(edt1);
    add->addWidget(DoorLabel(QStringLiteral("适用于："), superSheet));
    add->addWidget(cbbReaders, 1);
    add->addWidget(bt3);
    add->addWidget(bt4);
    superLayout->addLayout(add);
    EnterPresses(edt1, bt3);
    EnterPresses(cbbReaders, bt3);
    superLayout->addWidget(DoorLabel(QStringLiteral("注意："), superSheet));
    superLayout->addWidget(DoorLabel(QStringLiteral("每个读卡器的密码个数不能超过4个；"), superSheet));
    superLayout->addWidget(DoorLabel(QStringLiteral("用户通过指定的密码键盘输入正常密码可直接开相应的门。"), superSheet));
    pgc1->addTab(superSheet, QStringLiteral("超级通行密码"));

    // Card number plus PIN per reader.
    inputReaders = new TCheckRowsModel(QStringList{QStringLiteral("序号")} + readerHeads
                                           + QStringList{QStringLiteral("启用输入\"*卡号*密码#\"开门")},
                                       this);
    inputReaders->setEditable(true);
    // This is the same as the first reader grid, but it saves the card-number switch instead of
    // the PIN switch.
    inputReaders->onToggle = [this](int row, int, bool on) {
        bool stored = false;
        RunShowingError([&] { stored = SaveReaderSwitch(inputReaders->cellInt(row, 0), true, on); });
        return stored;
    };
    gd4 = grid("gd4");
    SetupCheckGrid(gd4, inputReaders);
    pgc1->addTab(gd4, QStringLiteral("输入卡号+密码开门"));

    // The switches and passwords are already stored at this point, so OK only shows a notice and
    // closes.
    layout->addLayout(DoorDialogButtons(this, QStringLiteral("确定"), QStringLiteral("关闭"), [this] {
        ShowInfoNumbered(22, QStringLiteral("需上传设置后起效！"));
        accept();
    }));
    // bt3 is disabled while bt3Click runs and enabled again afterwards, also when bt3Click reports
    // an error.
    connect(bt3, &QPushButton::clicked, this, [this, bt3] {
        bt3->setEnabled(false);
        RunShowingError([this] { bt3Click(); });
        bt3->setEnabled(true);
    });
    connect(bt4, &QPushButton::clicked, this, [this] { RunShowingError([this] { bt4Click(); }); });
    connect(bt5, &QPushButton::clicked, this, [this] { RunShowingError([this] { bt5Click(); }); });
    connect(gd2, &QTableView::doubleClicked, this, [this] { RunShowingError([this] { bt5Click(); }); });
    // Choosing a department refills the user grid. Load blocks this signal while it rebuilds the
    // list.
    connect(cbbGroups, &QComboBox::currentIndexChanged, this, [this] { RunShowingError([this] { FillUsers(); }); });
    Load();
}

TfmModifyPinForm* TfmPasswordManagerForm::pinForm()
{
    // The PIN dialog is created on first use as a child of this dialog and kept for later calls.
    if (!m_pin)
        m_pin = new TfmModifyPinForm(this);
    return m_pin;
}

void TfmPasswordManagerForm::ShowDialog()
{
    Load();
    exec();
}

void TfmPasswordManagerForm::Load()
{
    {
        // Signals are blocked so that clear, addItem and setCurrentIndex do not each run
        // FillUsers. Load calls FillUsers once below.
        const QSignalBlocker b(cbbGroups);
        cbbGroups->clear();
        // The item data 0 stands for all departments; FillUsers treats it as no filter.
        cbbGroups->addItem(EditionText("(全部)", "(All)"), 0);
        BLL->LoadGroupCache();
        for (const t_b_GroupRecord& g : BLL->GroupList.Items)
            cbbGroups->addItem(g.GroupName, g.GroupID);
        cbbGroups->setCurrentIndex(0);
    }
    cbbReaders->clear();
    // Reader 0 stands for all readers; bt3Click then stores the password with BAll set to 1.
    cbbReaders->addItem(EditionText("(全部)", "(All)"), 0);
    BLL->LoadReaderCache();
    for (const t_b_ReaderRecord& r : BLL->ReaderList.Items)
        cbbReaders->addItem(r.ReaderName, r.ReaderID);
    cbbReaders->setCurrentIndex(0);
    fillReaders();
    FillUsers();
    FillPasswords();
    // The dialog always reopens on the first tab.
    pgc1->setCurrentIndex(0);
}

void TfmPasswordManagerForm::fillReaders()
{
    BLL->LoadReaderCache();
    BLL->LoadControllerCache();
    QVector<TCheckRowsModel::Row> pin, input;
    // Each reader gives one row to each grid. Both rows have the same cells and a box at column 4
    // taken from that grid's own switch; any value other than 1 shows unchecked.
    for (const t_b_ReaderRecord& r : BLL->ReaderList.Items) {
        t_b_ControllerRecord c;
        // The serial number is left empty when the reader's controller is not found.
        const QString serial = BLL->GetController(r.ControllerID, c) ? QString::number(c.ControllerSN) : QString();
        const QStringList cells{QString::number(r.ReaderID), serial, QString::number(r.ReaderNO), r.ReaderName};
        pin.append(TCheckRowsModel::MakeRow(cells, {{4, r.PasswordEnabled == 1}}));
        input.append(TCheckRowsModel::MakeRow(cells, {{4, r.InputCardno_Enabled == 1}}));
    }
    readers->setRows(std::move(pin));
    inputReaders->setRows(std::move(input));
}

void TfmPasswordManagerForm::FillUsers()
{
    // Index 0 is the "(All)" entry. Any other index filters by the GroupID stored in its item
    // data.
    const int group = cbbGroups->currentIndex() > 0 ? cbbGroups->currentData().toInt() : 0;
    t_b_ConsumerRecordList list;
    const SqlText order("order by f_ConsumerID");
    if (group > 0)
        BLL->SQL.GetConsumerList(SqlText("where f_GroupID = ?", group), order, list);
    else
        BLL->SQL.GetConsumerList(SqlText(), order, list);
    // A failed read is reported, and the grid is still refilled from whatever the list holds.
    if (list.ReadFailed)
        ShowError(EditionText("用户读取失败：", "Users not read: ") + list.ReadError);
    QVector<QStringList> rows;
    rows.reserve(list.Count);
    const QHash<int, QString> groupNames = BLL->GroupNames();
    for (const t_b_ConsumerRecord& c : list.Items) {
        // The PIN itself is never shown.
        rows.append({c.ConsumerNO, c.ConsumerName, QString::number(c.CardNO), groupNames.value(c.GroupID), ModifiedText(c.PIN),
                     QString::number(c.ConsumerID)});
    }
    users->setRows(std::move(rows));
}

void TfmPasswordManagerForm::FillPasswords()
{
    t_b_ReaderPasswordRecordList list;
    BLL->SQL.GetReaderPasswordList(SqlText(), SqlText("order by f_Id"), list);
    if (list.ReadFailed)
        ShowError(EditionText("密码读取失败：", "Passwords not read: ") + list.ReadError);
    QVector<QStringList> rows;
    for (const t_b_ReaderPasswordRecord& p : list.Items) {
        QString reader = EditionText("全部", "All");
        // ReaderID 0 means all readers. A reader that can no longer be found shows an empty name.
        if (p.ReaderID != 0) {
            t_b_ReaderRecord r;
            reader = BLL->GetReader(p.ReaderID, r) ? r.ReaderName : QString();
        }
        // Only the number of digits is shown; for example, the password 1234 appears as "****".
        rows.append({QString(QString::number(p.Password).size(), QLatin1Char('*')), reader, QString::number(p.Id)});
    }
    passwords->setRows(std::move(rows));
}

bool TfmPasswordManagerForm::SaveReaderSwitch(int readerID, bool inputCardNo, bool on)
{
    t_b_ReaderRecord r;
    // An invalid ID or an unknown reader returns false, so the box keeps its state.
    if (readerID <= 0 || !BLL->GetReader(readerID, r))
        return false;
    (inputCardNo ? r.InputCardno_Enabled : r.PasswordEnabled) = on ? 1 : 0;
    r.RowState = 3;
    // Any result other than 1 counts as a failure and leaves the box as it was.
    if (BLL->SQL.SaveReader(r) != 1) {
        ShowError(EditionText("设置没有保存：", "Settings not saved: ") + BLL->SQL.LastError);
        return false;
    }
    // The other switch of this reader is saved from the cache too.
    BLL->LoadReaderCache();
    return true;
}

void TfmPasswordManagerForm::bt3Click()
{
    // The accepted range is the same as for a PIN: 1 to 999999.
    const int password = numberOf(edt1->text());
    if (password < 1 || password > 999999) {
        ShowInputErrorNumbered(23, QStringLiteral("请输入大于0，不超过六位数的密码"));
        edt1->setFocus();
        return;
    }
    // currentIndex is -1 only when the list is empty; the password then applies to all readers.
    const int readerID = cbbReaders->currentIndex() >= 0 ? cbbReaders->currentData().toInt() : 0;
    t_b_ReaderPasswordRecord p;
    BLL->SQL.ClearReaderPassword(p);
    p.RowState = 1;
    p.Password = password;
    p.ReaderID = readerID;
    // BAll is set exactly when no single reader is chosen.
    p.BAll = readerID == 0 ? 1 : 0;
    if (BLL->SQL.SaveReaderPassword(p) != 1) {
        ShowError(EditionText("密码没有保存：", "Password not saved: ") + BLL->SQL.LastError);
        return;
    }
    ShowInfoNumbered(24, QStringLiteral("添加成功!"));
    // The grid is refilled only after a successful save; a failure leaves it as it was.
    FillPasswords();
}

void TfmPasswordManagerForm::bt4Click()
{
    const int row = SelectedGridRow(gd3);
    // Nothing happens when no row is selected.
    if (row < 0)
        return;
    // The grid is refilled even when the delete fails, so it always shows what the database holds.
    if (BLL->SQL.DeleteReaderPassword(passwords->id(row)) != 1)
        ShowError(EditionText("密码没有删除：", "Password not deleted: ") + BLL->SQL.LastError);
    FillPasswords();
}

void TfmPasswordManagerForm::bt5Click()
{
    const int row = SelectedGridRow(gd2);
    if (row < 0)
        return;
    // ShowDialog returns when the PIN dialog closes, or at once when the user cannot be read. The
    // grid is then refilled in either case, so a saved change appears.
    pinForm()->ShowDialog(users->id(row));
    FillUsers();
}
