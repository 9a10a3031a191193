// The cardholder dialog: validation, add and modify with the detail row, photo.
#include "UsersFixture.h"

#include "bll/KVBLL.h"
#include "common/FormHelpers.h"
#include "common/ProgramKind.h"
#include "common/QtTranslation.h"
#include "support/QueuedClicks.h"
#include "support/QueuedKeys.h"
#include "users/CardText.h"
#include "users/ConsumerModifyForm.h"
#include "users/UsersPage.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QTableView>
#include <QToolButton>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include <algorithm>

class ConsumerDialogTest : public UsersTest {
protected:
    TfmConsumerModifyForm& form() { return *area.users->consumerForm(); }
    QLineEdit* edit(const char* name) { return form().edit(name); }
    void type(const QString& no, const QString& name, const QString& card)
    {
        edit("edtConsumerNo")->setText(no);
        edit("edtConsumerName")->setText(name);
        edit("edtCardNo")->setText(card);
    }
    // A picture file of the given colour; its path.
    QString picture(const char* file, Qt::GlobalColor colour)
    {
        QImage image(40, 50, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.file(QLatin1String(file));
        EXPECT_TRUE(image.save(path));
        return path;
    }
    QStringList photos() { return QDir(PhotoFolder()).entryList(QDir::Files, QDir::Name); }
};

TEST_F(ConsumerDialogTest, ChecksNumberNameAndCardInOrder)
{
    addConsumer(QString("001").rightJustified(10), "Ann", 100);
    addConsumer("002", "Zero", 0);
    struct Case {
        const char* no;
        const char* name;
        const char* card;
        QString message;
    };
    const Case cases[] = {
        {" ", "", "x", "工号输入不能为空！"},
        {"002", "", "x", "工号不能与别人重复！"},
        {"001", "", "x", "工号不能与别人重复！"}, // stored padded to 10
        {"003", " ", "x", "姓名输入不能为空！"},
        {"003", "Cid", "12a", BadCardText()},
        {"003", "Cid", "../x", BadCardText()},
        {"003", "Cid", "4294967296", BadCardText()},
        {"003", "Cid", "100", "卡号不能与别人重复！"},
        {"003", "Cid", "", "卡号不能与别人重复！"}, // no card: 0 is held by 002
    };
    ASSERT_TRUE(form().Prepare(2));
    EXPECT_EQ(edit("edtConsumerNo")->text(), "3"); // one more than the largest number
    for (const Case& k : cases) {
        SCOPED_TRACE(k.no + std::string("|") + k.name + "|" + k.card);
        prompt.shown.clear();
        type(QString::fromUtf8(k.no), QString::fromUtf8(k.name), QString::fromUtf8(k.card));
        form().bt1Click();
        EXPECT_EQ(messages(), QStringList({k.message}));
        EXPECT_EQ(prompt.shown.last().caption, "输入错误");
    }
    EXPECT_EQ(count("select * from t_b_Consumer"), 2);
}

TEST_F(ConsumerDialogTest, AddWritesTheCardholderItsDetailRowAndTheLog)
{
    const int sales = addGroup("Sales");
    ASSERT_TRUE(form().Prepare(2));
    type(" 7 ", " Eve ", "4294967295");
    QComboBox* groups = form().findChild<QComboBox*>("cbbGroups");
    groups->setCurrentIndex(groups->findData(sales));
    edit("edt3")->setText(" Han ");
    edit("edt25")->setText("note");
    form().findChild<QComboBox*>("cbb1")->setEditText("女");
    form().bt1Click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    const int id = form().consumer().ConsumerID;
    ASSERT_GT(id, 0);
    EXPECT_EQ(column(QStringLiteral("select f_ConsumerNO || '|' || f_ConsumerName || '|' || f_CardNO || '|' || f_GroupID "
                                    "from t_b_Consumer where f_ConsumerID = %1").arg(id)),
              QStringList({QStringLiteral("7|Eve|4294967295|%1").arg(sales)}));
    EXPECT_EQ(column(QStringLiteral("select f_Sex || '|' || f_Nationality || '|' || f_Note from t_b_Consumer_Other "
                                    "where f_ConsumerID = %1").arg(id)),
              QStringList({"女| Han |note"}));
    EXPECT_EQ(column("select f_EventDesc from t_s_qvlog where f_EventDesc like '%添加用户%'"),
              QStringList({"1.admin.添加用户：编号 7, 姓名 Eve, 卡号 4294967295"}));
}

// Begin and end dates typed on the keyboard into the running dialog are
// stored as typed; a day past the month's end is the month's last day;
// Backspace ("\b") right after the year takes back its last digit.
TEST_F(ConsumerDialogTest, TypedDatesAreStored)
{
    const struct {
        const char* begin;
        const char* end;
        QString stored;
    } cases[] = {{"2024-03-04", "20301231", "2024-03-04|2030-12-31"},
                 {"2025/2/3", "2031-04-31", "2025-02-03|2031-04-30"},
                 {"2024-03-04", "2027\b8-12-31", "2024-03-04|2028-12-31"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.begin);
        exec("delete from t_b_Consumer");
        exec("delete from t_b_Consumer_Other");
        WhenModal([this, &k](QWidget* w) {
            type("7", "Eve", "77");
            auto* begin = w->findChild<QDateEdit*>("edtDate1");
            auto* end = w->findChild<QDateEdit*>("edtDate2");
            ASSERT_TRUE(begin && end);
            end->setDate(QDate(2029, 12, 31));
            ASSERT_TRUE(FocusForKeys(begin));
            ASSERT_TRUE(TypeOverQueued(begin, QLatin1String(k.begin)));
            ASSERT_TRUE(FocusForKeys(end));
            ASSERT_TRUE(TypeOverQueued(end, QLatin1String(k.end)));
            w->findChild<QPushButton*>("bt1")->click();
        });
        EXPECT_EQ(form().ShowDialog(2), QDialog::Accepted) << lastMessage().toStdString();
        EXPECT_EQ(column("select substr(f_BeginYMD, 1, 10) || '|' || substr(f_EndYMD, 1, 10) from t_b_Consumer"),
                  QStringList{k.stored});
    }
}

TEST_F(ConsumerDialogTest, AFailedAddIsReportedKeepsNothingAndIsNotLogged)
{
    exec("create trigger refuse before insert on t_b_Consumer_Other begin select raise(abort, 'refused'); end");
    ASSERT_TRUE(form().Prepare(2));
    type("7", "Eve", "77");
    form().bt1Click();
    EXPECT_EQ(messages(), QStringList({"系统插入错误，请重启后再试！"}));
    EXPECT_EQ(prompt.shown.last().caption, "系统提示");
    EXPECT_EQ(count("select * from t_b_Consumer"), 0);
    EXPECT_EQ(count("select * from t_s_qvlog where f_EventDesc like '%添加用户%'"), 0);
}

TEST_F(ConsumerDialogTest, ModifyFindsAPaddedNumberAndCreatesAMissingDetailRow)
{
    const int id = addConsumer("      0042", "Ann", 100);
    ASSERT_TRUE(form().Prepare(1, "0042"));
    EXPECT_EQ(edit("edtConsumerNo")->text(), "0042");
    EXPECT_EQ(edit("edtCardNo")->text(), "100");
    edit("edtConsumerName")->setText("Anna");
    edit("edt10")->setText("555");
    form().bt1Click(); // same number and card pass both checks
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    EXPECT_EQ(column(QStringLiteral("select f_ConsumerName from t_b_Consumer where f_ConsumerID = %1").arg(id)),
              QStringList({"Anna"}));
    EXPECT_EQ(column(QStringLiteral("select f_Telephone from t_b_Consumer_Other where f_ConsumerID = %1").arg(id)),
              QStringList({"555"}));

    // With the row there, a second change updates it.
    ASSERT_TRUE(form().Prepare(1, "0042"));
    EXPECT_EQ(edit("edt10")->text(), "555");
    edit("edt10")->setText("556");
    form().bt1Click();
    EXPECT_EQ(column(QStringLiteral("select f_Telephone from t_b_Consumer_Other where f_ConsumerID = %1").arg(id)),
              QStringList({"556"}));
}

TEST_F(ConsumerDialogTest, AFailedUpdateKeepsTheDialogOpenWithTheError)
{
    addConsumer("1", "Ann", 100);
    WhenModal([this](QWidget* w) {
        exec("delete from t_b_Consumer"); // gone behind the dialog's back
        form().edit("edtConsumerName")->setText("Anna");
        form().bt1Click();
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(lastMessage().startsWith("保存用户失败")) << lastMessage().toStdString();
        w->findChild<QPushButton*>("bt2")->click();
    });
    EXPECT_EQ(form().ShowDialog(1, "1"), QDialog::Rejected);
}

TEST_F(ConsumerDialogTest, PhotoIsStagedUntilConfirmedAndMovesWithTheCard)
{
    addConsumer("1", "Ann", 100);
    const QString red = picture("red.png", Qt::red);

    // A card text that is not a card: refused before any file is asked for.
    ASSERT_TRUE(form().Prepare(1, "1"));
    prompt.fileNames = {red};
    edit("edtCardNo")->setText("../x");
    form().bt3Click();
    EXPECT_EQ(messages(), QStringList({"请先输入正确的卡号！"}));
    EXPECT_EQ(prompt.fileNames.size(), 1);
    edit("edtCardNo")->clear();
    form().bt3Click();
    EXPECT_EQ(prompt.fileNames.size(), 1);

    // Chosen, then cancelled: nothing written.
    prompt.shown.clear();
    edit("edtCardNo")->setText("100");
    form().bt3Click();
    EXPECT_FALSE(form().stagedPhoto().isNull());
    EXPECT_TRUE(photos().isEmpty());
    form().reject();
    EXPECT_TRUE(photos().isEmpty());

    // Chosen, then confirmed: written as JPEG under the card number.
    ASSERT_TRUE(form().Prepare(1, "1"));
    EXPECT_TRUE(form().stagedPhoto().isNull());
    prompt.fileNames = {red};
    form().bt3Click();
    form().bt1Click();
    EXPECT_TRUE(prompt.shown.isEmpty()) << lastMessage().toStdString();
    EXPECT_EQ(photos(), QStringList({"100.jpg"}));
    EXPECT_EQ(QImageReader(PhotoFilePath(100)).format(), "jpeg");

    // An upper-case file of another card is found and moves with a card change.
    QFile::rename(PhotoFilePath(100), PhotoFolder() + "100.JPG");
    ASSERT_TRUE(form().Prepare(1, "1"));
    EXPECT_FALSE(form().findChild<QLabel*>("img1")->pixmap().isNull());
    edit("edtCardNo")->setText("200");
    form().bt1Click();
    EXPECT_EQ(photos(), QStringList({"200.jpg"}));
    const QImage moved(PhotoFilePath(200));
    EXPECT_GT(moved.pixelColor(20, 25).red(), 200);

    // A new photo with a new card replaces the old card's file.
    const QString blue = picture("blue.png", Qt::blue);
    ASSERT_TRUE(form().Prepare(1, "1"));
    prompt.fileNames = {blue};
    form().bt3Click();
    edit("edtCardNo")->setText("300");
    form().bt1Click();
    EXPECT_EQ(photos(), QStringList({"300.jpg"}));
    EXPECT_GT(QImage(PhotoFilePath(300)).pixelColor(20, 25).blue(), 200);
}

TEST_F(ConsumerDialogTest, LeavingTheCardEditFillsAnEmptyName)
{
    ASSERT_TRUE(form().Prepare(2));
    edit("edtConsumerName")->clear();
    edit("edtCardNo")->setText("555");
    emit edit("edtCardNo")->editingFinished();
    EXPECT_EQ(edit("edtConsumerName")->text(), "555");
    edit("edtCardNo")->setText("556");
    emit edit("edtCardNo")->editingFinished();
    EXPECT_EQ(edit("edtConsumerName")->text(), "555");
}

// Every caption on the tab pages stands out from the page it is drawn on.
TEST_F(ConsumerDialogTest, CaptionsOnTheTabPagesAreLegible)
{
    ASSERT_TRUE(form().Prepare(2));
    form().resize(640, 430);
    const QList<QLabel*> labels = form().findChildren<QLabel*>(QRegularExpression("^lbl"));
    ASSERT_FALSE(labels.isEmpty());
    const QImage shot = form().grab().toImage();
    for (QLabel* label : labels) {
        if (!label->isVisibleTo(&form()) || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->objectName().toStdString());
        const QRect r(label->mapTo(&form(), QPoint(0, 0)), label->size());
        int lo = 255, hi = 0;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x) {
                const int g = qGray(shot.pixel(x, y));
                lo = std::min(lo, g);
                hi = std::max(hi, g);
            }
        EXPECT_GT(hi - lo, 100);
    }
}

