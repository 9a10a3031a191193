#include "ConsumerModifyForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTabWidget>
#include <QVBoxLayout>

#include "CardText.h"
#include "bll/KVBLL.h"
#include "common/DialogButtons.h"
#include "common/FormHelpers.h"
#include "common/Prompt.h"
#include "common/PubUtils.h"

namespace {

void Refuse(QWidget* field, const QString& text)
{
    ShowError(text);
    field->setFocus();
}

QString NeedCardText()
{
    return QStringLiteral("请先输入正确的卡号！");
}

} // namespace

TfmConsumerModifyForm::TfmConsumerModifyForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("fmConsumerModifyForm"));
    setWindowTitle(QStringLiteral("用户"));
    auto* layout = new QVBoxLayout(this);
    pgc = new QTabWidget(this);
    layout->addWidget(pgc);
    auto line = [this](QWidget* parent, const char* name, int maxLength = 0) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QLatin1String(name));
        if (maxLength > 0)
            e->setMaxLength(maxLength);
        return e;
    };

    // Tab "主要".
    auto* main = new QWidget(pgc);
    auto* mainRow = new QHBoxLayout(main);
    auto* form = new QFormLayout;
    edtConsumerNo = line(main, "edtConsumerNo");
    edtConsumerName = line(main, "edtConsumerName", 9);
    edtCardNo = line(main, "edtCardNo", 10);
    cbbGroups = new QComboBox(main);
    cbbGroups->setObjectName(QStringLiteral("cbbGroups"));
    form->addRow(QStringLiteral("*工号："), edtConsumerNo);
    form->addRow(QStringLiteral("*姓名："), edtConsumerName);
    form->addRow(QStringLiteral("卡号："), edtCardNo);
    form->addRow(QStringLiteral("部门："), cbbGroups);
    ckb1 = new QCheckBox(QStringLiteral("考勤"), main);
    ckb1->setObjectName(QStringLiteral("ckb1"));
    ckb2 = new QCheckBox(QStringLiteral("门禁"), main);
    ckb2->setObjectName(QStringLiteral("ckb2"));
    auto* flags = new QHBoxLayout;
    flags->addWidget(ckb1);
    flags->addWidget(ckb2);
    form->addRow(flags);
    auto* grp1 = new QGroupBox(main);
    grp1->setObjectName(QStringLiteral("grp1"));
    auto* shiftRow = new QHBoxLayout(grp1);
    shiftItems[0] = new QRadioButton(QStringLiteral("正常班"), grp1);
    shiftItems[1] = new QRadioButton(QStringLiteral("倒班"), grp1);
    shiftRow->addWidget(shiftItems[0]);
    shiftRow->addWidget(shiftItems[1]);
    form->addRow(grp1);
    edtDate1 = new QDateEdit(main);
    edtDate1->setObjectName(QStringLiteral("edtDate1"));
    edtDate2 = new QDateEdit(main);
    edtDate2->setObjectName(QStringLiteral("edtDate2"));
    for (QDateEdit* d : {edtDate1, edtDate2}) {
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
    }
    form->addRow(QStringLiteral("起始日期："), edtDate1);
    form->addRow(QStringLiteral("截止日期："), edtDate2);
    form->addRow(new QLabel(QStringLiteral("* 必填"), main));
    mainRow->addLayout(form, 1);
    auto* photo = new QVBoxLayout;
    img1 = new QLabel(main);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setFixedSize(120, 150);
    img1->setFrameShape(QFrame::Box);
    img1->setAlignment(Qt::AlignCenter);
    bt3 = new QPushButton(QStringLiteral("选相片"), main);
    bt3->setObjectName(QStringLiteral("bt3"));
    photo->addWidget(img1);
    photo->addWidget(bt3);
    photo->addStretch();
    mainRow->addLayout(photo);
    pgc->addTab(main, QStringLiteral("主要"));

    // Tab "其他": plain texts of the detail row, stored as typed.
    auto* other = new QWidget(pgc);
    auto* grid = new QGridLayout(other);
    cbb1 = new QComboBox(other);
    cbb1->setObjectName(QStringLiteral("cbb1"));
    cbb1->setEditable(true);
    cbb1->addItems({QStringLiteral("男"), QStringLiteral("女")});
    grid->addWidget(new QLabel(QStringLiteral("性别："), other), 0, 0);
    grid->addWidget(cbb1, 0, 1);
    using R = t_b_Consumer_OtherRecord;
    const struct {
        const char* label;
        QString R::*field;
    } texts[] = {
        {"民族：", &R::Nationality},        {"宗教：", &R::Religion},         {"籍贯：", &R::Hometown},
        {"出生年月日：", &R::Birthday},     {"婚姻状况：", &R::Marriage},     {"政治面貌：", &R::Political},
        {"学历：", &R::Culture},            {"工作电话：", &R::Telephone},    {"手机：", &R::Mobile},
        {"家庭电话：", &R::HomePhone},      {"英文名：", &R::EnglishName},    {"单位：", &R::CorporationName},
        {"职称：", &R::Title},              {"技术等级：", &R::TechGrade},    {"证件名称：", &R::CertificateType},
        {"证件号：", &R::CertificateID},    {"社保号：", &R::SocialInsuranceNo}, {"入职时间：", &R::JoinDate},
        {"离职时间：", &R::LeaveDate},      {"电子邮箱：", &R::Email},        {"通讯地址：", &R::Addr},
        {"邮编：", &R::Postcode},           {"备注：", &R::Note},
    };
    int n = 1;
    for (const auto& t : texts) {
        auto* e = new QLineEdit(other);
        e->setObjectName(QStringLiteral("edt%1").arg(n + 2)); // edt3 .. edt25
        const int row = n % 12, col = (n / 12) * 2;
        grid->addWidget(new QLabel(QString::fromUtf8(t.label), other), row, col);
        grid->addWidget(e, row, col + 1);
        m_otherFields.append({e, t.field});
        ++n;
    }
    pgc->addTab(other, QStringLiteral("其他"));

    const TOkCancel buttons = AddOkCancelRow(this, layout, QStringLiteral("bt1"), QStringLiteral("bt2"));
    bt1 = buttons.ok;
    bt2 = buttons.cancel;
    connect(bt1, &QPushButton::clicked, this, [this] { Guarded([this] { bt1Click(); }); });
    connect(bt3, &QPushButton::clicked, this, [this] { Guarded([this] { bt3Click(); }); });
    connect(edtCardNo, &QLineEdit::editingFinished, this, &TfmConsumerModifyForm::cardEditingFinished);

    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(35, 35, 35));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
}

