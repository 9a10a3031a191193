/*
 * Builds the big-screen window as a frameless tool widget of labels placed at fixed pixels over a
 * background picture, then keeps them current from the database on three timers. The clock timer
 * rewrites the date, time and status texts. The refresh timer clicks the hidden button btn1, whose
 * RefreshPass reads the latest passing swipe and the presence, entry and exit counts through
 * TDisplayQueries, then pages the per-title rows and after them the per-department rows, five at a
 * time, on the single-shot page timer. m_passRunning and m_boxOpen keep a new pass from starting
 * over a running one or an open error box, and any failed read ends the pass through failPass.
 */
#include "MainFrm.h"

#include "common/AppPath.h"
#include "common/Gbk.h"
#include "common/Prompt.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QWindow>

// The picture lives in a static library: its resources are registered by hand.
static void initDisplayResources()
{
    // The constructor calls this before buildControls, because buildControls loads
    // ":/display/background.png" from these resources.
    Q_INIT_RESOURCE(display);
}

namespace {

const QColor kRed(0xFF, 0x00, 0x00);
const QColor kWhite(0xFF, 0xFF, 0xFF);
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kLime(0x00, 0xFF, 0x00);
const QString kNoTitle = QStringLiteral("未设职务");
// Pure blue cannot be read on the navy background: a light sky blue instead.
const QColor kBlue(0x66, 0xCC, 0xFF);

// Pixel tops of the five department rows and the five title rows; index r places the labels
// numbered r + 1.
const int kRowsBranch[5] = {217, 264, 310, 356, 403};
const int kRowsTitle[5] = {502, 549, 596, 642, 689};

const QString kTwoBlanks = QStringLiteral("  ");

// The prefix must match the names buildControls gives the row labels; callers always append a row
// number, so the person's own lblBranch label is never found this way.
QString rowPrefix(TMainFrm::CountSet set)
{
    return set == TMainFrm::CountSet::Title ? QStringLiteral("lblZhiWu") : QStringLiteral("lblBranch");
}

// The entry of dir whose name equals name without regard to case (an exact match first).
QString findIgnoringCase(const QString& dir, const QString& name, QDir::Filters kind)
{
    // The exact path must also be of the wanted kind, so a file named PHOTO does not satisfy a
    // folder lookup.
    const QDir d(dir);
    if (QFileInfo(d.filePath(name)).exists() && (kind == QDir::Dirs ? QFileInfo(d.filePath(name)).isDir()
                                                                     : QFileInfo(d.filePath(name)).isFile()))
        return d.filePath(name);
    // Among several entries that differ only in case, the first in name order wins; a missing dir
    // lists nothing, and the result is then empty.
    const QStringList entries = d.entryList(kind | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& e : entries)
        if (e.compare(name, Qt::CaseInsensitive) == 0)
            return d.filePath(e);
    return QString();
}

} // namespace

QString TodayWeekdayText(const QDate& day)
{
    static const char16_t* const names[] = {u"星期天", u"星期一", u"星期二", u"星期三", u"星期四", u"星期五", u"星期六"};
    // dayOfWeek runs 1 (Monday) to 7 (Sunday); % 7 turns Sunday into 0, which is why the table
    // starts with Sunday.
    return QString::fromUtf16(names[day.dayOfWeek() % 7]);
}

int TitleLeft(const QString& title, int k, double f)
{
    // n counts byte pairs of the GBK text, so a ten-character Chinese title of 20 bytes gives n =
    // 10.
    const int n = static_cast<int>(ToGbk(title.trimmed()).size()) / 2;
    // Integer halving happens before scaling: with n = 10, k = 28 and f = 48.78, (28 - 10) / 2 = 9
    // and 9 * 48.78 gives 439. A title longer than k byte pairs gives a negative left edge.
    return static_cast<int>(((k - n) / 2) * f);
}

void TClickLabel::mousePressEvent(QMouseEvent* event)
{
    // Only the left button reports a click; the event still goes on to QLabel.
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mousePressEvent(event);
}

void TBackgroundImage::mousePressEvent(QMouseEvent* event)
{
    // A left press hands the drag to the window system through the lambda connected in
    // buildControls.
    if (event->button() == Qt::LeftButton)
        emit dragStarted();
    QLabel::mousePressEvent(event);
}

void TBackgroundImage::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit doubleClicked();
    QLabel::mouseDoubleClickEvent(event);
}