// The window is painted dark grey, but the tab pages reach its edges: the dark
// shows only behind the buttons, never as a frame around the pages.
TEST_F(ConsumerDialogTest, TabPagesReachTheEdgesWithoutADarkFrame)
{
    ASSERT_TRUE(form().Prepare(2));
    form().resize(640, 430);
    const QImage shot = form().grab().toImage();
    const int w = shot.width(), h = shot.height();
    QWidget* pages = form().findChild<QTabWidget*>("pgc");
    ASSERT_TRUE(pages);
    const int pagesBottom = pages->geometry().bottom();
    const QPoint light[] = {{3, pagesBottom / 2}, {w - 4, pagesBottom / 2}, {w / 2, 3}, {w - 20, 3}, {3, 3}};
    for (const QPoint& p : light)
        EXPECT_GT(qGray(shot.pixel(p)), 150) << p.x() << "," << p.y();
    EXPECT_LT(qGray(shot.pixel(3, h - 4)), 60); // behind the buttons: the dark grey
    EXPECT_GT(pagesBottom, h * 3 / 4);
}

// On a machine whose locale is neither Chinese nor English, the calendar a
// date field of the dialog pops up names its months and days in the
// edition's language once the program has started.
TEST_F(ConsumerDialogTest, CalendarsSpeakTheEditionsLanguage)
{
    const struct {
        ProgramKind kind;
        const char* month;  // of 2017-03-07
        const char* monday; // the heading of Mondays
    } cases[] = {
        {ProgramKind::Management, "三月", "周一"},
        {ProgramKind::ManagementEnglish, "March", "Mon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.month);
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); // the machine's
        SetProgramKind(c.kind);
        UseEditionLocale(c.kind); // as the program starts
        TfmConsumerModifyForm dialog;
        ASSERT_TRUE(dialog.Prepare(2));
        auto* begin = dialog.findChild<QDateEdit*>("edtDate1");
        ASSERT_TRUE(begin && begin->calendarPopup());
        begin->setDate(QDate(2017, 3, 7));
        ASSERT_TRUE(FocusForKeys(begin));
        QueueClickAt(begin, QPoint(begin->width() - 6, begin->height() / 2)); // the arrow
        QCalendarWidget* calendar = nullptr;
        ASSERT_TRUE(WaitFor([&] {
            calendar = begin->calendarWidget();
            return calendar && calendar->isVisible();
        }));
        auto* month = calendar->findChild<QToolButton*>("qt_calendar_monthbutton");
        ASSERT_TRUE(month);
        EXPECT_EQ(month->text(), QString::fromUtf8(c.month));
        auto* days = calendar->findChild<QTableView*>("qt_calendar_calendarview");
        ASSERT_TRUE(days && days->model());
        QStringList headings;
        for (int column = 0; column < days->model()->columnCount(); ++column)
            headings << days->model()->index(0, column).data().toString();
        EXPECT_TRUE(headings.contains(QString::fromUtf8(c.monday))) << headings.join(' ').toStdString();
        calendar->window()->hide();
        dialog.reject();
    }
    SetProgramKind(ProgramKind::Management);
    QLocale::setDefault(QLocale::system());
}

