/*
 * Checks the big-screen window against its settings file: size, position and background per screen
 * size, title centring, the place, font and colour of each label, the clock texts and day folder,
 * moves between monitors, text contrast and closing. A second fixture redirects the run-time
 * folder so the single-instance lock can be tested with a real second process and with this
 * process as the holder. The last test checks that the display reads the same database section as
 * the management program.
 */
#include "BigScreenStart.h"
#include "DisplayFixture.h"
#include "DisplayPrompt.h"
#include "support/GuiHelpers.h"
#include "support/WaitFor.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

// Title tests use this to get a byte length of exactly twice n.
QString chars(int n)
{
    return QString(n, QChar(0x95E8)); // "门", two bytes in GBK
}

// Relative luminance of a colour (sRGB).
double Luminance(const QColor& c)
{
    // Linearises one channel in 0..1: the low end is linear and the rest follows the 2.4 power
    // curve; white gives 1 and black 0, for a contrast ratio of (1 + 0.05) / (0 + 0.05) = 21.
    auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

TEST_F(DisplayTest, LayoutFollowsTheScreenSettings)
{
    // The large layout needs ShowWidth of at least 1920 and ShowHeight of at least 1080: 1919 or
    // 1079 keeps 1366 x 768, while 2560 x 1440 still gives 1920 x 1080. ShowLeft moves only x, in
    // either layout.
    struct Case {
        const char* lines;
        QSize size;
        int left;
    } cases[] = {
        {"", QSize(1366, 768), 0},
        {"ShowWidth=1920\nShowHeight=1079\nShowLeft=5\n", QSize(1366, 768), 5},
        {"ShowWidth=1919\nShowHeight=1080\n", QSize(1366, 768), 0},
        {"ShowWidth=1920\nShowHeight=1080\nShowLeft=1600\n", QSize(1920, 1080), 1600},
        {"ShowWidth=2560\nShowHeight=1440\n", QSize(1920, 1080), 0},
    };
    for (const Case& c : cases) {
        writeSettings(c.lines);
        // Each open replaces the previous window, so every case starts from its own settings.
        TMainFrm& f = open();
        EXPECT_EQ(f.size(), c.size) << c.lines;
        EXPECT_EQ(f.pos(), QPoint(c.left, 0)) << c.lines;
        // Without BackPic.jpg the designed picture stays at the top left, unstretched.
        EXPECT_EQ(label("TntImage1")->geometry(), QRect(0, 0, 1366, 768)) << c.lines;
        // The designed picture is loaded in every case.
        EXPECT_FALSE(label("TntImage1")->pixmap().isNull());
    }
}

TEST_F(DisplayTest, TitlesAreCentredByTheirByteLength)
{
    // The expected x follows the trimmed title's byte length and the layout: 20 bytes give 439
    // small and 677 large, and 80 bytes overflow to -292. The padded fourth case matches the first
    // because the spaces are trimmed before measuring. An empty second title and the two-byte "ab"
    // both expect 664.
    struct Case {
        QString title1, title2;
        bool large;
        int left1, left2;
    } cases[] = {
        {chars(10), chars(8), false, 439, 516},
        {chars(10), chars(8), true, 677, 738},
        {chars(40), QStringLiteral("ab"), false, -292, 664},
        {QStringLiteral("  ") + chars(10) + QStringLiteral("  "), QString(), false, 439, 664},
    };
    for (const Case& c : cases) {
        writeSettings(QStringLiteral("Title1=%1\nTitle2=%2\n%3").arg(c.title1, c.title2,
                                                                       c.large ? "ShowWidth=1920\nShowHeight=1080\n" : ""));
        open();
        EXPECT_EQ(text("lblTitle"), c.title1.trimmed());
        EXPECT_EQ(label("lblTitle")->x(), c.left1) << c.title1.size();
        // The two rows stay at 25 and 97 whatever the title.
        EXPECT_EQ(label("lblTitle")->y(), 25);
        EXPECT_EQ(text("lblTitle2"), c.title2.trimmed());
        EXPECT_EQ(label("lblTitle2")->x(), c.left2) << c.title2.size();
        EXPECT_EQ(label("lblTitle2")->y(), 97);
    }
    // Missing titles give the installation's texts.
    writeSettings("");
    open();
    EXPECT_EQ(text("lblTitle"), DefaultBigScreenTitle1());
    EXPECT_EQ(text("lblTitle2"), DefaultBigScreenTitle2());
}

TEST_F(DisplayTest, EveryControlHasItsPlaceInTheSmallLayout)
{
    open();
    // An empty rect checks only the position, for labels sized by their text; a pixelSize of 0
    // skips the font and colour checks for the picture controls.
    struct Place {
        const char* name;
        QRect rect; // an empty size: only the position is fixed
        int pixelSize;
        QColor color;
    } places[] = {
        {"TntImage1", QRect(0, 0, 1366, 768), 0, {}},
        {"RxLabel1", QRect(1247, 24, 0, 0), 29, QColor(0, 0x80, 0)},
        {"lblPersonName", QRect(88, 188, 129, 42), 24, Qt::yellow},
        {"Image2", QRect(230, 188, 122, 153), 0, {}},
        {"lblCompany", QRect(118, 229, 107, 21), 16, Qt::yellow},
        {"lblCompany2", QRect(118, 252, 106, 21), 16, Qt::yellow},
        {"lblSex", QRect(118, 271, 58, 21), 16, Qt::yellow},
        {"lblBranch", QRect(118, 297, 104, 21), 16, Qt::yellow},
        {"lblSubBranch", QRect(118, 322, 104, 21), 16, Qt::yellow},
        {"lblPersonInOut", QRect(118, 359, 65, 21), 16, Qt::yellow},
        {"lblPersonStatus", QRect(311, 359, 41, 21), 16, Qt::yellow},
        {"lblCurrentDate", QRect(1153, 173, 189, 31), 24, Qt::yellow},
        {"lblCurrentWeek", QRect(1211, 213, 103, 31), 24, Qt::yellow},
        {"lblCurrentTime", QRect(1196, 248, 129, 31), 24, Qt::yellow},
        {"lblPresenceNum", QRect(1176, 371, 135, 45), 35, QColor(0, 0xFF, 0)},
        {"lblCurrentInNum", QRect(1168, 526, 161, 51), 35, QColor(0, 0xFF, 0)},
        {"lblCurrentOutNum", QRect(1168, 680, 161, 45), 35, QColor(0, 0xFF, 0)},
        {"lblSysServcieStatus", QRect(65, 705, 137, 30), 21, QColor(0, 0x80, 0)},
        {"lblHardwareStatus", QRect(235, 706, 136, 31), 21, QColor(0, 0x80, 0)},
        // A light blue: pure blue cannot be read on the navy background.
        {"TntLabel1", QRect(55, 472, 0, 0), 16, QColor(0x66, 0xCC, 0xFF)},
        {"lblCutPictureTime", QRect(160, 472, 0, 0), 16, QColor(0x66, 0xCC, 0xFF)},
    };
    for (const Place& p : places) {
        QLabel* l = label(p.name);
        ASSERT_NE(l, nullptr) << p.name;
        if (p.rect.isEmpty())
            EXPECT_EQ(l->pos(), p.rect.topLeft()) << p.name;
        else
            EXPECT_EQ(l->geometry(), p.rect) << p.name;
        if (p.pixelSize) {
            EXPECT_EQ(l->font().pixelSize(), p.pixelSize) << p.name;
            // Every text label checked here is also bold.
            EXPECT_TRUE(l->font().bold()) << p.name;
            EXPECT_EQ(l->palette().color(QPalette::WindowText), p.color) << p.name;
        }
    }
    EXPECT_EQ(label("lblTitle")->font().pixelSize(), 48);
    EXPECT_EQ(label("lblTitle")->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(label("lblTitle2")->font().pixelSize(), 35);
    EXPECT_EQ(label("lblTitle2")->palette().color(QPalette::WindowText), QColor(Qt::white));
    EXPECT_EQ(text("RxLabel1"), "关闭");
    EXPECT_EQ(text("TntLabel1"), "现场拍照");
    // There are five rows each for departments and titles; the third title-name label starts at
    // 590 instead of 606.
    const int branchRows[] = {217, 264, 310, 356, 403};
    const int titleRows[] = {502, 549, 596, 642, 689};
    for (int r = 0; r < 5; ++r) {
        const QByteArray n = QByteArray::number(r + 1);
        EXPECT_EQ(label("lblBranch" + n)->geometry(), QRect(423, branchRows[r], 128, 31));
        EXPECT_EQ(label("lblBranchNum" + n)->geometry(), QRect(1002, branchRows[r], 117, 31));
        EXPECT_EQ(label("lblZhiWu" + n)->geometry(), QRect(423, titleRows[r], 128, 31));
        EXPECT_EQ(label("lblZhiWuNum" + n)->geometry(), QRect(1002, titleRows[r], 117, 31));
        EXPECT_EQ(label("lblBranchName" + n)->pos(), QPoint(606, branchRows[r]));
        EXPECT_EQ(label("lblZhiWuName" + n)->pos(), QPoint(r == 2 ? 590 : 606, titleRows[r]));
        // Rows are hidden until a count shows them; the name columns stay hidden.
        for (const char* part : {"lblBranch", "lblBranchNum", "lblBranchName", "lblZhiWu", "lblZhiWuNum", "lblZhiWuName"})
            EXPECT_FALSE(label(part + n)->isVisible()) << part << r + 1;
    }
    EXPECT_TRUE(frm->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(frm->windowFlags().testFlag(Qt::Tool)); // no task-bar button
}

// BackPic.jpg is used only in the large layout: the background fills 1920 x 1080 with the file's
// 800 x 450 pixmap, and the close label and photo box move, while the other labels keep their
// small-layout geometry.
TEST_F(DisplayTest, LargeLayoutTakesBackPicWhenPresent)
{
    writeSettings("ShowWidth=1920\nShowHeight=1080\n");
    QImage pic(800, 450, QImage::Format_RGB32);
    pic.fill(Qt::darkCyan);
    // It is saved into the program folder, next to the settings file.
    ASSERT_TRUE(pic.save(dir.file("BackPic.jpg")));
    open();
    EXPECT_EQ(label("TntImage1")->geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_EQ(label("TntImage1")->pixmap().size(), QSize(800, 450));
    EXPECT_EQ(label("RxLabel1")->pos(), QPoint(1770, 35));
    EXPECT_EQ(label("Image2")->geometry(), QRect(320, 264, 177, 217));
    EXPECT_EQ(label("lblPersonName")->geometry(), QRect(88, 188, 129, 42)); // the rest stays

    // The small layout never looks for it.
    writeSettings("");
    // The file is still there, yet the small layout keeps its designed picture and places.
    open();
    EXPECT_EQ(label("TntImage1")->geometry(), QRect(0, 0, 1366, 768));
    EXPECT_EQ(label("RxLabel1")->pos(), QPoint(1247, 24));
    EXPECT_EQ(label("Image2")->geometry(), QRect(230, 188, 122, 153));
}

TEST_F(DisplayTest, ClockTextsAndTheDayFolder)
{
    TMainFrm& f = open();
    // The clock runs every two seconds from the moment the window opens.
    EXPECT_EQ(f.clockTimer()->interval(), 2000);
    EXPECT_TRUE(f.clockTimer()->isActive());
    // Setting now and calling ClockTick by hand makes the texts come from the fixture's clock, not
    // the wall clock.
    now = QDateTime(QDate(2017, 3, 7), QTime(19, 4, 5));
    f.ClockTick();
    // Each clock text ends in two spaces.
    EXPECT_EQ(text("lblCutPictureTime"), "2017-03-07  19:04:05  ");
    EXPECT_EQ(text("lblCurrentDate"), "2017年03月07日  ");
    EXPECT_EQ(text("lblCurrentWeek"), "星期二  ");
    EXPECT_EQ(text("lblCurrentTime"), "19:04:05  ");
    EXPECT_EQ(text("lblSysServcieStatus"), "系统服务正常  ");
    EXPECT_EQ(text("lblHardwareStatus"), "硬件设备正常  ");

    const char* week[] = {"星期天", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    for (int d = 0; d < 7; ++d) // 5 March 2017 was a Sunday
        EXPECT_EQ(TodayWeekdayText(QDate(2017, 3, 5 + d)), QString::fromUtf8(week[d]));

    // The day folder is year/month/day without leading zeros (2017/3/7) under SwipePicture in the
    // program folder, and it is created empty.
    for (const char* level : {"SwipePicture", "SwipePicture/2017", "SwipePicture/2017/3", "SwipePicture/2017/3/7"})
        EXPECT_TRUE(QFileInfo(dir.file(level)).isDir()) << level;
    // The returned path ends in a slash.
    EXPECT_EQ(f.swipePictureFolder(), dir.file("SwipePicture/2017/3/7/"));
    EXPECT_TRUE(QDir(dir.file("SwipePicture/2017/3/7")).isEmpty());
}

TEST_F(DisplayTest, TitleClicksMoveTheWindowOnlyForTheWallScreen)
{
    // The moves need the two offscreen screens set up by the test main; under another platform
    // this ends the test.
    ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the test main configures two screens";
    // With this setting a click still records monitor 1, but the window stays at 0, 0.
    writeSettings("ShowPosition=本机\n");
    TMainFrm& here = open();
    QTest::mouseClick(label("lblTitle"), Qt::LeftButton);
    EXPECT_EQ(here.chosenMonitor(), 1);
    EXPECT_EQ(here.pos(), QPoint(0, 0));

    writeSettings("ShowPosition=大屏\n");
    TMainFrm& wall = open();
    QTest::mouseClick(label("lblTitle"), Qt::LeftButton);
    EXPECT_EQ(wall.chosenMonitor(), 1);
    // The first title centres the 1366 x 768 window on the right screen: x = 1600 + 277 = 1877, y
    // = 156.
    EXPECT_EQ(wall.pos(), QPoint(1600 + (1920 - 1366) / 2, (1080 - 768) / 2));
    EXPECT_EQ(wall.size(), QSize(1366, 768));
    QTest::mouseClick(label("lblTitle2"), Qt::LeftButton);
    EXPECT_EQ(wall.chosenMonitor(), 0);
    // The second title centres it on the left screen: x = (1600 - 1366) / 2 = 117, y = (900 - 768)
    // / 2 = 66.
    EXPECT_EQ(wall.pos(), QPoint((1600 - 1366) / 2, (900 - 768) / 2));
    // A monitor that does not exist leaves it where it is.
    wall.MoveToMonitor(2);
    EXPECT_EQ(wall.pos(), QPoint((1600 - 1366) / 2, (900 - 768) / 2));
    // A double click on the background puts it back at 0, 0.
    QTest::mouseDClick(label("TntImage1"), Qt::LeftButton, {}, QPoint(600, 600));
    EXPECT_EQ(wall.pos(), QPoint(0, 0));
}

// The photo panel's caption and clock stand out from the navy picture behind
// them (contrast ratio of at least 4.5, as for ordinary text).
TEST_F(DisplayTest, PhotoCaptionCanBeReadOnTheBackground)
{
    TMainFrm& f = open();
    // The background is scaled to the window, so label geometry maps straight onto its pixels.
    const QImage background = label("TntImage1")->pixmap().toImage().scaled(f.size());
    for (const char* name : {"TntLabel1", "lblCutPictureTime"}) {
        QLabel* l = label(name);
        ASSERT_TRUE(l && l->isVisible() && !l->text().isEmpty()) << name;
        double sum = 0;
        int n = 0;
        const QRect r = l->geometry().intersected(background.rect());
        // Samples every second pixel in both directions over the label's area; n counts the
        // samples and stays 0 only if the label lies wholly off the picture.
        for (int y = r.top(); y <= r.bottom(); y += 2)
            for (int x = r.left(); x <= r.right(); x += 2, ++n)
                sum += Luminance(background.pixelColor(x, y));
        ASSERT_GT(n, 0) << name;
        const double behind = sum / n;
        const double text = Luminance(l->palette().color(QPalette::WindowText));
        // Taking the larger over the smaller, each plus 0.05, makes the check hold whichever side
        // is lighter.
        EXPECT_GE((std::max(text, behind) + 0.05) / (std::min(text, behind) + 0.05), 4.5) << name;
    }
    EXPECT_EQ(text("TntLabel1"), QStringLiteral("现场拍照"));
}

TEST_F(DisplayTest, CloseLabelClosesTheWindow)
{
    TMainFrm& f = open();
    int closed = 0;
    QObject::connect(&f, &TMainFrm::closed, [&closed] { ++closed; });
    ASSERT_TRUE(f.isVisible());
    // One click hides the window and emits closed exactly once.
    QTest::mouseClick(label("RxLabel1"), Qt::LeftButton);
    EXPECT_FALSE(f.isVisible());
    EXPECT_EQ(closed, 1);
}

// The lock lives in the user's run-time folder; the test gives it one of its own.
class BigScreenLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old value is kept for TearDown; a value that was set but empty comes back as unset.
        m_old = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    }
    void TearDown() override
    {
        if (m_old.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_old);
    }
    // The temporary folder is deleted with the fixture, taking any lock file with it.
    QTemporaryDir runtime;

private:
    QByteArray m_old;
};

TEST_F(BigScreenLockTest, SecondStartIsRefusedWithItsBox)
{
    // Confirms the redirect took effect before relying on it.
    ASSERT_TRUE(BigScreenLockPath().startsWith(runtime.path()));
    TempProgramDir dir;
    const QString program = dir.file("Tavisto");
    ASSERT_TRUE(QFile::copy(TAVISTO_PROGRAM, program));
    // The permission bits are copied too, so the copy stays executable.
    QFile::setPermissions(program, QFile::permissions(TAVISTO_PROGRAM));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The child gets the same run-time folder, so both processes compute the same lock path.
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    QProcess first;
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(dir.path());
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(program, {});
    ASSERT_TRUE(first.waitForStarted(kLongWaitMs));
    // The first copy holds the lock from its start (it then waits on its database box).
    // Its lock file names it; reading that takes no lock, so the start is never disturbed.
    const bool held = WaitFor(
        [&] {
            if (first.state() != QProcess::Running)
                return true; // ended: said below
            qint64 pid = 0;
            QString host, app;
            // The pid recorded in the file must match the child's, so a leftover file from
            // elsewhere does not count as held.
            return QLockFile(BigScreenLockPath()).getLockInfo(&pid, &host, &app) && pid == first.processId();
        },
        kLongWaitMs);
    // Checked before held, so an early exit is reported with its exit code rather than as a lock
    // that never came.
    ASSERT_EQ(first.state(), QProcess::Running) << "the first copy ended with " << first.exitCode();
    ASSERT_TRUE(held) << "the first copy never took the lock";

    {
        RecordingPrompt prompt;
        // The second start returns 0 after exactly one box, and the holder keeps running.
        EXPECT_EQ(RunBigScreenProgram(prompt), 0);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown[0].text, "LunerraLCD程序已经在运行！");
        EXPECT_EQ(prompt.shown[0].caption, "提示");
    }
    EXPECT_EQ(first.state(), QProcess::Running); // the first copy goes on

    // Once the first copy has ended, its lock is taken over.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(kLongWaitMs));
    QLockFile next(BigScreenLockPath());
    // After the kill the file names a dead process, and taking it over is expected to succeed.
    EXPECT_TRUE(TakeBigScreenLock(next));
}

// The box of a second start is the big screen's real box, with a Chinese button.
TEST_F(BigScreenLockTest, SecondStartsBoxHasAChineseButton)
{
    QLockFile first(BigScreenLockPath());
    // Holding the lock here makes this process the running copy, so the start below is refused
    // without a second process.
    ASSERT_TRUE(TakeBigScreenLock(first)); // this process is the running copy
    QStringList buttons;
    QString shownText;
    // The callback receives the modal box, reads its text through Qt's message-box label name,
    // records every button text and closes the box with done(0) so RunBigScreenProgram can return.
    WhenModal([&](QWidget* w) {
        shownText = w->findChild<QLabel*>("qt_msgbox_label") ? w->findChild<QLabel*>("qt_msgbox_label")->text() : QString();
        for (QPushButton* b : w->findChildren<QPushButton*>())
            buttons << b->text();
        if (auto* d = qobject_cast<QDialog*>(w))
            d->done(0);
    });
    DisplayPrompt prompt;
    EXPECT_EQ(RunBigScreenProgram(prompt), 0);
    EXPECT_EQ(shownText, QStringLiteral("LunerraLCD程序已经在运行！"));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("确定")});
}