TMainFrm::TMainFrm(const TBigScreenSettings& settings, Clock clock, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool)
    , m_settings(settings)
    , m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
    // Order matters: resources before buildControls loads the picture, m_db before the first show
    // runs startDisplay, and labels built before ApplyDisplayLayout moves them.
    initDisplayResources();
    setObjectName(QStringLiteral("TMainFrm"));
    setWindowTitle(QStringLiteral("Tavisto"));
    m_appPath = GetAppPath();
    m_db = std::make_unique<TDisplayQueries>(m_settings.DB);
    buildControls();
    move(0, 0);
    m_titlePaging = false;
    m_branchPaging = false;
    ApplyDisplayLayout();
    MakeSwipePictureFolder();
    // Fills the date and time labels at once instead of after the first kClockMs tick.
    ClockTick();
}

TMainFrm::~TMainFrm() = default;

QLabel* TMainFrm::addLabel(const QString& name, const QRect& geometry, int pixelSize, const QColor& color,
                           const QString& family, QLabel* label)
{
    // A label passed in is reparented and styled in place; with none, a plain QLabel is made.
    if (!label)
        label = new QLabel(this);
    label->setParent(this);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, color);
    label->setPalette(pal);
    // A zero width means only the position is used: the caller sets the text and then calls
    // adjustSize, as for lblTitle at 396, 25.
    if (geometry.width() > 0)
        label->setGeometry(geometry);
    else
        label->move(geometry.topLeft());
    return label;
}