// Enter typed into a field of the cardholder dialog presses "确定": the
// cardholder is stored and the dialog closes. The photo chooser of "选相片"
// is never asked for. ("卡号" takes Enter itself, below.)
TEST_F(ConsumerDialogTest, EnterInAFieldPressesOkNotThePhotoChooser)
{
    RouteEnterInDialogs(qApp); // as the programs do at start
    int card = 70;
    for (const char* field : {"edtConsumerName", "edtConsumerNo", "edtDate1"}) {
        SCOPED_TRACE(field);
        exec("delete from t_b_Consumer");
        exec("delete from t_b_Consumer_Other");
        const QString cardText = QString::number(++card);
        bool leftOpen = false;
        WhenModal([&](QWidget* w) {
            type("7", "Eve", cardText);
            auto* target = w->findChild<QWidget*>(QLatin1String(field));
            ASSERT_TRUE(target);
            ASSERT_TRUE(FocusForKeys(target));
            QueueEnter(w->windowHandle());
            ASSERT_TRUE(DeliverQueuedKeys());
            if (w->isVisible()) {
                leftOpen = true;
                static_cast<QDialog*>(w)->reject();
            }
        });
        EXPECT_EQ(form().ShowDialog(2), QDialog::Accepted) << lastMessage().toStdString();
        EXPECT_FALSE(leftOpen);
        EXPECT_TRUE(prompt.fileDialogs.isEmpty()) << prompt.fileDialogs.join('|').toStdString();
        prompt.fileDialogs.clear();
        EXPECT_EQ(column("select f_ConsumerName || '|' || f_CardNO from t_b_Consumer"), QStringList{"Eve|" + cardText});
    }
}

