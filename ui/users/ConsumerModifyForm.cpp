/*
 * Edits one cardholder in a reusable dialog. Prepare loads the cardholder and its detail row, or
 * blank records with the next number, into m_consumer and m_other, and fillControls copies them
 * into the widgets. bt1Click then checks the fields, saves both records through the business
 * layer, updates the members and commits the photo. A photo picked by bt3Click waits in m_staged
 * until that save succeeds; commitPhoto then writes it under the card number or, when only the
 * card changed, carries the old card's file over. The detail-tab edits are tied to record members
 * through m_otherFields, which the constructor builds once.
 */
#include "ConsumerModifyForm.h"

#include "ui_ConsumerModifyForm.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>

#include "CardText.h"
#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/PubUtils.h"
#include "common/ProgramKind.h"

#include "NumberedMessage.h"

namespace {

// An input-error box shown by show(); the focus goes to the field.
template <class Show>
void RefuseWith(QWidget* field, Show&& show)
{
    // The box is shown before the focus moves, so the field holds the focus once the box closes.
    show();
    field->setFocus();
}

void Refuse(QWidget* field, const QString& text)
{
    RefuseWith(field, [&] { ShowError(text); });
}

void NeedCard(QWidget* field)
{
    RefuseWith(field, [] { ShowInputErrorNumbered(66, QStringLiteral("请先输入正确的卡号！")); });
}

} // namespace

TfmConsumerModifyForm::TfmConsumerModifyForm(QWidget* parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ConsumerModifyForm>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("fmConsumerModifyForm"));
    // Tab "其他": plain texts of the detail row, stored as typed.
    using R = t_b_Consumer_OtherRecord;
    // The order pairs with the edit numbering: the first member goes to edt3 and the twenty-third,
    // Note, to edt25; adding or moving a member shifts every pairing after it.
    QString R::* const fields[] = {
        &R::Nationality, &R::Religion, &R::Hometown, &R::Birthday, &R::Marriage, &R::Political,
        &R::Culture, &R::Telephone, &R::Mobile, &R::HomePhone, &R::EnglishName, &R::CorporationName,
        &R::Title, &R::TechGrade, &R::CertificateType, &R::CertificateID, &R::SocialInsuranceNo, &R::JoinDate,
        &R::LeaveDate, &R::Email, &R::Addr, &R::Postcode, &R::Note,
    };
    int n = 3; // edt3 .. edt25
    for (QString R::*field : fields)
        m_otherFields.append({edit(QStringLiteral("edt%1").arg(n++).toLatin1().constData()), field});

    connect(ui->bt1, &QPushButton::clicked, this, [this] { Guarded([this] { bt1Click(); }); });
    connect(ui->bt2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->bt3, &QPushButton::clicked, this, [this] { Guarded([this] { bt3Click(); }); });
    connect(ui->edtCardNo, &QLineEdit::editingFinished, this, &TfmConsumerModifyForm::cardEditingFinished);
    // A desk reader types the card number and Enter: on to the next field.
    EnterMovesFocus(ui->edtCardNo, ui->cbbGroups);

    PaintDarkGrey(this);
    // The tab pages, their tabs included, are drawn light with the ordinary
    // dark text and reach the window's edges: the dark grey shows only behind
    // the buttons, never as a frame around the pages.
    QPalette pages = ui->pgc->palette();
    pages.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    pages.setColor(QPalette::WindowText, QApplication::palette().color(QPalette::WindowText));
    ui->pgc->setPalette(pages);
    ui->pgc->setAutoFillBackground(true);
    // The outer margins move to the buttons row, so the pages touch the window edges while the
    // buttons keep their inset.
    const QMargins margins = ui->layout->contentsMargins();
    ui->layout->setContentsMargins(0, 0, 0, 0);
    ui->buttons->setContentsMargins(margins.left(), margins.top(), margins.right(), margins.bottom());
}

TfmConsumerModifyForm::~TfmConsumerModifyForm() = default;

QLineEdit* TfmConsumerModifyForm::edit(const char* name) const
{
    return findChild<QLineEdit*>(QLatin1String(name));
}

bool TfmConsumerModifyForm::Prepare(int mode, const QString& consumerNO)
{
    m_mode = mode;
    // The page reuses this dialog between runs, so a photo staged in an earlier run is dropped
    // here rather than written for another cardholder.
    m_staged = QImage();
    if (mode == 1) {
        // Matches the number as passed or its width-10 PadLeftWide form, ordered by f_ConsumerID.
        const bool found = BLL->SQL.GetConsumer(SqlText("where f_ConsumerNO = ? or f_ConsumerNO = ? order by f_ConsumerID",
                                                        consumerNO, PadLeftWide(consumerNO, 10)),
                                                m_consumer);
        if (!found) {
            // A read error, when there is one, is shown instead of the not-found message.
            ShowError(BLL->SQL.LastReadError.isEmpty() ? EditionText("用户【%1】已不存在！", "User [%1] no longer exists!").arg(consumerNO)
                                                       : BLL->SQL.LastReadError);
            return false;
        }
        BLL->SQL.GetConsumerOtherByID(m_consumer.ConsumerID, m_other);
    } else {
        BLL->SQL.ClearConsumer(m_consumer);
        // A new cardholder gets the highest number plus one, e.g. 58 after 57.
        m_consumer.ConsumerNO = QString::number(BLL->GetMaxConsumerNO() + 1);
        BLL->SQL.ClearConsumerOther(m_other);
    }
    fillControls();
    ui->pgc->setCurrentIndex(0);
    ui->edtCardNo->setFocus();
    return true;
}