void TMainFrm::buildControls()
{
    TntImage1 = new TBackgroundImage(this);
    TntImage1->setObjectName(QStringLiteral("TntImage1"));
    // Laid out for 1366 x 768; ApplyDisplayLayout may enlarge the window, and only a loaded
    // BackPic.jpg stretches this picture to fit.
    TntImage1->setGeometry(0, 0, 1366, 768);
    TntImage1->setScaledContents(true);
    TntImage1->setPixmap(QPixmap(QStringLiteral(":/display/background.png")));
    connect(TntImage1, &TBackgroundImage::dragStarted, this, [this] {
        // windowHandle is null until the native window exists, so a press before that does
        // nothing.
        if (QWindow* w = windowHandle())
            w->startSystemMove();
    });
    connect(TntImage1, &TBackgroundImage::doubleClicked, this, [this] { move(0, 0); });

    lblTitle = new TClickLabel(this);
    addLabel(QStringLiteral("lblTitle"), QRect(396, 25, 0, 0), 48, kRed, QStringLiteral("新宋体"), lblTitle);
    lblTitle2 = new TClickLabel(this);
    addLabel(QStringLiteral("lblTitle2"), QRect(547, 97, 0, 0), 35, kWhite, QStringLiteral("新宋体"), lblTitle2);
    // Clicking the first title asks for screen 1, the second for screen 0.
    connect(lblTitle, &TClickLabel::clicked, this, [this] { MoveToMonitor(1); });
    connect(lblTitle2, &TClickLabel::clicked, this, [this] { MoveToMonitor(0); });
    RxLabel1 = new TClickLabel(this);
    addLabel(QStringLiteral("RxLabel1"), QRect(1247, 24, 0, 0), 29, kGreen, QStringLiteral("新宋体"), RxLabel1);
    RxLabel1->setText(QStringLiteral("关闭"));
    RxLabel1->adjustSize();
    auto* shadow = new QGraphicsDropShadowEffect(RxLabel1);
    shadow->setColor(kYellow);
    shadow->setOffset(2, 2);
    // A zero blur radius draws a sharp yellow copy 2 pixels down and right instead of a soft
    // shadow.
    shadow->setBlurRadius(0);
    RxLabel1->setGraphicsEffect(shadow);
    RxLabel1->setCursor(Qt::PointingHandCursor);
    // Closing goes through closeEvent, which emits closed when the close is accepted.
    connect(RxLabel1, &TClickLabel::clicked, this, &QWidget::close);

    lblPersonName = addLabel(QStringLiteral("lblPersonName"), QRect(88, 188, 129, 42), 24, kYellow);
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(230, 188, 122, 153);
    Image2->setScaledContents(true);
    lblCompany = addLabel(QStringLiteral("lblCompany"), QRect(118, 229, 107, 21), 16, kYellow);
    lblCompany2 = addLabel(QStringLiteral("lblCompany2"), QRect(118, 252, 106, 21), 16, kYellow);
    lblSex = addLabel(QStringLiteral("lblSex"), QRect(118, 271, 58, 21), 16, kYellow);
    lblBranch = addLabel(QStringLiteral("lblBranch"), QRect(118, 297, 104, 21), 16, kYellow);
    lblSubBranch = addLabel(QStringLiteral("lblSubBranch"), QRect(118, 322, 104, 21), 16, kYellow);
    lblPersonInOut = addLabel(QStringLiteral("lblPersonInOut"), QRect(118, 359, 65, 21), 16, kYellow);
    lblPersonStatus = addLabel(QStringLiteral("lblPersonStatus"), QRect(311, 359, 41, 21), 16, kYellow);
    lblCurrentDate = addLabel(QStringLiteral("lblCurrentDate"), QRect(1153, 173, 189, 31), 24, kYellow);
    lblCurrentWeek = addLabel(QStringLiteral("lblCurrentWeek"), QRect(1211, 213, 103, 31), 24, kYellow);
    lblCurrentTime = addLabel(QStringLiteral("lblCurrentTime"), QRect(1196, 248, 129, 31), 24, kYellow);
    lblPresenceNum = addLabel(QStringLiteral("lblPresenceNum"), QRect(1176, 371, 135, 45), 35, kLime);
    lblCurrentInNum = addLabel(QStringLiteral("lblCurrentInNum"), QRect(1168, 526, 161, 51), 35, kLime);
    lblCurrentOutNum = addLabel(QStringLiteral("lblCurrentOutNum"), QRect(1168, 680, 161, 45), 35, kLime);
    for (int r = 0; r < 5; ++r) {
        const QString n = QString::number(r + 1);
        addLabel(QStringLiteral("lblBranch") + n, QRect(423, kRowsBranch[r], 128, 31), 24, kYellow);
        addLabel(QStringLiteral("lblBranchNum") + n, QRect(1002, kRowsBranch[r], 117, 31), 24, kYellow);
        addLabel(QStringLiteral("lblZhiWu") + n, QRect(423, kRowsTitle[r], 128, 31), 24, kYellow);
        addLabel(QStringLiteral("lblZhiWuNum") + n, QRect(1002, kRowsTitle[r], 117, 31), 24, kYellow);
        addLabel(QStringLiteral("lblBranchName") + n, QRect(606, kRowsBranch[r], 341, 31), 24, kLime)->hide();
        addLabel(QStringLiteral("lblZhiWuName") + n, QRect(r == 2 ? 590 : 606, kRowsTitle[r], 346, 31), 24, kLime)->hide();
    }
    lblSysServcieStatus = addLabel(QStringLiteral("lblSysServcieStatus"), QRect(65, 705, 137, 30), 21, kGreen,
                                   QStringLiteral("微软雅黑"));
    lblHardwareStatus = addLabel(QStringLiteral("lblHardwareStatus"), QRect(235, 706, 136, 31), 21, kGreen,
                                 QStringLiteral("微软雅黑"));
    TntLabel1 = addLabel(QStringLiteral("TntLabel1"), QRect(55, 472, 0, 0), 16, kBlue);
    TntLabel1->setText(QStringLiteral("现场拍照"));
    TntLabel1->adjustSize();
    lblCutPictureTime = addLabel(QStringLiteral("lblCutPictureTime"), QRect(160, 472, 0, 0), 16, kBlue);

    btn1 = new QPushButton(this);
    btn1->setObjectName(QStringLiteral("btn1"));
    btn1->hide();
    connect(btn1, &QPushButton::clicked, this, &TMainFrm::RefreshPass);

    tmrRefresh = new QTimer(this);
    tmrRefresh->setInterval(kRefreshMs);
    // The timer clicks btn1 rather than calling RefreshPass, so a timed pass and a button click
    // take the same route.
    connect(tmrRefresh, &QTimer::timeout, btn1, &QPushButton::click);
    tmrRefresh->start();
    tmrClock = new QTimer(this);
    tmrClock->setInterval(kClockMs);
    connect(tmrClock, &QTimer::timeout, this, &TMainFrm::ClockTick);
    tmrClock->start();
    tmrPage = new QTimer(this);
    // Single shot: each page's wait is started again by showPage, and PageWaitDone decides what
    // comes next.
    tmrPage->setSingleShot(true);
    tmrPage->setInterval(kPageWaitMs);
    connect(tmrPage, &QTimer::timeout, this, &TMainFrm::PageWaitDone);
}