// A desk reader types the card number and Enter into "卡号" of a new
// cardholder: the focus moves on to the department, nothing is stored and
// the dialog stays open, the name taken from the card as when the field is
// left. Enter there then presses "确定".
TEST_F(ConsumerDialogTest, EnterInTheCardNumberMovesOnToTheDepartment)
{
    RouteEnterInDialogs(qApp); // as the programs do at start
    bool openAfterCard = false;
    QString focusAfterCard, nameAfterCard;
    int storedAfterCard = -1;
    WhenModal([&](QWidget* w) {
        QLineEdit* card = edit("edtCardNo");
        ASSERT_TRUE(FocusForKeys(card));
        ASSERT_TRUE(TypeOverQueued(card, "12345678"));
        QueueEnter(w->windowHandle());
        ASSERT_TRUE(DeliverQueuedKeys());
        openAfterCard = w->isVisible();
        focusAfterCard = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
        nameAfterCard = edit("edtConsumerName")->text();
        storedAfterCard = count("select * from t_b_Consumer");
        QueueEnter(w->windowHandle());
        ASSERT_TRUE(DeliverQueuedKeys());
        if (w->isVisible())
            static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(form().ShowDialog(2), QDialog::Accepted) << lastMessage().toStdString();
    EXPECT_TRUE(openAfterCard);
    EXPECT_EQ(focusAfterCard, "cbbGroups");
    EXPECT_EQ(nameAfterCard, "12345678");
    EXPECT_EQ(storedAfterCard, 0);
    EXPECT_TRUE(prompt.fileDialogs.isEmpty()) << prompt.fileDialogs.join('|').toStdString();
    EXPECT_EQ(column("select f_ConsumerName || '|' || f_CardNO from t_b_Consumer"), QStringList{"12345678|12345678"});
}