int TfmConsumerModifyForm::ShowDialog(int mode, const QString& consumerNO)
{
    if (!Prepare(mode, consumerNO))
        return QDialog::Rejected;
    return exec();
}

void TfmConsumerModifyForm::fillControls()
{
    const t_b_ConsumerRecord& c = m_consumer;
    BLL->LoadGroupCache();
    ui->cbbGroups->clear();
    ui->cbbGroups->addItem(QString(), 0);
    for (const auto& g : BLL->GroupList.Items)
        ui->cbbGroups->addItem(g.GroupName, g.GroupID);
    // findData gives -1 for an unknown group, and GroupID 0 skips the search; both land on the
    // blank item at index 0.
    const int at = c.GroupID > 0 ? ui->cbbGroups->findData(c.GroupID) : 0;
    ui->cbbGroups->setCurrentIndex(at > 0 ? at : 0);
    ui->edtConsumerNo->setText(c.ConsumerNO.trimmed());
    ui->edtConsumerName->setText(c.ConsumerName.trimmed());
    // Card 0 shows as an empty field, which ParseCardText reads back as 0.
    ui->edtCardNo->setText(c.CardNO == 0 ? QString() : QString::number(c.CardNO));
    ui->ckb1->setChecked(c.AttendEnabled == 1);
    ui->ckb2->setChecked(c.DoorEnabled == 1);
    (c.ShiftEnabled == 1 ? ui->rbShift : ui->rbNormal)->setChecked(true);
    ui->edtDate1->setDate(c.BeginYMD.date());
    ui->edtDate2->setDate(c.EndYMD.date());
    ui->cbb1->setEditText(m_other.Sex);
    for (const OtherField& f : m_otherFields)
        f.edit->setText(m_other.*f.field);
    // FindPhotoFile gives an empty path for card 0, so a cardholder without a card shows no photo.
    const QString photo = FindPhotoFile(c.CardNO);
    showPhoto(photo.isEmpty() ? QImage() : QImage(photo));
}