TEST_F(DisplayTest, SettingsShareTheManagementProgramsDatabaseAndLogin)
{
    // From the fixture's file: the embedded database resolved to its full path in the folder, and
    // the absent size keys loaded as -1366 and -768.
    TBigScreenSettings d = LoadBigScreenSettings();
    EXPECT_TRUE(d.DB.isEmbedded());
    EXPECT_EQ(d.DB.resolvedDBFile(), dir.file("Vendril5400.mdb"));
    EXPECT_EQ(d.ShowBeforeNDay, 0);
    EXPECT_EQ(d.ShowLeft, 0);
    EXPECT_EQ(d.ShowWidth, -1366);
    EXPECT_EQ(d.ShowHeight, -768);
    EXPECT_EQ(d.ShowPosition, "本机");

    // SQL Server: the server, database and login of section DB, as the management program reads them.
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=2\nServer=127.0.0.1,1433\nDataBase=Access5\nUserName=kv\n"
                                          "Password=s3cret\nIsWindowsLogin=0\nShowPosition= 大屏 \n"));
    TSqalorInfo management;
    // The management program's own loader reads the same file, so both connection strings must
    // match.
    LoadDBSettings(management);
    const TBigScreenSettings s = LoadBigScreenSettings();
    EXPECT_FALSE(s.DB.isEmbedded());
    EXPECT_EQ(s.DB.Server, "127.0.0.1,1433");
    EXPECT_EQ(s.DB.DataBase, "Access5");
    EXPECT_EQ(s.DB.UserName, "kv");
    EXPECT_EQ(s.DB.Password, "s3cret");
    EXPECT_FALSE(s.DB.IsWindowsLogin);
    EXPECT_EQ(s.DB.ConnectionString, management.ConnectionString);
    // The password is held in its own field and kept out of the connection string.
    EXPECT_FALSE(s.DB.ConnectionString.contains("s3cret"));
    EXPECT_TRUE(s.mayMoveToMonitor());

    // Windows integrated login does not exist here: the start says so in its box.
    dir.writeFile("KVR6100.ini", GbkLines("[DB]\nDBType=2\nServer=127.0.0.1\nIsWindowsLogin=1\n"));
    // Building the window tries the connection, and the failure box is expected first among those
    // recorded in prompt.
    open();
    ASSERT_GE(prompt.shown.size(), 1);
    EXPECT_TRUE(prompt.shown[0].text.startsWith("连接数据库失败，失败信息:"));
    EXPECT_TRUE(prompt.shown[0].text.contains("Windows")) << prompt.shown[0].text.toStdString();
}