QLineEdit* TfmConsumerModifyForm::edit(const char* name) const
{
    return findChild<QLineEdit*>(QLatin1String(name));
}

bool TfmConsumerModifyForm::Prepare(int mode, const QString& consumerNO)
{
    m_mode = mode;
    m_staged = QImage();
    if (mode == 1) {
        const bool found = BLL->SQL.GetConsumer(SqlText("where f_ConsumerNO = ? or f_ConsumerNO = ? order by f_ConsumerID",
                                                        consumerNO, PadLeftWide(consumerNO, 10)),
                                                m_consumer);
        if (!found) {
            ShowError(BLL->SQL.LastReadError.isEmpty() ? QStringLiteral("用户【%1】已不存在！").arg(consumerNO)
                                                       : BLL->SQL.LastReadError);
            return false;
        }
        BLL->SQL.GetConsumerOtherByID(m_consumer.ConsumerID, m_other);
    } else {
        BLL->SQL.ClearConsumer(m_consumer);
        m_consumer.ConsumerNO = QString::number(BLL->GetMaxConsumerNO() + 1);
        BLL->SQL.ClearConsumerOther(m_other);
    }
    fillControls();
    pgc->setCurrentIndex(0);
    edtCardNo->setFocus();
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
    cbbGroups->clear();
    cbbGroups->addItem(QString(), 0);
    for (const auto& g : BLL->GroupList.Items)
        cbbGroups->addItem(g.GroupName, g.GroupID);
    const int at = c.GroupID > 0 ? cbbGroups->findData(c.GroupID) : 0;
    cbbGroups->setCurrentIndex(at > 0 ? at : 0);
    edtConsumerNo->setText(c.ConsumerNO.trimmed());
    edtConsumerName->setText(c.ConsumerName.trimmed());
    edtCardNo->setText(c.CardNO == 0 ? QString() : QString::number(c.CardNO));
    ckb1->setChecked(c.AttendEnabled == 1);
    ckb2->setChecked(c.DoorEnabled == 1);
    shiftItems[c.ShiftEnabled == 1 ? 1 : 0]->setChecked(true);
    edtDate1->setDate(c.BeginYMD.date());
    edtDate2->setDate(c.EndYMD.date());
    cbb1->setEditText(m_other.Sex);
    for (const OtherField& f : m_otherFields)
        f.edit->setText(m_other.*f.field);
    const QString photo = FindPhotoFile(c.CardNO);
    showPhoto(photo.isEmpty() ? QImage() : QImage(photo));
}

