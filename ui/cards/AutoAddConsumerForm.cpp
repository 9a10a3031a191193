/*
 * Wizard dialog that collects card numbers and adds each one as a consumer. Page 0 picks the
 * source and the lists; page 1 collects the cards. A Door source polls the chosen door's
 * controller once a second, a UsbIssuer or Door source takes digits typed before Return, and a
 * Range source builds the numbers from two edits. m_cards keeps the cards in collection order,
 * with m_listed preventing duplicates. btnOKClick hands the cards to addCards, which runs
 * TConsumerAutoAdder under a progress bar and then closes the dialog with a summary.
 */
#include "AutoAddConsumerForm.h"

#include "ui_AutoAddConsumerForm.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTimer>

#include "common/FormHelpers.h"
#include "console/ConsoleBusy.h"
#include "main/MainForm.h"
#include "users/CardText.h"

#include "bll/AutoAddConsumers.h"
#include "bll/KVBLL.h"
#include "common/ProgramKind.h"
#include "common/Prompt.h"
#include "controller/KVBind6100.h"

#include "NumberedMessage.h"

namespace {

// Cards named in the closing note at most.
constexpr int kListedSkips = 50;

// Parses a whole number after trimming. Anything that does not parse, including empty text, gives
// 0, which callers treat as no card.
qint64 Int64Of(const QString& text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Names at most kListedSkips cards and adds the full count when there are more; for example, 60
// cards show the first 50 and a total of 60.
QString SkippedText(const QList<qint64>& cards)
{
    QStringList shown;
    for (int i = 0; i < cards.size() && i < kListedSkips; ++i)
        shown << QString::number(cards[i]);
    QString text = EditionText("以下卡号的工号已被使用，未添加：\r\n", "These cards were not added, their user numbers are in use:\r\n") + shown.join(QStringLiteral(", "));
    if (cards.size() > kListedSkips)
        text += EditionText(" 等共%1个", " and more, %1 in all").arg(cards.size());
    return text;
}

} // namespace

TfmAutoAddConsumerForm::TfmAutoAddConsumerForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::AutoAddConsumerForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmAutoAddConsumerForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    for (QLabel* l : findChildren<QLabel*>())
        l->setTextFormat(Qt::PlainText);
    // The number-rule group stays hidden until ckb2 is ticked, which is connected below.
    ui->grpNumber->setVisible(false);

    // The poll timer checks running before each pass and runs PollDoor while it is true;
    // stopPolling clears the flag and stops the timer.
    ConsolePollTimer::Hooks hooks;
    hooks.running = [this] { return m_running; };
    hooks.pass = [this] { PollDoor(); };
    // A door that cannot be reached is tried again at the next tick.
    m_poll = new ConsolePollTimer(1000, std::move(hooks), this);

    // Wraps each of these button handlers in Guarded. btnCancel is connected straight to reject.
    auto guarded = [this](QPushButton* b, void (TfmAutoAddConsumerForm::*slot)()) {
        connect(b, &QPushButton::clicked, this, [this, slot] { Guarded([this, slot] { (this->*slot)(); }); });
    };
    guarded(ui->btnNext, &TfmAutoAddConsumerForm::btnNextClick);
    guarded(ui->btnOK, &TfmAutoAddConsumerForm::btnOKClick);
    guarded(ui->btnExit, &TfmAutoAddConsumerForm::btnExitClick);
    guarded(ui->btnBack, &TfmAutoAddConsumerForm::btnBackClick);
    connect(ui->btnCancel, &QPushButton::clicked, this, &TfmAutoAddConsumerForm::reject);
    connect(ui->ckb2, &QCheckBox::toggled, ui->grpNumber, &QWidget::setVisible);
    // Editing the prefix drops the digits typed so far, so keystrokes in that edit do not become
    // part of a card number.
    connect(ui->edtStartChar, &QLineEdit::textChanged, this, [this] { m_digits.clear(); });

