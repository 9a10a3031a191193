/*
 * Shows up to five recent swipes side by side from RunValues.PhotoMessages, each slot a column
 * holding a number label, a read-only text and a scaled picture. The constructor builds all five
 * slots and the context menu. ShowDialog lays the slots out from RunValues.PhotoSettings, fills
 * them and starts a one-second timer that refreshes them until the window closes. Menu choices
 * change those shared settings, save them and lay the window out again.
 */
#include "PhotoShowForm.h"

#include "common/Prompt.h"
#include "settings/RunValues.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

TfmPhotoShowForm::TfmPhotoShowForm(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmPhotoShowForm"));
    setWindowTitle(QStringLiteral("最近刷卡记录"));
    const char* const panelNames[kSlots] = {"pnl1", "pnl4", "pnl7", "pnl10", "pnl13"};
    for (int n = 1; n <= kSlots; ++n) {
        Slot& s = m_slots[static_cast<size_t>(n - 1)];
        s.panel = new QWidget(this);
        s.panel->setObjectName(QLatin1String(panelNames[n - 1]));
        // The Tag (1..5) is what layoutSlots compares with the count setting to decide whether
        // this slot shows.
        s.panel->setProperty("Tag", n);
        auto* column = new QVBoxLayout(s.panel);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        s.message = new QWidget(s.panel);
        s.message->setObjectName(QStringLiteral("pnl10%1").arg(n));
        auto* msg = new QVBoxLayout(s.message);
        msg->setContentsMargins(0, 0, 0, 0);
        s.number = new QLabel(s.message);
        s.number->setObjectName(QStringLiteral("lbl%1").arg(n));
        s.number->setTextFormat(Qt::PlainText);
        s.number->setAlignment(Qt::AlignCenter);
        s.memo = new QPlainTextEdit(s.message);
        s.memo->setObjectName(QStringLiteral("mmo%1").arg(n));
        s.memo->setReadOnly(true);
        s.memo->setContextMenuPolicy(Qt::NoContextMenu); // the window's menu
        msg->addWidget(s.number);
        msg->addWidget(s.memo, 1);
        column->addWidget(s.message);
        s.picture = new QLabel(s.panel);
        s.picture->setObjectName(QStringLiteral("img%1").arg(n));
        s.picture->setScaledContents(true);
        s.picture->setMinimumSize(1, 1);
        // The Ignored size policy keeps the pixmap's own size from driving the layout; with scaled
        // contents the picture stretches to whatever height the column leaves it.
        s.picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        column->addWidget(s.picture, 1);
    }

    m_menu = new QMenu(this);
    // Counts are added from 5 down to 1, so the menu lists the largest first; each action captures
    // its own count.
    for (int count = 5; count >= 1; --count) {
        QAction* a = m_menu->addAction(QString::number(count));
        connect(a, &QAction::triggered, this, [this, count] { changeSettings([count] { RunValues.PhotoSettings.Count = count; }); });
    }
    TPhotoSettings& p = RunValues.PhotoSettings;
    connect(m_menu->addAction(QStringLiteral("+ 加大信息框")), &QAction::triggered, this,
            [this, &p] { changeSettings([&p] { p.MessageHeight += 40; }); });
    connect(m_menu->addAction(QStringLiteral("- 缩小信息框")), &QAction::triggered, this,
            [this, &p] { changeSettings([&p] { p.MessageHeight = qMax(kMinMessageHeight, p.MessageHeight - 40); }); });
    connect(m_menu->addAction(QStringLiteral("+ 加大字体")), &QAction::triggered, this,
            [this, &p] { changeSettings([&p] { p.FontSize += 2; }); });
    connect(m_menu->addAction(QStringLiteral("- 缩小字体")), &QAction::triggered, this,
            [this, &p] { changeSettings([&p] { p.FontSize = qMax(kMinFontSize, p.FontSize - 2); }); });
    m_menu->addSeparator();
    connect(m_menu->addAction(QStringLiteral("恢复默认显示")), &QAction::triggered, this,
            [this, &p] { changeSettings([&p] { SetDefaultPhotoSettings(p); }); });

    tmr1 = new QTimer(this);
    tmr1->setInterval(1000);
    // The timer is single-shot and restarted at the end of its handler, so a slow refresh never
    // stacks ticks, and stopping it in closeEvent ends the cycle.
    tmr1->setSingleShot(true);
    connect(tmr1, &QTimer::timeout, this, [this] {
        RefreshSlots();
        tmr1->start();
    });
    ApplyLayout();
}

void TfmPhotoShowForm::ShowDialog()
{
    ApplyLayout();
    RefreshSlots();
    tmr1->start();
    show();
    raise();
}