void TMainFrm::ApplyDisplayLayout()
{
    const bool large = m_settings.largeLayout();
    setFixedSize(large ? 1920 : 1366, large ? 1080 : 768);
    move(m_settings.ShowLeft, 0);

    lblTitle->setText(m_settings.Title1);
    lblTitle->adjustSize();
    // Each title is centred again after its text changes; the vertical position set in
    // buildControls is kept.
    lblTitle->move(large ? TitleLeft(m_settings.Title1, 34, 56.47) : TitleLeft(m_settings.Title1, 28, 48.78), lblTitle->y());
    lblTitle2->setText(m_settings.Title2);
    lblTitle2->adjustSize();
    lblTitle2->move(large ? TitleLeft(m_settings.Title2, 39, 49.23) : TitleLeft(m_settings.Title2, 37, 36.92), lblTitle2->y());

    const QString backPic = m_appPath + QStringLiteral("BackPic.jpg");
    // The outside picture is used only in the large layout and only when it loads; its success
    // also moves the close label and the photo frame to large-layout places.
    if (large && QFileInfo(backPic).isFile()) {
        const QPixmap pic(backPic);
        if (!pic.isNull()) {
            TntImage1->setPixmap(pic);
            TntImage1->setGeometry(0, 0, width(), height());
            RxLabel1->move(1770, 35);
            Image2->setGeometry(320, 264, 177, 217);
        }
    }
}

QString TMainFrm::MakeSwipePictureFolder()
{
    const QDate d = m_clock().date();
    // Month and day are not zero-padded: the third month gives "3", not "03". mkpath creates any
    // missing parent folders, and its result is not checked.
    const QString path = m_appPath
                         + QStringLiteral("SwipePicture/%1/%2/%3/").arg(d.year()).arg(d.month()).arg(d.day());
    QDir().mkpath(path);
    m_swipePictureFolder = path;
    return path;
}

void TMainFrm::MoveToMonitor(int index)
{
    // The index is recorded even when the move is refused, so chosenMonitor reports the last
    // choice.
    m_monitor = index;
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.size() < 2 || !m_settings.mayMoveToMonitor() || index < 0 || index >= screens.size())
        return;
    const QRect g = screens[index]->geometry();
    // Centres the window on that screen: a 1920-wide screen and a 1366-wide window give x = screen
    // x + 277.
    move(g.x() + (g.width() - width()) / 2, g.y() + (g.height() - height()) / 2);
}

void TMainFrm::ClockTick()
{
    // One clock reading serves every label, so date, weekday and time never disagree across a
    // second boundary.
    const QDateTime now = m_clock();
    lblCutPictureTime->setText(now.toString(QStringLiteral("yyyy-MM-dd  HH:mm:ss")) + kTwoBlanks);
    lblCutPictureTime->adjustSize();
    lblSysServcieStatus->setText(QStringLiteral("系统服务正常  "));
    lblHardwareStatus->setText(QStringLiteral("硬件设备正常  "));
    lblCurrentDate->setText(now.toString(QStringLiteral("yyyy年MM月dd日")) + kTwoBlanks);
    lblCurrentWeek->setText(TodayWeekdayText(now.date()) + kTwoBlanks);
    lblCurrentTime->setText(now.toString(QStringLiteral("HH:mm:ss")) + kTwoBlanks);
}

void TMainFrm::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

void TMainFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Runs the start-up reads on the first show only; later shows, such as a restore, do not
    // repeat them.
    if (!m_started) {
        m_started = true;
        startDisplay();
    }
}

void TMainFrm::startDisplay()
{
    for (int r = 1; r <= 5; ++r)
        HideCountRow(CountSet::Title, r);
    for (int r = 1; r <= 5; ++r)
        HideCountRow(CountSet::Department, r);
    // Bounds must be set before the reads below, which pass m_todayBound.
    updateBounds();
    // A failed connection test shows a box but does not stop the start-up; the reads after it
    // report their own failure.
    if (!m_db->TestConnection())
        showErrorBox(QStringLiteral("连接数据库失败，失败信息:") + m_db->LastError());
    bool found = false;
    TLatestSwipe row;
    if (!m_db->LatestSwipe(m_todayBound, &found, &row)) {
        showErrorBox(m_db->LastError());
        return;
    }
    if (!m_db->SetReaderInOut()) {
        showErrorBox(m_db->LastError());
        return;
    }
    // Cleared so the first pass draws the person even when the same card is still the newest
    // swipe.
    m_shownCard.clear();
    lblPresenceNum->setText(QStringLiteral("0 人"));
    lblCurrentInNum->setText(QStringLiteral("0人次"));
    lblCurrentOutNum->setText(QStringLiteral("0人次"));
}