void TfmConsumerModifyForm::showPhoto(const QImage& image)
{
    if (image.isNull()) {
        ui->img1->clear();
        return;
    }
    ui->img1->setPixmap(QPixmap::fromImage(image.scaled(ui->img1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TfmConsumerModifyForm::cardEditingFinished()
{
    // Only a blank name is filled, using the card text as typed.
    if (ui->edtConsumerName->text().trimmed().isEmpty())
        ui->edtConsumerName->setText(ui->edtCardNo->text());
}

void TfmConsumerModifyForm::bt3Click()
{
    qint64 card = 0;
    // An empty card is refused here because ParseCardText accepts it as 0, and photo files are
    // named by card.
    if (ui->edtCardNo->text().trimmed().isEmpty() || !ParseCardText(ui->edtCardNo->text(), card)) {
        NeedCard(ui->edtCardNo);
        return;
    }
    const QString file = Prompt().openFileName(EditionText("选相片", "Choose Photo"), QString(),
                                               EditionText("图片 (*.jpg *.jpeg *.bmp *.png *.gif)", "Pictures (*.jpg *.jpeg *.bmp *.png *.gif)"));
    if (file.isEmpty())
        return;
    QImage image;
    if (!image.load(file)) {
        ShowError(EditionText("无法读取相片文件：%1", "Cannot read the photo file: %1").arg(file));
        return;
    }
    m_staged = image; // written at 确定
    showPhoto(m_staged);
}

void TfmConsumerModifyForm::bt1Click()
{
    if (ui->cbbGroups->currentText().trimmed().isEmpty()) {
        // A blank department falls back to the item named 默认部门 when the list has one.
        const int at = ui->cbbGroups->findText(QStringLiteral("默认部门"));
        if (at >= 0)
            ui->cbbGroups->setCurrentIndex(at);
    }
    // In add mode editedID is 0, so any holder found counts as someone else.
    const int editedID = m_mode == 1 ? m_consumer.ConsumerID : 0;
    const QString no = ui->edtConsumerNo->text().trimmed();
    if (no.isEmpty())
        return RefuseWith(ui->edtConsumerNo, [] { ShowInputErrorNumbered(61, QStringLiteral("工号输入不能为空！")); });
    // Taken by someone else; a number or card nobody holds gives 0.
    auto takenByOther = [editedID](int holder) { return holder != 0 && holder != editedID; };
    if (takenByOther(BLL->GetConsumerIDByNO(no)))
        return RefuseWith(ui->edtConsumerNo, [] { ShowInputErrorNumbered(62, QStringLiteral("工号不能与别人重复！")); });
    const QString name = ui->edtConsumerName->text().trimmed();
    if (name.isEmpty())
        return RefuseWith(ui->edtConsumerName, [] { ShowInputErrorNumbered(63, QStringLiteral("姓名输入不能为空！")); });
    qint64 card = 0;
    if (!ParseCardText(ui->edtCardNo->text(), card))
        return Refuse(ui->edtCardNo, BadCardText());
    if (takenByOther(BLL->GetConsumerIDByCard(card)))
        return RefuseWith(ui->edtCardNo, [] { ShowInputErrorNumbered(64, QStringLiteral("卡号不能与别人重复！")); });
    // A staged photo needs a card to name its file.
    if (!m_staged.isNull() && card == 0)
        return NeedCard(ui->edtCardNo);

    // Starting from the loaded record keeps the fields this form does not edit.
    t_b_ConsumerRecord c = m_consumer;
    // oldCard is 0 in add mode, which leaves commitPhoto nothing to move.
    const qint64 oldCard = m_mode == 1 ? m_consumer.CardNO : 0;
    c.ConsumerNO = no;
    c.ConsumerName = name;
    c.CardNO = card;
    c.GroupID = ui->cbbGroups->currentData().toInt();
    c.AttendEnabled = ui->ckb1->isChecked() ? 1 : 0;
    c.DoorEnabled = ui->ckb2->isChecked() ? 1 : 0;
    c.ShiftEnabled = ui->rbShift->isChecked() ? 1 : 0;
    c.BeginYMD = QDateTime(ui->edtDate1->date(), QTime(0, 0, 0));
    c.EndYMD = QDateTime(ui->edtDate2->date(), QTime(0, 0, 0));
    t_b_Consumer_OtherRecord o = m_other;
    o.Sex = ui->cbb1->currentText();
    for (const OtherField& f : m_otherFields)
        o.*f.field = f.edit->text();

    // On a failed save the members and the photo stay untouched and the dialog stays open.
    if (m_mode == 1) {
        if (!BLL->UpdateConsumer(c, o)) {
            ShowError(EditionText("保存用户失败：%1", "User not saved: %1").arg(BLL->SQL.LastError));
            return;
        }
    } else {
        const int id = BLL->AddConsumer(c, o);
        if (id <= 0) {
            if (IsEnglishEdition())
                ShowInfoNumbered(65, QStringLiteral("系统插入错误，请重启后再试！"));
            else
                Prompt().message(QStringLiteral("系统插入错误，请重启后再试！"), QStringLiteral("系统提示"),
                                 PromptService::Icon::Error);
            return;
        }
        // The new ID goes into both records so consumer() reports the stored row.
        c.ConsumerID = id;
        o.ConsumerID = id;
    }
    m_consumer = c;
    m_other = o;
    // The photo is committed only after the record is saved; a photo failure is reported, but the
    // dialog still accepts.
    commitPhoto(oldCard, card);
    accept();
}

void TfmConsumerModifyForm::commitPhoto(qint64 oldCard, qint64 newCard)
{
    const bool moved = oldCard > 0 && oldCard != newCard;
    const QString oldFile = moved ? FindPhotoFile(oldCard) : QString();
    // There is nothing to do without a staged photo unless the card changed to a nonzero number
    // and the old card has a file; e.g. changing card 5 to 0 leaves 5.jpg in place.
    if (m_staged.isNull() && (oldFile.isEmpty() || newCard <= 0))
        return;
    QString error;
    if (!QDir().mkpath(PhotoFolder())) {
        error = EditionText("无法建立文件夹 %1", "Cannot create the folder %1").arg(PhotoFolder());
    } else if (!m_staged.isNull()) {
        const QString target = PhotoFilePath(newCard);
        QSaveFile out(target);
        // QSaveFile replaces the target only on commit, so a failed write leaves any earlier photo
        // of the card intact.
        if (!out.open(QIODevice::WriteOnly) || !m_staged.save(&out, "JPG") || !out.commit()) {
            error = QStringLiteral("%1 %2").arg(target, out.errorString());
        } else {
            // After the write, other-case leftovers for the new card are removed, then the old
            // card's file when the card changed.
            RemovePhotoFiles(newCard, target);
            if (!oldFile.isEmpty())
                QFile::remove(oldFile);
        }
    } else {
        // Without a staged photo the old card's file is renamed to the new card, e.g. 5.jpg to
        // 7.jpg.
        error = MovePhotoToCard(oldCard, newCard);
    }
    // The staged photo is dropped whether or not it was written.
    m_staged = QImage();
    if (!error.isEmpty())
        ShowError(EditionText("用户已保存，相片保存失败：%1", "User saved, photo not saved: %1").arg(error));
}