void TfmPhotoShowForm::ApplyLayout()
{
    const TPhotoSettings& p = RunValues.PhotoSettings;
    // m_applying tells resizeEvent that this resize comes from the settings, so the size is not
    // written back; widths and heights below 100 become 100.
    m_applying = true;
    resize(qMax(100, p.FormWidth), qMax(100, p.FormHeight));
    m_applying = false;
    layoutSlots();
}

void TfmPhotoShowForm::layoutSlots()
{
    const TPhotoSettings& p = RunValues.PhotoSettings;
    const int count = p.clampedCount();
    // With width 540 and count 5, w = (540 - 20) / 5 - 6 = 98, so the slots start at x 6, 110,
    // 214, 318 and 422.
    const int w = (width() - 20) / count - 6;
    int x = 6;
    QFont font = this->font();
    font.setPointSize(qMax(kMinFontSize, p.FontSize));
    for (Slot& s : m_slots) {
        if (count < s.panel->property("Tag").toInt()) {
            s.panel->hide();
            continue;
        }
        s.panel->setGeometry(x, 6, qMax(1, w), qMax(1, height() - 12));
        s.panel->show();
        x += w + 6;
        s.message->setFixedHeight(qMax(kMinMessageHeight, p.MessageHeight));
        s.memo->setFont(font);
    }
    update();
}

void TfmPhotoShowForm::RefreshSlots()
{
    const TIdMsgPhotoList& ring = RunValues.PhotoMessages;
    // With Count 2 and a count setting of 4, slots 1 and 2 get entries 0 and 1, and slots 3 and 4
    // are blanked.
    const int filled = qBound(0, ring.Count, kSlots);
    for (int i = 0; i < filled; ++i)
        FillSlot(i + 1, i);
    for (int n = filled + 1; n <= RunValues.PhotoSettings.clampedCount(); ++n)
        FillSlot(n, -1);
}

void TfmPhotoShowForm::FillSlot(int n, int i)
{
    if (n < 1 || n > kSlots)
        return;
    QString number, detail, photo;
    bool granted = true;
    // An index outside the ring leaves the texts empty and granted true, which gives a blank slot
    // in the normal colours.
    if (i >= 0 && i < kSlots && i < RunValues.PhotoMessages.Count) {
        const TIDMsgPhoto& e = RunValues.PhotoMessages.Items[static_cast<size_t>(i)];
        number = QString::number(e.ID);
        detail = e.Detail;
        photo = e.PhotoFile;
        granted = e.Granted;
    }
    Slot& s = m_slots[static_cast<size_t>(n - 1)];
    s.number->setText(number);
    // The text is set only when it differs, so the once-a-second refresh does not reset the memo's
    // cursor and scroll position when nothing is new.
    if (s.memo->toPlainText() != detail)
        s.memo->setPlainText(detail);
    QPalette pal = s.memo->palette();
    // A refused swipe shows white text on orange; a granted one shows black text on the window's
    // button colour.
    pal.setColor(QPalette::Base, granted ? palette().color(QPalette::Button) : QColor(253, 150, 10));
    pal.setColor(QPalette::Text, granted ? QColor(Qt::black) : QColor(Qt::white));
    s.memo->setPalette(pal);
    QPixmap pm;
    // An empty, missing or unloadable photo clears the picture, so an earlier photo does not stay
    // in a reused slot.
    if (!photo.isEmpty() && QFileInfo(photo).isFile() && pm.load(photo))
        s.picture->setPixmap(pm);
    else
        s.picture->clear();
}

void TfmPhotoShowForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!m_applying) {
        // Kept in memory; the file gets them with the next menu change.
        RunValues.PhotoSettings.FormWidth = width();
        RunValues.PhotoSettings.FormHeight = height();
    }
    // Every resize, whether from the user or from ApplyLayout, lays the slots out again for the
    // new size.
    layoutSlots();
}

void TfmPhotoShowForm::closeEvent(QCloseEvent* event)
{
    // Stopping the timer ends the refresh loop while the window is closed; ShowDialog starts it
    // again.
    tmr1->stop();
    QWidget::closeEvent(event);
}

void TfmPhotoShowForm::contextMenuEvent(QContextMenuEvent* event)
{
    m_menu->popup(event->globalPos());
}

void TfmPhotoShowForm::changeSettings(const std::function<void()>& change)
{
    // The change runs before saving; a failed save shows its error, but the changed settings stay
    // in memory and are applied anyway.
    change();
    QString error;
    if (!SavePhotoSettings(RunValues.PhotoSettings, &error))
        ShowError(error);
    ApplyLayout();
    RefreshSlots();
}