void TfmConsumerModifyForm::showPhoto(const QImage& image)
{
    if (image.isNull()) {
        img1->clear();
        return;
    }
    img1->setPixmap(QPixmap::fromImage(image.scaled(img1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TfmConsumerModifyForm::cardEditingFinished()
{
    if (edtConsumerName->text().trimmed().isEmpty())
        edtConsumerName->setText(edtCardNo->text());
}

void TfmConsumerModifyForm::bt3Click()
{
    qint64 card = 0;
    if (edtCardNo->text().trimmed().isEmpty() || !ParseCardText(edtCardNo->text(), card)) {
        Refuse(edtCardNo, NeedCardText());
        return;
    }
    const QString file = Prompt().openFileName(QStringLiteral("选相片"), QString(),
                                               QStringLiteral("图片 (*.jpg *.jpeg *.bmp *.png *.gif)"));
    if (file.isEmpty())
        return;
    QImage image;
    if (!image.load(file)) {
        ShowError(QStringLiteral("无法读取相片文件：%1").arg(file));
        return;
    }
    m_staged = image; // written at 确定
    showPhoto(m_staged);
}

void TfmConsumerModifyForm::bt1Click()
{
    if (cbbGroups->currentText().trimmed().isEmpty()) {
        const int at = cbbGroups->findText(QStringLiteral("默认部门"));
        if (at >= 0)
            cbbGroups->setCurrentIndex(at);
    }
    const int editedID = m_mode == 1 ? m_consumer.ConsumerID : 0;
    const QString no = edtConsumerNo->text().trimmed();
    if (no.isEmpty())
        return Refuse(edtConsumerNo, QStringLiteral("工号输入不能为空！"));
    // Taken by someone else; a number or card nobody holds gives 0.
    auto takenByOther = [editedID](int holder) { return holder != 0 && holder != editedID; };
    if (takenByOther(BLL->GetConsumerIDByNO(no)))
        return Refuse(edtConsumerNo, QStringLiteral("工号不能与别人重复！"));
    const QString name = edtConsumerName->text().trimmed();
    if (name.isEmpty())
        return Refuse(edtConsumerName, QStringLiteral("姓名输入不能为空！"));
    qint64 card = 0;
    if (!ParseCardText(edtCardNo->text(), card))
        return Refuse(edtCardNo, BadCardText());
    if (takenByOther(BLL->GetConsumerIDByCard(card)))
        return Refuse(edtCardNo, QStringLiteral("卡号不能与别人重复！"));
    if (!m_staged.isNull() && card == 0)
        return Refuse(edtCardNo, NeedCardText());

    t_b_ConsumerRecord c = m_consumer;
    const qint64 oldCard = m_mode == 1 ? m_consumer.CardNO : 0;
    c.ConsumerNO = no;
    c.ConsumerName = name;
    c.CardNO = card;
    c.GroupID = cbbGroups->currentData().toInt();
    c.AttendEnabled = ckb1->isChecked() ? 1 : 0;
    c.DoorEnabled = ckb2->isChecked() ? 1 : 0;
    c.ShiftEnabled = shiftItems[1]->isChecked() ? 1 : 0;
    c.BeginYMD = QDateTime(edtDate1->date(), QTime(0, 0, 0));
    c.EndYMD = QDateTime(edtDate2->date(), QTime(0, 0, 0));
    t_b_Consumer_OtherRecord o = m_other;
    o.Sex = cbb1->currentText();
    for (const OtherField& f : m_otherFields)
        o.*f.field = f.edit->text();

    if (m_mode == 1) {
        if (!BLL->UpdateConsumer(c, o)) {
            ShowError(QStringLiteral("保存用户失败：%1").arg(BLL->SQL.LastError));
            return;
        }
    } else {
        const int id = BLL->AddConsumer(c, o);
        if (id <= 0) {
            Prompt().message(QStringLiteral("系统插入错误，请重启后再试！"), QStringLiteral("系统提示"),
                             PromptService::Icon::Error);
            return;
        }
        c.ConsumerID = id;
        o.ConsumerID = id;
    }
    m_consumer = c;
    m_other = o;
    commitPhoto(oldCard, card);
    accept();
}

void TfmConsumerModifyForm::commitPhoto(qint64 oldCard, qint64 newCard)
{
    const bool moved = oldCard > 0 && oldCard != newCard;
    const QString oldFile = moved ? FindPhotoFile(oldCard) : QString();
    if (m_staged.isNull() && (oldFile.isEmpty() || newCard <= 0))
        return;
    QString error;
    if (!QDir().mkpath(PhotoFolder())) {
        error = QStringLiteral("无法建立文件夹 %1").arg(PhotoFolder());
    } else if (!m_staged.isNull()) {
        const QString target = PhotoFilePath(newCard);
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly) || !m_staged.save(&out, "JPG") || !out.commit()) {
            error = QStringLiteral("%1 %2").arg(target, out.errorString());
        } else {
            RemovePhotoFiles(newCard, target);
            if (!oldFile.isEmpty())
                QFile::remove(oldFile);
        }
    } else {
        error = MovePhotoToCard(oldCard, newCard);
    }
    m_staged = QImage();
    if (!error.isEmpty())
        ShowError(QStringLiteral("用户已保存，相片保存失败：%1").arg(error));
}