void TMainFrm::updateBounds()
{
    // A display left running past midnight counts the new day.
    const QDate today = m_clock().date();
    // m_boundsDay starts invalid, so the first call always sets both bounds.
    if (today == m_boundsDay)
        return;
    m_boundsDay = today;
    m_todayBound = today;
    // With ShowBeforeNDay = 2, the counts take swipes from two days before today onward, while the
    // latest swipe uses today only.
    m_countBound = today.addDays(-m_settings.ShowBeforeNDay);
}

void TMainFrm::RefreshPass()
{
    // A pass still paging, or an open error box, makes the timer's click do nothing.
    if (m_boxOpen || m_passRunning)
        return;
    // Cleared again only by failPass, by an empty department set in startSet, or by endSet of the
    // department set, so the pass spans all the paging that follows.
    m_passRunning = true;
    updateBounds();
    if (!showLatestSwipe())
        return failPass(m_db->LastError());
    int n = 0;
    if (!m_db->Presence(m_countBound, &n))
        return failPass(m_db->LastError());
    lblPresenceNum->setText(QString::number(n) + QStringLiteral(" 人"));
    if (!m_db->Entries(m_countBound, &n))
        return failPass(m_db->LastError());
    if (n > 1000)
        lblCurrentInNum->move(1166, lblCurrentInNum->y());
    lblCurrentInNum->setText(QString::number(n) + QStringLiteral("人次"));
    if (!m_db->Exits(m_countBound, &n))
        return failPass(m_db->LastError());
    if (n > 1000)
        lblCurrentOutNum->move(1166, lblCurrentOutNum->y());
    lblCurrentOutNum->setText(QString::number(n) + QStringLiteral("人次"));
    // The pass goes on into the title set; it ends when the department set ends.
    startSet(CountSet::Title);
}

bool TMainFrm::showLatestSwipe()
{
    bool found = false;
    TLatestSwipe row;
    if (!m_db->LatestSwipe(m_todayBound, &found, &row))
        return false;
    // With no passing swipe today, the previous person stays on screen.
    if (!found)
        return true;
    const QString card = row.CardNO.toString().trimmed();
    // The same card is not redrawn, so the photo is not reloaded on every refresh.
    if (card == m_shownCard)
        return true;
    m_shownCard = card;
    lblPersonName->setText(row.ConsumerName + kTwoBlanks);
    lblCompany->setText(row.CorporationName + kTwoBlanks);
    lblCompany2->clear();
    lblSex->setText(row.Sex + kTwoBlanks);
    lblBranch->setText(row.GroupName + kTwoBlanks);
    lblSubBranch->setText(row.GroupName + kTwoBlanks);
    lblPersonInOut->setText(row.InOut + kTwoBlanks);
    showPhoto(row.CardNO);
    lblPersonStatus->setText(row.Character == QStringLiteral("1") ? QStringLiteral("正常") : QStringLiteral("异常  "));
    return true;
}

void TMainFrm::showPhoto(const QVariant& cardNO)
{
    // Only a number names a photo: nothing read from the database reaches the path otherwise.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,20}$"));
    const QString card = cardNO.toString().trimmed();
    QPixmap photo;
    if (digits.match(card).hasMatch()) {
        const QString folder = findIgnoringCase(m_appPath, QStringLiteral("PHOTO"), QDir::Dirs);
        // The folder PHOTO and the file card + ".JPG" are both matched without regard to case, so
        // card 12345 finds photo/12345.jpg.
        const QString file = folder.isEmpty() ? QString() : findIgnoringCase(folder, card + QStringLiteral(".JPG"), QDir::Files);
        if (!file.isEmpty())
            photo.load(file);
    }
    // Any failure clears the frame so the previous person's photo does not stay beside a new name.
    if (photo.isNull())
        Image2->clear();
    else
        Image2->setPixmap(photo);
}

void TMainFrm::startSet(CountSet set)
{
    QVector<TCountRow> rows;
    const bool ok = set == CountSet::Title ? m_db->PerTitle(m_countBound, &rows) : m_db->PerDepartment(m_countBound, &rows);
    if (!ok)
        return failPass(m_db->LastError());
    // An empty title set hides its rows and moves straight on to the departments; an empty
    // department set ends the pass.
    if (rows.isEmpty()) {
        for (int r = 1; r <= 5; ++r)
            HideCountRow(set, r);
        if (set == CountSet::Title)
            return startSet(CountSet::Department);
        m_passRunning = false;
        return;
    }
    (set == CountSet::Title ? m_titlePaging : m_branchPaging) = true;
    // Refreshing stops while a set is shown and is started again by endSet or failPass.
    tmrRefresh->stop();
    m_set = set;
    m_rows = rows;
    m_rowPos = 0;
    m_page = 0;
    // Rounds up: 12 rows give (12 + 4) / 5 = 3 pages.
    m_pages = (static_cast<int>(rows.size()) + 4) / 5;
    showPage();
}

