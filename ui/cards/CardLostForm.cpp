/*
 * Runs the card-loss dialog. ShowDialog turns away a cardholder whose card number is zero;
 * otherwise it fills in the name and old card and waits for a new number. btnOKClick parses that
 * number and passes the swap to ReplaceLostCard with the business layer and the controller
 * binding. It then turns the status it gets back into a message, or into acceptance. When the swap
 * succeeds, follow-up problems from the result are gathered into one notice before the dialog
 * closes. CreateCardLostForm keeps a single dialog as a direct child of the main window.
 */
#include "CardLostForm.h"

#include "console/ConsoleBusy.h"
#include "ui_CardLostForm.h"

#include <QAction>

#include "common/FormHelpers.h"
#include "common/WaitCursor.h"
#include "main/MainForm.h"
#include "users/CardText.h"
#include "users/UsersPage.h"

#include "bll/CardLoss.h"
#include "bll/KVBLL.h"
#include "common/Prompt.h"
#include "controller/KVBind6100.h"

#include "NumberedMessage.h"

#include <functional>

namespace {

QString NoCardText()
{
    return QStringLiteral("该用户没有卡号，不能挂失！");
}

void ShowNewCardText()
{
    ShowInputErrorNumbered(57, QStringLiteral("请输入正确的新卡卡号！"));
}

} // namespace

TfmCardLostForm::TfmCardLostForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::CardLostForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmCardLostForm"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    ConnectWhenFree(ui->btnOK, [this] { Guarded([this] { btnOKClick(); }); });
    connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfmCardLostForm::~TfmCardLostForm() = default;

QLineEdit* TfmCardLostForm::edt1() const { return ui->edt1; }
QLineEdit* TfmCardLostForm::edt2() const { return ui->edt2; }
QLineEdit* TfmCardLostForm::edt3() const { return ui->edt3; }
QPushButton* TfmCardLostForm::btnOK() const { return ui->btnOK; }
QPushButton* TfmCardLostForm::btnCancel() const { return ui->btnCancel; }

bool TfmCardLostForm::ShowDialog(int consumerID, const QString& name, qint64 oldCard)
{
    // A zero card number means the cardholder has no card, so the dialog is never shown and the
    // caller gets false.
    if (oldCard == 0) {
        ShowError(NoCardText());
        return false;
    }
    m_consumerID = consumerID;
    m_oldCard = oldCard;
    ui->edt1->setText(name.trimmed());
    ui->edt2->setText(QString::number(oldCard));
    ui->edt3->clear();
    ui->edt3->setFocus();
    return exec() == QDialog::Accepted;
}

void TfmCardLostForm::btnOKClick()
{
    // Each refusal of the new card shows its message and then puts focus back in the new-card
    // field so it can be retyped at once.
    auto refuseNewCard = [this](const std::function<void()>& show) {
        show();
        ui->edt3->setFocus();
    };
    qint64 newCard = 0;
    // Text that does not parse as a card number is refused here, and so are zero and negative
    // numbers, before any database work starts.
    if (!ParseCardText(ui->edt3->text(), newCard) || newCard <= 0) {
        refuseNewCard(ShowNewCardText);
        return;
    }
    if (!BLL)
        throw KvError(QStringLiteral("数据库没有打开"));
    TCardLossResult r;
    {
        // The busy button and the wait cursor last only for this block, so both are undone before
        // any message box below appears.
        TBusyButton busy(ui->btnOK);
        WaitCursor wait;
        // The callback gives ReplaceLostCard its text, built from the old and new card numbers it
        // passes in.
        r = ReplaceLostCard(*BLL, KVBind6100, m_consumerID, newCard, [](qint64 oldCard, qint64 card) {
            return NumberedFormat(60, QStringLiteral("卡挂失：原卡号 %u, 新卡号 %u "), oldCard, card);
        });
    }
    // Every status except Done returns with the dialog still open, so the user can correct the
    // input or cancel.
    switch (r.Status) {
    case TCardLossStatus::NoConsumer:
        ShowInputErrorNumbered(58, QStringLiteral("挂失卡卡号有误！"));
        return;
    case TCardLossStatus::NoCard:
        ShowError(NoCardText());
        return;
    case TCardLossStatus::BadNewCard:
        refuseNewCard(ShowNewCardText);
        return;
    case TCardLossStatus::NewCardTaken:
        // The lambda captures r by reference so the message can name who holds the card; TakenBy
        // is trimmed before it goes into the text.
        refuseNewCard([&] {
            ShowInputErrorNumbered(0, NumberedFormat(59, QStringLiteral("新卡卡号已被[%s]使用,请输入其他卡号！"), r.TakenBy.trimmed()));
        });
        return;
    case TCardLossStatus::DatabaseError:
        ShowError(QStringLiteral("挂失未能保存：%1").arg(r.Error));
        return;
    case TCardLossStatus::Done:
        break;
    }
    // By this point the new card is stored; these notes only report leftover work and never keep
    // the dialog open.
    QStringList notes;
    if (const QString photo = MovePhotoToCard(r.OldCard, newCard); !photo.isEmpty())
        notes << QStringLiteral("相片未能移到新卡：%1").arg(photo);
    if (!r.OldCardKept.isEmpty())
        notes << QStringLiteral("以下控制器仍保存原卡 %1，请稍后上传权限：\r\n%2")
                     .arg(r.OldCard)
                     .arg(r.OldCardKept.join(QStringLiteral("\r\n")));
    if (!r.Disabled.isEmpty())
        notes << QStringLiteral("以下控制器未启用，没有删除原卡 %1，可能仍保存该卡：\r\n%2")
                     .arg(r.OldCard)
                     .arg(r.Disabled.join(QStringLiteral("\r\n")));
    if (!r.NewCardMissing.isEmpty())
        notes << QStringLiteral("以下控制器未收到新卡 %1：\r\n%2").arg(newCard).arg(r.NewCardMissing.join(QStringLiteral("\r\n")));
    // The notice appears only when at least one note was gathered; a clean swap accepts without a
    // message.
    if (!notes.isEmpty())
        ShowInfo(QStringLiteral("新卡已保存。\r\n\r\n") + notes.join(QStringLiteral("\r\n\r\n")));
    accept();
}

TfmCardLostForm* CreateCardLostForm(TMainForm* main)
{
    // The search covers direct children only, so repeated calls return the same dialog and the
    // loss command is enabled only when the dialog is first made.
    if (auto* existing = main->findChild<TfmCardLostForm*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    // The main window is the parent, so it owns the dialog and deletes it with itself.
    auto* form = new TfmCardLostForm(main);
    // The users page's command works once the dialog is there.
    if (auto* users = main->findChild<TUsersPage*>())
        if (QAction* loss = users->command(QStringLiteral("actBaseSet_Users_Loss")))
            loss->setEnabled(true);
    return form;
}