    // Every key passes the dialog first, whichever control has the focus.
    installEventFilter(this);
    // Only the children that exist now, those made by setupUi, get the filter.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

TfmAutoAddConsumerForm::~TfmAutoAddConsumerForm() = default;

QStackedWidget* TfmAutoAddConsumerForm::pgc() const { return ui->pgc; }
QComboBox* TfmAutoAddConsumerForm::cbbDoors() const { return ui->cbbDoors; }
QComboBox* TfmAutoAddConsumerForm::cbbGroups() const { return ui->cbbGroups; }
QLabel* TfmAutoAddConsumerForm::lbl7() const { return ui->lbl7; }
QLabel* TfmAutoAddConsumerForm::lbl8() const { return ui->lbl8; }
QListWidget* TfmAutoAddConsumerForm::lstStaticText1() const { return ui->lstStaticText1; }
QCheckBox* TfmAutoAddConsumerForm::ckb2() const { return ui->ckb2; }
QCheckBox* TfmAutoAddConsumerForm::ckbSameLength() const { return ui->ckbSameLength; }
QLineEdit* TfmAutoAddConsumerForm::edtStartChar() const { return ui->edtStartChar; }
QSpinBox* TfmAutoAddConsumerForm::edtSpin() const { return ui->edtSpin; }
QLineEdit* TfmAutoAddConsumerForm::edt1() const { return ui->edt1; }
QLineEdit* TfmAutoAddConsumerForm::edt2() const { return ui->edt2; }
QLineEdit* TfmAutoAddConsumerForm::edt3() const { return ui->edt3; }
QProgressBar* TfmAutoAddConsumerForm::rg1() const { return ui->rg1; }
QPushButton* TfmAutoAddConsumerForm::btnNext() const { return ui->btnNext; }
QPushButton* TfmAutoAddConsumerForm::btnCancel() const { return ui->btnCancel; }
QPushButton* TfmAutoAddConsumerForm::btnOK() const { return ui->btnOK; }
QPushButton* TfmAutoAddConsumerForm::btnExit() const { return ui->btnExit; }
QPushButton* TfmAutoAddConsumerForm::btnBack() const { return ui->btnBack; }

// Maps each Source to its radio button; nullptr comes back only for a value outside the enum.
QRadioButton* TfmAutoAddConsumerForm::sourceButton(Source s) const
{
    switch (s) {
    case UsbIssuer:
        return ui->rbUsb;
    case Door:
        return ui->rbDoor;
    case Range:
        return ui->rbRange;
    }
    return nullptr;
}

// Door is the fallback when neither the USB button nor the range button is checked.
TfmAutoAddConsumerForm::Source TfmAutoAddConsumerForm::source() const
{
    if (ui->rbUsb->isChecked())
        return UsbIssuer;
    if (ui->rbRange->isChecked())
        return Range;
    return Door;
}

void TfmAutoAddConsumerForm::setSource(Source s)
{
    sourceButton(s)->setChecked(true);
}

// Clearing m_started makes the next door pass read a fresh starting index.
void TfmAutoAddConsumerForm::ShowDialog()
{
    m_started = false;
    Guarded([this] { LoadLists(); });
    exec();
}

// Returns the dialog to its first page with empty lists and no collected cards. Without a business
// layer the combos stay empty. Only doors whose controller is found and enabled are offered, and
// the group combo starts with an empty entry carrying 0.
void TfmAutoAddConsumerForm::LoadLists()
{
    ui->rg1->hide();
    ui->cbbGroups->clear();
    ui->cbbDoors->clear();
    ui->lstStaticText1->clear();
    m_cards.clear();
    m_listed.clear();
    m_digits.clear();
    ui->lbl7->setText(NumberedMessage(41, QStringLiteral("总共")));
    ui->pgc->setCurrentIndex(0);
    if (!BLL)
        return;
    BLL->LoadControllerCache();
    BLL->LoadConsumerCache();
    BLL->LoadGroupCache();
    BLL->LoadDoorCache();
    ui->cbbGroups->addItem(QString(), 0);
    for (const auto& g : BLL->GroupList.Items)
        ui->cbbGroups->addItem(g.GroupName, g.GroupID);
    for (const auto& d : BLL->DoorList.Items) {
        t_b_ControllerRecord c;
        if (BLL->GetController(d.ControllerID, c) && c.Enabled > 0)
            ui->cbbDoors->addItem(d.DoorName, d.DoorID);
    }
    ui->cbbGroups->setCurrentIndex(0);
    ui->cbbDoors->setCurrentIndex(ui->cbbDoors->count() > 0 ? 0 : -1);
}

// Switches to the collecting page for the chosen source and records it in m_source, which
// eventFilter and btnOKClick read. Only Door starts polling. A Door source requires a selected
// door and turns the number-from-card option off.
void TfmAutoAddConsumerForm::btnNextClick()
{
    ui->lbl7->setText(NumberedMessage(41, QStringLiteral("总共")) + QLatin1Char(':'));
    m_digits.clear();
    const Source s = source();
    switch (s) {
    case Door:
        if (ui->cbbDoors->currentIndex() < 0) {
            ShowInputErrorNumbered(32, QStringLiteral("请选择从哪个门读取数据"));
            return;
        }
        ui->grpRange->hide();
        ui->ckb2->setChecked(false);
        ui->grpNumber->hide();
        m_started = false;
        ui->lbl8->setText(NumberedMessage(33, QStringLiteral("请刷卡...")));
        ui->lbl8->show();
        break;
    case Range:
        ui->lbl8->clear();
        ui->grpRange->show();
        break;
    case UsbIssuer:
        ui->grpRange->hide();
        ui->lbl8->setText(NumberedMessage(33, QStringLiteral("请刷卡...")));
        ui->lbl8->show();
        break;
    }
    m_source = s;
    ui->pgc->setCurrentIndex(1);
    if (s == Door) {
        m_running = true;
        m_poll->start();
    }
}

void TfmAutoAddConsumerForm::stopPolling()
{
    m_running = false;
    m_poll->timer()->stop();
}

// The first successful pass only fixes the starting point: m_nextIndex becomes EndIndex + 1, so
// swipes stored before that are ignored. Each later pass reads at most one record. For example,
// starting at EndIndex 120 with a later status of 123 yields records 121, 122 and 123 on three
// ticks. A failed select or status read returns and is retried at the next tick.
void TfmAutoAddConsumerForm::PollDoor()
{
    if (!BLL || !KVBind6100)
        return;
    TControllerStatus status;
    if (!m_started) {
        t_b_DoorRecord door;
        t_b_ControllerRecord controller;
        if (!BLL->SQL.GetDoorByID(ui->cbbDoors->currentData().toInt(), door)
            || !BLL->GetController(door.ControllerID, controller))
            return;
        if (!KVBind6100->SelectController(controller) || !KVBind6100->ReadStatus(status))
            return;
        m_controller = controller;
        m_nextIndex = status.EndIndex + 1;
        m_started = true;
        return;
    }
    // Others may have talked to another controller since the last tick.
    if (!KVBind6100->SelectController(m_controller) || !KVBind6100->ReadStatus(status))
        return;
    // No record has arrived since the last one taken.
    if (status.EndIndex < m_nextIndex)
        return;
    const QString text = KVBind6100->BindIntf()->GetRecordText(m_nextIndex);
    t_d_SwipeRecordRecord record;
    KVBind6100->ParseSwipeRecord(text, record);
    // The index advances even for a record without a card, so that record is skipped rather than
    // retried.
    ++m_nextIndex;
    if (record.CardNO > 0)
        collect(record.CardNO, NumberedFormat(34, QStringLiteral("此卡已添加%u"), record.CardNO));
}

// A card is collected only once, since m_listed keeps duplicates out of m_cards and the list. A
// card already held by a consumer, or seen again, shows note instead of the running total. A held
// card seen for the first time is still collected.
void TfmAutoAddConsumerForm::collect(qint64 card, const QString& note)
{
    const bool held = BLL && BLL->GetConsumerIDByCard(card) > 0;
    if (held)
        ui->lbl7->setText(note);
    if (m_listed.contains(card)) {
        ui->lbl7->setText(note);
        return;
    }
    m_listed.insert(card);
    m_cards.append(card);
    ui->lstStaticText1->addItem(QString::number(card));
    if (!held)
        ui->lbl7->setText(NumberedFormat(35, QStringLiteral("总共:%d"), int(m_cards.size())));
}

// Text that does not parse or is not positive is ignored, and a number above kMaxCardNO only shows
// the bad-card text.
void TfmAutoAddConsumerForm::collectTyped(const QString& text)
{
    const QString t = text.trimmed();
    const qint64 card = Int64Of(t);
    if (card <= 0)
        return;
    if (card > kMaxCardNO) {
        ui->lbl7->setText(BadCardText());
        return;
    }
    collect(card, NumberedMessage(40, QStringLiteral("此卡已添加")) + QStringLiteral("  ") + t);
}

bool TfmAutoAddConsumerForm::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only on key presses on the collecting page, for the USB and door sources, while no add
    // run is active.
    if (event->type() != QEvent::KeyPress || ui->pgc->currentIndex() != 1 || m_source == Range || m_adding)
        return QDialog::eventFilter(watched, event);
    // Only where the key arrives first, not again on its way up to the parents.
    QWidget* first = focusWidget() ? focusWidget() : this;
    if (watched != first)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool keypad = key->modifiers().testFlag(Qt::KeypadModifier);
    // Top-row digits are buffered and still passed on to the control. Keypad digits are not
    // buffered.
    if (key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9 && !keypad) {
        // Key_0..Key_9 are consecutive, so the offset gives the digit character.
        m_digits += QChar(u'0' + (key->key() - Qt::Key_0));
        return false;
    }
    // Return or Enter turns the collected text into a card and is consumed here.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        QString text;
        if (watched == ui->edt3) {
            // The edit's digits are in the buffer as well: taken once.
            text = ui->edt3->text();
            ui->edt3->clear();
        } else {
            text = m_digits;
        }
        m_digits.clear();
        collectTyped(text);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Builds every number from start to end inclusive; for example, 1001 to 1010 gives 10 cards. It
// rejects a start below 1, an end before the start, an end above kMaxCardNO or more than kMaxRange
// numbers, and focuses the field at fault.
bool TfmAutoAddConsumerForm::rangeCards(QList<qint64>& cards)
{
    const qint64 start = Int64Of(ui->edt1->text());
    const qint64 end = Int64Of(ui->edt2->text());
    auto refuse = [](QLineEdit* field, const QString& text) {
        ShowError(text);
        field->setFocus();
        return false;
    };
    if (start < 1 || end < start) {
        ShowInputErrorNumbered(38, QStringLiteral("请输入正确的起始结束卡号！"));
        ui->edt1->setFocus();
        return false;
    }
    if (end > kMaxCardNO)
        return refuse(ui->edt2, BadCardText());
    if (end - start + 1 > kMaxRange)
        return refuse(ui->edt2, EditionText("一次最多添加%1个卡号！", "At most %1 cards at once!").arg(kMaxRange));
    // The count fits an int because of the kMaxRange check above.
    cards.reserve(static_cast<int>(end - start + 1));
    for (qint64 c = start; c <= end; ++c)
        cards.append(c);
    return true;
}

void TfmAutoAddConsumerForm::btnOKClick()
{
    // Clicks made while an add run is active are ignored.
    if (m_adding)
        return;
    // Polling stops before the cards are taken, so the list no longer grows.
    stopPolling();
    QList<qint64> cards;
    if (m_source == Range) {
        if (!rangeCards(cards))
            return;
    } else {
        // For the typed and door sources, the collected cards are used and any that are not
        // positive are skipped.
        for (qint64 c : m_cards)
            if (c > 0)
                cards.append(c);
    }
    addCards(cards);
}

void TfmAutoAddConsumerForm::addCards(const QList<qint64>& cards)
{
    // Throws when no database is open. The number rule and the group come from the page's
    // controls.
    if (!BLL)
        throw KvError(EditionText("数据库没有打开", "The database is not open"));
    TConsumerNumberRule rule;
    rule.FromCard = ui->ckb2->isChecked();
    rule.Prefix = ui->edtStartChar->text();
    rule.FixedLength = ui->ckbSameLength->isChecked();
    rule.Length = ui->edtSpin->value();
    TConsumerAutoAdder adder(*BLL, rule, ui->cbbGroups->currentData().toInt());

    // Scope guard that marks the run and disables OK and Back for its duration. When the scope
    // ends, including when Add throws, it restores them and hides the bar.
    struct Running {
        TfmAutoAddConsumerForm* f;
        explicit Running(TfmAutoAddConsumerForm* form)
            : f(form)
        {
            f->m_adding = true;
            f->m_stop = false;
            f->ui->btnOK->setEnabled(false);
            f->ui->btnBack->setEnabled(false);
            // A range of 0..0 shows a busy bar until the real range is set just below.
            f->ui->rg1->setRange(0, 0);
            f->ui->rg1->show();
        }
        ~Running()
        {
            f->m_adding = false;
            f->ui->btnOK->setEnabled(true);
            f->ui->btnBack->setEnabled(true);
            f->ui->rg1->hide();
        }
    };
    QList<qint64> numberTaken;
    QString failure;
    {
        Running running(this);
        ui->rg1->setRange(0, static_cast<int>(cards.size()));
        ui->rg1->setValue(0);
        for (int i = 0; i < cards.size(); ++i) {
            // Events are processed before each card so that Exit or Cancel can set m_stop. A stop
            // takes effect before the next card, not during one.
            QCoreApplication::processEvents();
            if (m_stop)
                break;
            ui->rg1->setValue(i + 1);
            const TAutoAddOutcome outcome = adder.Add(cards[i]);
            // A failure ends the loop, and the cards after it are not tried.
            if (outcome == TAutoAddOutcome::Failed) {
                failure = adder.Error();
                break;
            }
            if (outcome == TAutoAddOutcome::NumberTaken)
                numberTaken.append(cards[i]);
            // addedHook, when set, receives the adder's Added() after each card that is added.
            if (outcome == TAutoAddOutcome::Added && addedHook)
                addedHook(adder.Added());
        }
    }
    // A failing database stops the run: one box, not one per card.
    if (!failure.isEmpty()) {
        if (IsEnglishEdition())
            ShowErrorMessage(0, NumberedMessage(37, QStringLiteral("系统插入错误，请重启后再试！")) + QStringLiteral("\r\n\r\n[")
                                    + failure + QLatin1Char(']'));
        else
            Prompt().message(EditionText("错误：[%1]，\r\n\r\n请重启程序后再试！注意只能开一个程序哦!", "Error: [%1],\r\n\r\nplease restart the program and try again! Only one copy may run!").arg(failure),
                             EditionText("系统提示", "Information"), PromptService::Icon::Error);
    }
    // The summary always follows, counting the cards added before any failure or stop, and the
    // dialog then closes as accepted.
    QString text = NumberedFormat(39, QStringLiteral("共有%d个用户添加成功！"), adder.Added());
    if (!numberTaken.isEmpty())
        text += QStringLiteral("\r\n\r\n") + SkippedText(numberTaken);
    ShowInfoNumbered(0, text);
    accept();
}

void TfmAutoAddConsumerForm::btnExitClick()
{
    // Lets a running addCards loop see the stop before the dialog closes.
    m_stop = true;
    QCoreApplication::processEvents();
    stopPolling();
    reject();
}

void TfmAutoAddConsumerForm::btnBackClick()
{
    stopPolling();
    // Clearing m_started makes the next door pass read a new starting index.
    m_started = false;
    ui->pgc->setCurrentIndex(0);
}

// Every rejection, including Cancel, ends an add run and stops polling.
void TfmAutoAddConsumerForm::reject()
{
    m_stop = true;
    stopPolling();
    QDialog::reject();
}

TfmAutoAddConsumerForm* AutoAddConsumerForm(TMainForm* main)
{
    // One dialog per main form: an existing direct child is reused, otherwise a new one is created
    // with main as its parent.
    if (auto* existing = main->findChild<TfmAutoAddConsumerForm*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new TfmAutoAddConsumerForm(main);
}