void TMainFrm::showPage()
{
    const int n = static_cast<int>(m_rows.size());
    // The last page holds the rest: 12 rows give 12 - 10 = 2 on page three, and rows 3 to 5 are
    // hidden; 10 rows give a full last page of 5.
    const int count = m_page == m_pages - 1 ? n - 5 * (m_pages - 1) : 5;
    for (int r = count + 1; r <= 5; ++r)
        HideCountRow(m_set, r);
    for (int r = 1; r <= count; ++r, ++m_rowPos)
        ShowCountRow(m_set, r, m_rows[m_rowPos].Name, m_rows[m_rowPos].Num);
    ++m_page;
    // The department rows end the pass as soon as their last row is shown.
    if (m_set == CountSet::Department && m_rowPos >= n)
        return endSet();
    // A one-page title set ends at once; otherwise each page, the last included, waits
    // kPageWaitMs, so the last title page stays up before the departments replace it.
    if (m_pages > 1)
        tmrPage->start();
    else
        endSet();
}

void TMainFrm::PageWaitDone()
{
    tmrPage->stop();
    // m_page counts pages already shown, so after the last page the wait ends the set.
    if (m_page < m_pages)
        showPage();
    else
        endSet();
}

void TMainFrm::endSet()
{
    (m_set == CountSet::Title ? m_titlePaging : m_branchPaging) = false;
    // Restarted before moving on, so the refresh timer keeps ticking while the department set
    // pages; the still-set m_passRunning makes those ticks return at once.
    tmrRefresh->start();
    if (m_set == CountSet::Title)
        return startSet(CountSet::Department);
    m_passRunning = false;
}

void TMainFrm::failPass(const QString& error)
{
    tmrPage->stop();
    m_titlePaging = false;
    m_branchPaging = false;
    // Starting a running timer would restart its interval, so it is started only when stopped.
    if (!tmrRefresh->isActive())
        tmrRefresh->start();
    // Cleared before the box so the pass is over whatever the box does; m_boxOpen keeps new passes
    // out while it is open.
    m_passRunning = false;
    showErrorBox(error);
}

void TMainFrm::showErrorBox(const QString& text)
{
    // The timer keeps ticking while a box is open; it starts no pass and no second box.
    if (m_boxOpen)
        return;
    m_boxOpen = true;
    Prompt().message(text, QStringLiteral("提示"), PromptService::Icon::Error);
    m_boxOpen = false;
}

void TMainFrm::ShowCountRow(CountSet set, int row, const QString& name, const QString& count)
{
    const QString p = rowPrefix(set);
    // Labels are found by object name among direct children only; a row outside 1 to 5, or a
    // missing label, draws nothing.
    QLabel* nameLabel = findChild<QLabel*>(p + QString::number(row), Qt::FindDirectChildrenOnly);
    QLabel* numLabel = findChild<QLabel*>(p + QStringLiteral("Num") + QString::number(row), Qt::FindDirectChildrenOnly);
    if (!nameLabel || !numLabel)
        return;
    nameLabel->setVisible(true);
    numLabel->setVisible(true);
    // Cardholders without a title are counted under a name of their own, not under an empty one.
    const QString shown = set == CountSet::Title && name.trimmed().isEmpty() ? kNoTitle : name.trimmed();
    // Text is set only when it differs, so a page repeating the shown values leaves the labels as
    // they are.
    if (nameLabel->text() != shown)
        nameLabel->setText(shown);
    if (numLabel->text() != count.trimmed())
        numLabel->setText(count.trimmed());
}

void TMainFrm::HideCountRow(CountSet set, int row)
{
    const QString p = rowPrefix(set);
    // Hides all three labels of a row, e.g. lblZhiWu2, lblZhiWuName2 and lblZhiWuNum2 for title
    // row 2; names not found are skipped.
    for (const QString& part : {QString(), QStringLiteral("Name"), QStringLiteral("Num")})
        if (QLabel* l = findChild<QLabel*>(p + part + QString::number(row), Qt::FindDirectChildrenOnly))
            l->hide();
}
