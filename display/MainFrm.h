#pragma once
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>

#include "DisplayQueries.h"
#include "settings/BigScreenSettings.h"

class QPushButton;
class QTimer;

// The weekday of the day as "星期天" .. "星期六".
QString TodayWeekdayText(const QDate& day);
// Left edge of a title centred by its GBK byte length in a layout of k byte
// pairs, f pixels each.
int TitleLeft(const QString& title, int k, double f);

// A label that reports clicks (titles, "关闭").
class TClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

// The background picture: dragging it moves the window, a double click puts it at 0, 0.
class TBackgroundImage : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void dragStarted();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

// The big-screen window: the latest passing swipe, the head counts and the
// per-title and per-department rows, paged five at a time.
class TMainFrm : public QWidget {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;
    enum class CountSet { Title, Department };

    explicit TMainFrm(const TBigScreenSettings& settings, Clock clock = {}, QWidget* parent = nullptr);
    ~TMainFrm() override;

    static constexpr int kRefreshMs = 3000;
    static constexpr int kClockMs = 2000;
    static constexpr int kPageWaitMs = 2100;

    const TBigScreenSettings& settings() const { return m_settings; }
    QString programFolder() const { return m_appPath; }
    QString swipePictureFolder() const { return m_swipePictureFolder; }
    int chosenMonitor() const { return m_monitor; }
    bool paging(CountSet set) const { return set == CountSet::Title ? m_titlePaging : m_branchPaging; }
    QDate countBound() const { return m_countBound; }
    QDate todayBound() const { return m_todayBound; }
    QTimer* refreshTimer() const { return tmrRefresh; }
    QTimer* clockTimer() const { return tmrClock; }
    QTimer* pageTimer() const { return tmrPage; }
    QPushButton* refreshButton() const { return btn1; }

    void ApplyDisplayLayout();
    QString MakeSwipePictureFolder();
    void MoveToMonitor(int index);
    void ClockTick();
    // One refresh pass (the hidden button btn1).
    void RefreshPass();
    // The end of a page's wait: the next page, or the end of the set.
    void PageWaitDone();
    void ShowCountRow(CountSet set, int row, const QString& name, const QString& count);
    void HideCountRow(CountSet set, int row);

signals:
    // The window was closed ("关闭"): the program ends.
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QLabel* addLabel(const QString& name, const QRect& geometry, int pixelSize, const QColor& color,
                     const QString& family = QStringLiteral("新宋体"), QLabel* label = nullptr);
    void buildControls();
    void startDisplay();
    void updateBounds();
    bool showLatestSwipe();
    void showPhoto(const QVariant& cardNO);
    void startSet(CountSet set);
    void showPage();
    void endSet();
    void failPass(const QString& error);
    void showErrorBox(const QString& text);

    TBigScreenSettings m_settings;
    Clock m_clock;
    QString m_appPath;
    QString m_swipePictureFolder;
    std::unique_ptr<TDisplayQueries> m_db;
    int m_monitor = 0;
    bool m_titlePaging = false;
    bool m_branchPaging = false;
    bool m_started = false;
    bool m_passRunning = false;
    bool m_boxOpen = false;
    QString m_shownCard;
    QDate m_boundsDay;
    QDate m_countBound;
    QDate m_todayBound;

    // The set being paged.
    CountSet m_set = CountSet::Title;
    QVector<TCountRow> m_rows;
    int m_rowPos = 0;
    int m_page = 0;
    int m_pages = 0;

    TBackgroundImage* TntImage1 = nullptr;
    TClickLabel* lblTitle = nullptr;
    TClickLabel* lblTitle2 = nullptr;
    TClickLabel* RxLabel1 = nullptr;
    QLabel* lblPersonName = nullptr;
    QLabel* Image2 = nullptr;
    QLabel* lblCompany = nullptr;
    QLabel* lblCompany2 = nullptr;
    QLabel* lblSex = nullptr;
    QLabel* lblBranch = nullptr;
    QLabel* lblSubBranch = nullptr;
    QLabel* lblPersonInOut = nullptr;
    QLabel* lblPersonStatus = nullptr;
    QLabel* lblCurrentDate = nullptr;
    QLabel* lblCurrentWeek = nullptr;
    QLabel* lblCurrentTime = nullptr;
    QLabel* lblPresenceNum = nullptr;
    QLabel* lblCurrentInNum = nullptr;
    QLabel* lblCurrentOutNum = nullptr;
    QLabel* lblSysServcieStatus = nullptr;
    QLabel* lblHardwareStatus = nullptr;
    QLabel* TntLabel1 = nullptr;
    QLabel* lblCutPictureTime = nullptr;
    QPushButton* btn1 = nullptr;
    QTimer* tmrRefresh = nullptr;
    QTimer* tmrClock = nullptr;
    QTimer* tmrPage = nullptr;
};
