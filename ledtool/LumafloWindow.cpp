/*
 * Main window of a desktop tool that configures LED display boards over the network, reaching a
 * board either by UDP to an IP address or by raw Ethernet frames through a packet-capture adapter.
 * Each button click goes through onClick to one command method. That method builds a BoardTarget
 * through target() or link(), sends a LedBoardFrame and writes its result to the single status
 * label. Search fills m_boards and the board combo in matching order, and selectedBoard() relies
 * on that order. Area settings and texts are kept in the AreaConfigs and AreaTexts maps between
 * edits. Firmware and font-library uploads run on two worker threads that report back only through
 * queued calls.
 */
#include "LumafloWindow.h"

#include "BoardFields.h"
#include "ErrorText.h"
#include "GbkText.h"
#include "ui_LumafloWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QProgressBar>
#include <QTextEdit>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <QWindow>

#include <Poco/DateTime.h>
#include <Poco/File.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Net/NetworkInterface.h>

namespace led {

namespace {

// Converts between the UTF-8 std::string used by the board helpers and QString; every label text
// passes through these.
QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string S(const QString& s) { return s.toStdString(); }

// A command that needs a board found by the search, with none chosen.
const char* const kChooseBoard = "请先搜索并选择设备";

} // namespace

// Blocks the combo's signals, so clearing and refilling does not reach the handlers connected in
// the constructor, and leaves nothing selected so each caller picks its own default.
void FillCombo(QComboBox* combo, const std::vector<std::pair<QString, QString>>& items)
{
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& [text, data] : items)
        combo->addItem(text, data);
    combo->setCurrentIndex(-1);
}

// Finds the item whose user data equals the value and selects it. On no match it returns false and
// keeps the current selection, so callers that need "nothing selected" set index -1 first.
bool SelectByData(QComboBox* combo, const QString& data)
{
    const int i = combo->findData(data);
    if (i < 0)
        return false;
    combo->setCurrentIndex(i);
    return true;
}

// Same as SelectByData but matches the visible text; used for the font sizes, whose text and data
// are the same number.
bool SelectByText(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text);
    if (i < 0)
        return false;
    combo->setCurrentIndex(i);
    return true;
}

// Gives an empty string when nothing is selected, so a following toUInt() yields 0.
QString SelectedData(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? QString() : combo->currentData().toString();
}

// Ignores an index outside the list and keeps the previous choice. For example, an area count of 0
// gives index -1, which changes nothing.
static void SelectIndex(QComboBox* combo, int index)
{
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

// The Poco timer is built with a start delay of 0 and a period of 500 ms, so the clock label is
// refreshed at once and then twice a second after onWindowInit starts it.
LumafloWindow::LumafloWindow(LumafloOptions options, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::LumafloWindow>()), m_opt(std::move(options)), m_pcap(m_opt.pcapLibrary),
      m_clock(0, 500)
{
    ui->setupUi(this);
    // A frameless window with a translucent background; paintEvent draws the rounded body, and
    // mousePressEvent supplies the dragging that the missing title bar would give.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(550, 750);
    ui->status->setTextFormat(Qt::PlainText);
    ui->status->setWordWrap(true);

    // Items "1" to "16" for the area count; an item's index is the count minus one, which
    // onBoardSelected and readScreen rely on.
    std::vector<std::pair<QString, QString>> numbers;
    for (int i = 1; i <= 16; ++i)
        numbers.push_back({QString::number(i), QString::number(i)});
    FillCombo(ui->dynnum, numbers);
    // Each item's data is the code sent to the board, and each item's text is what the user sees.
    FillCombo(ui->datapolarity, {{"低", "0"}, {"高", "1"}});
    ui->datapolarity->setCurrentIndex(0);
    FillCombo(ui->oepolarity, {{"低", "0"}, {"高", "1"}});
    ui->oepolarity->setCurrentIndex(1);
    // The codes here are not in list order (the fourth item carries "2"), so this combo is set by
    // data with SelectByData and never by index.
    FillCombo(ui->datascan, {{"4扫模式1", "0"}, {"4扫模式2", "1"}, {"恒流屏", "3"}, {"16扫", "2"}});
    ui->datascan->setCurrentIndex(0);
    FillCombo(ui->datestyle, {{"XXXX年XX月XX日", "0"}, {"XXXX-XX-XX", "1"}});
    const std::vector<std::pair<QString, QString>> effects = {
        {"静止", "0"}, {"左移", "1"}, {"上移", "2"}, {"下移", "3"}, {"翻页", "4"}};
    FillCombo(ui->dateeffect, effects);
    FillCombo(ui->dyneffect, effects);
    const std::vector<std::pair<QString, QString>> fonts = {{"12", "12"}, {"16", "16"}, {"24", "24"}, {"32", "32"}};
    FillCombo(ui->datefontsize, fonts);
    FillCombo(ui->dynfontsize, fonts);
    FillCombo(ui->quickfont, fonts);
    FillCombo(ui->dynalign, {{"左", "0"}, {"中", "1"}, {"右", "2"}});
    FillCombo(ui->zkcombo, {{"12", "12"}, {"16", "16"}, {"24", "24"}});
    ui->TabSlider->setText("PexalineV1.4");
    ui->tablayout->setCurrentIndex(0);

    // "click": the status line is cleared first, then the sender decides. The clearing is on
    // "pressed", which comes before a check box's "toggled" (whose text must stay).
    for (QAbstractButton* b : findChildren<QAbstractButton*>()) {
        // Only buttons that are children at this point are wired. The help window is created later
        // without a parent, so its buttons never reach onClick.
        connect(b, &QAbstractButton::pressed, this, [this] { setStatus(std::string()); });
        connect(b, &QAbstractButton::clicked, this, [this, b] { onClick(b); });
    }
    // The page buttons act as a group: only the button turning on switches the page, and the
    // matching "off" toggles are ignored.
    connect(ui->basic, &QAbstractButton::toggled, this, [this](bool on) { if (on) showPage(0); });
    connect(ui->advance, &QAbstractButton::toggled, this, [this](bool on) { if (on) showPage(1); });
    connect(ui->program, &QAbstractButton::toggled, this, [this](bool on) { if (on) showPage(2); });
    connect(ui->dyndataoption, &QAbstractButton::toggled, this, [this](bool on) { if (on) showPage(3); });
    connect(ui->macsel, &QAbstractButton::toggled, this, [this](bool on) { onMacSelChanged(on); });
    connect(ui->leddevice, &QComboBox::currentIndexChanged, this, [this] { onBoardSelected(); });
    connect(ui->netportsel, &QComboBox::currentIndexChanged, this, [this] { onAdapterChanged(); });
    connect(ui->dynnumber, &QComboBox::currentIndexChanged, this, [this] { showArea(); });
    connect(ui->dyndatanumber, &QComboBox::currentIndexChanged, this, [this] { switchText(); });
    // the area edits follow the user's typing only
    connect(ui->dynposx, &QLineEdit::textEdited, this, [this](const QString& t) { storeAreaText("x", t); });
    connect(ui->dynposy, &QLineEdit::textEdited, this, [this](const QString& t) { storeAreaText("y", t); });
    connect(ui->dynposwidth, &QLineEdit::textEdited, this, [this](const QString& t) { storeAreaText("width", t); });
    connect(ui->dynposhigh, &QLineEdit::textEdited, this, [this](const QString& t) { storeAreaText("height", t); });
    connect(ui->dynstay, &QLineEdit::textEdited, this, [this](const QString& t) { storeAreaText("stay", t); });
    connect(ui->dynspeed, &QLineEdit::textEdited, this, [this](const QString& t) { storeAreaText("speed", t); });
    // Unlike the edits, currentIndexChanged also fires on programmatic changes; the handlers check
    // m_showingArea to ignore the ones that showArea makes.
    connect(ui->dyneffect, &QComboBox::currentIndexChanged, this, [this] { storeAreaIndex(true); });
    connect(ui->dynalign, &QComboBox::currentIndexChanged, this, [this] { storeAreaIndex(false); });
    connect(ui->dynfontsize, &QComboBox::currentIndexChanged, this, [this] { storeAreaFont(); });

    // Runs last, after every widget and connection exists, because listing adapters may select one
    // and fire onAdapterChanged.
    onWindowInit();
}

// Transfers are stopped and joined before the adapter is released, because their parameters point
// at m_pcap and the adapter's interface. The help window has no Qt parent, so it must be deleted
// here.
LumafloWindow::~LumafloWindow()
{
    stopTransfers();
    m_clock.stop();
    m_adapter.reset();
    delete m_help;
}

// Blocks the calling thread until each worker has seen its stop flag and returned. Threads that
// are not running are skipped, so calling this again after closeEvent costs nothing.
void LumafloWindow::stopTransfers()
{
    // firmware first, then the font library; each run checks its flag at least every 100 ms
    if (m_workerThread.isRunning()) {
        m_worker.requestStop();
        m_workerThread.join();
    }
    if (m_zhikuThread.isRunning()) {
        m_zhiku.requestStop();
        m_zhikuThread.join();
    }
}

// Waits for both transfers to finish on their own, without asking them to stop. Then it delivers
// the updates they queued to this window, so the widgets show each transfer's final state.
void LumafloWindow::joinTransfers()
{
    if (m_workerThread.isRunning())
        m_workerThread.join();
    if (m_zhikuThread.isRunning())
        m_zhikuThread.join();
    QCoreApplication::sendPostedEvents(this);
}

// Starts the clock with onClockTimer as its callback; the adapter list is shown only when the
// options ask for it.
void LumafloWindow::onWindowInit()
{
    m_clock.start(Poco::TimerCallback<LumafloWindow>(*this, &LumafloWindow::onClockTimer));
    if (m_opt.listAdapters)
        listAdapters();
}

// Poco::Timestamp() is the current time. The label update is queued with this window as context,
// so it runs on the window's thread.
void LumafloWindow::onClockTimer(Poco::Timer&)
{
    // On the timer's thread: only the text is made here, the label is set on the window's thread.
    const QString text = Q(LocalClockText(Poco::Timestamp()));
    QMetaObject::invokeMethod(this, [this, text] { ui->systemtime->setText(text); }, Qt::QueuedConnection);
}

// list(true, true) asks Poco for interfaces that have an IP address and are up. Loopback and
// point-to-point links are skipped because a board cannot be reached through them.
void LumafloWindow::listAdapters()
{
    try {
        for (const auto& nif : Poco::Net::NetworkInterface::list(true, true)) {
            if (nif.isLoopback() || nif.isPointToPoint())
                continue;
            // A MAC is kept only when the interface reports exactly six bytes; otherwise the entry
            // stays empty, and openSelectedAdapter later passes a default MacAddress for it.
            std::optional<MacAddress> mac;
            const auto& hw = nif.macAddress();
            if (hw.size() == 6) {
                MacAddress m;
                std::copy(hw.begin(), hw.end(), m.begin());
                mac = m;
            }
            addAdapter(Q(nif.name()), Q(nif.displayName()), mac);
        }
    } catch (const Poco::Exception& e) {
        // Adapters listed before the exception stay in the combo; the error text replaces the
        // status.
        setStatus(ExceptionText(e));
    }
    ui->netportlabel->setVisible(true);
    ui->netportsel->setVisible(true);
    // Selecting the first adapter here is not signal-blocked, so it goes through onAdapterChanged
    // and opens the adapter at once when Ethernet mode is on.
    if (ui->netportsel->count() > 0 && ui->netportsel->currentIndex() < 0)
        ui->netportsel->setCurrentIndex(0);
}

// The item's data is the interface name, later used both to open the capture adapter and as the
// local interface for a UDP search.
void LumafloWindow::addAdapter(const QString& name, const QString& description, const std::optional<MacAddress>& mac)
{
    // The duplicate check comes before the push to m_adapterMacs, so combo index i and
    // m_adapterMacs[i] always describe the same adapter.
    if (ui->netportsel->findText(name) >= 0)
        return; // one item per name
    // Adding an item to an empty combo would otherwise select it and fire onAdapterChanged for
    // each adapter as it is listed.
    const QSignalBlocker block(ui->netportsel);
    ui->netportsel->addItem(name, name);
    ui->netportsel->setItemData(ui->netportsel->count() - 1, description, Qt::ToolTipRole);
    m_adapterMacs.push_back(mac);
    if (ui->netportsel->currentIndex() < 0)
        ui->netportsel->setCurrentIndex(-1);
}

QString LumafloWindow::statusText() const
{
    return ui->status->text();
}

void LumafloWindow::setStatus(const std::string& text)
{
    ui->status->setText(Q(text));
}

// Hands BoardLink a callback that writes its progress and error texts to the status label. The
// callback captures this, so it must not outlive the window.
StatusSink LumafloWindow::sink()
{
    return [this](const std::string& t) { setStatus(t); };
}

void LumafloWindow::showPage(int index)
{
    ui->tablayout->setCurrentIndex(index);
}

// Only the rounded rectangle is filled with the window colour; with the translucent background
// attribute, the corners outside it stay see-through.
void LumafloWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 5, 5);
    p.fillPath(path, palette().window());
}

// startSystemMove hands the drag to the window system; the base handler still runs for every
// press.
void LumafloWindow::mousePressEvent(QMouseEvent* e)
{
    // The top 32 pixels move the window.
    if (e->button() == Qt::LeftButton && e->position().y() < 32 && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(e);
}

// m_closed makes this work run once even if several close events arrive. The destructor then
// repeats the stop calls, which do nothing because the threads have already been joined.
void LumafloWindow::closeEvent(QCloseEvent* e)
{
    if (!m_closed) {
        m_closed = true;
        stopTransfers();
        m_clock.stop();
        if (m_help)
            m_help->close();
        m_adapter.reset(); // after any transfer has been stopped and joined
    }
    QWidget::closeEvent(e);
}

// Dispatches on the sender's object name, so renaming a button in the form silently disconnects
// it. Names not listed here, such as check boxes, do nothing.
void LumafloWindow::onClick(QObject* sender)
{
    const QString name = sender->objectName();
    if (name == "minbtn")
        showMinimized();
    else if (name == "closebtn")
        close();
    else if (name == "deviceget")
        readClock();
    else if (name == "deviceset")
        setClock();
    else if (name == "deviceipget")
        readNetwork();
    else if (name == "deviceipset")
        setNetwork();
    else if (name == "devicereset")
        factoryReset();
    else if (name == "devicenameset")
        setName();
    else if (name == "deviceparamset")
        setScreen();
    else if (name == "deviceparamget")
        readScreen();
    else if (name == "deviceversionget")
        readVersion();
    else if (name == "screenteststart")
        screenTest(true);
    else if (name == "screentestend")
        screenTest(false);
    else if (name == "screenclear")
        clearScreen();
    else if (name == "devreboot")
        reboot();
    else if (name == "nettimeget")
        networkTime();
    else if (name == "devicesearch")
        search();
    else if (name == "wpcapinstall")
        installCapture();
    else if (name == "publicdisplay")
        showHelp();
    else if (name == "dateconfset")
        setDateArea();
    else if (name == "dateconfget")
        readDateArea();
    else if (name == "dynconfset")
        setArea();
    else if (name == "dynconfget")
        readArea();
    else if (name == "dynconfallset")
        setAllAreas("应用全部配置成功", "应用全部配置失败");
    else if (name == "quickset")
        setAllAreas("应用配置成功", "应用配置失败");
    else if (name == "dynconfallget")
        readAllAreas();
    else if (name == "quickgen")
        quickGenerate();
    else if (name == "dyndataset")
        setText();
    else if (name == "dyndataget")
        readText();
    else if (name == "openfile")
        chooseFile(false);
    else if (name == "zkopenfile")
        chooseFile(true);
    else if (name == "start")
        firmwareStartStop();
    else if (name == "end")
        leaveUpgrade();
    else if (name == "zkupdate")
        fontUpload();
}

// ---- transport -------------------------------------------------------------------------------

const DeviceInfo* LumafloWindow::selectedBoard() const
{
    // m_boards is filled in the same order as the board combo, so the combo index doubles as the
    // vector index. Any index outside the vector, including -1, gives nullptr.
    const int i = ui->leddevice->currentIndex();
    return (i >= 0 && static_cast<std::size_t>(i) < m_boards.size()) ? &m_boards[static_cast<std::size_t>(i)] : nullptr;
}

// Relies on m_adapterMacs staying parallel to the adapter combo, as addAdapter keeps it.
std::optional<MacAddress> LumafloWindow::selectedAdapterMac() const
{
    const int i = ui->netportsel->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= m_adapterMacs.size())
        return std::nullopt;
    return m_adapterMacs[static_cast<std::size_t>(i)];
}

// Over UDP, fromSelectedBoard picks the selected board's IP, otherwise the address typed in
// ipaddr; a trimmed, empty field is refused. Ethernet mode ignores the flag and always needs a
// selected board, because frames are sent to its MAC. Each failure except a missing adapter
// selection sets a status text before returning nothing.
std::optional<BoardTarget> LumafloWindow::target(bool fromSelectedBoard)
{
    BoardTarget t;
    if (!m_ethernet) {
        if (fromSelectedBoard) {
            const DeviceInfo* d = selectedBoard();
            if (!d) {
                setStatus(kChooseBoard);
                return std::nullopt;
            }
            t.address = FormatIp(d->ip());
        } else {
            t.address = S(ui->ipaddr->text().trimmed());
            if (t.address.empty()) {
                setStatus("请先输入IP地址");
                return std::nullopt;
            }
        }
        t.port = m_opt.boardPort;
        return t;
    }
    if (!m_adapter) {
        setStatus("MAC层驱动打开失败");
        return std::nullopt;
    }
    const DeviceInfo* d = selectedBoard();
    if (!d)
        setStatus(kChooseBoard);
    // Without a selected adapter this returns nothing but leaves the status unchanged.
    if (!d || ui->netportsel->currentIndex() < 0)
        return std::nullopt;
    t.ethernet = true;
    t.adapter = m_adapter.get();
    t.boardMac = d->mac();
    return t;
}

// Returns nothing whenever target() does, and by then the reason is already in the status;
// otherwise it returns a BoardLink that reports through sink() and uses the configured timeouts.
std::optional<BoardLink> LumafloWindow::link(bool fromSelectedBoard)
{
    auto t = target(fromSelectedBoard);
    if (!t)
        return std::nullopt;
    return BoardLink(*t, sink(), m_opt.timeouts);
}

// Loads the capture library only once. A status text may come back even when loading works, and it
// is shown in either case.
bool LumafloWindow::loadPcap()
{
    if (m_pcap.loaded())
        return true;
    std::string status;
    const bool ok = m_pcap.load(status);
    if (!status.empty())
        setStatus(status);
    return ok;
}

// The old adapter is released before the new one is opened, so two handles are never open at once.
// With no adapter selected, nothing changes.
void LumafloWindow::openSelectedAdapter()
{
    if (ui->netportsel->currentIndex() < 0)
        return;
    m_adapter.reset();
    const auto mac = selectedAdapterMac();
    std::string error, warning;
    m_adapter = PcapAdapter::open(m_pcap, S(SelectedData(ui->netportsel)), mac.value_or(MacAddress{}), error, warning);
    if (!m_adapter) {
        // The program goes on without Ethernet mode.
        setStatus(error);
        // Falling back to UDP also unchecks the mode box, with its signals blocked so that
        // onMacSelChanged does not run again for this change.
        m_ethernet = false;
        const QSignalBlocker block(ui->macsel);
        ui->macsel->setChecked(false);
        return;
    }
    if (!warning.empty())
        setStatus(warning);
}

// Turning Ethernet mode off keeps the adapter open, so turning it back on reuses it without
// loading anything again.
void LumafloWindow::onMacSelChanged(bool checked)
{
    m_ethernet = checked;
    if (!checked || m_adapter)
        return;
    if (!loadPcap()) {
        m_ethernet = false;
        const QSignalBlocker block(ui->macsel);
        ui->macsel->setChecked(false);
        return;
    }
    openSelectedAdapter();
}

// In UDP mode the adapter choice is only read when searching, so nothing needs reopening here.
void LumafloWindow::onAdapterChanged()
{
    if (!m_ethernet)
        return;
    if (!loadPcap())
        return;
    openSelectedAdapter();
}

void LumafloWindow::installCapture()
{
    setStatus(PcapPackageHint);
}

// ---- board settings ----------------------------------------------------------------------------

void LumafloWindow::rebuildAreaLists(int areas)
{
    // Item text is the 1-based area number and item data is the 0-based key; three areas give
    // texts "1" to "3" and keys 0 to 2. Clearing is not signal-blocked, but the handlers find no
    // key and return.
    for (QComboBox* c : {ui->dynnumber, ui->dyndatanumber}) {
        c->clear();
        for (int k = 0; k < areas; ++k)
            c->addItem(QString::number(k + 1), QString::number(k));
        c->setCurrentIndex(-1);
    }
}

// Fills the settings pages from the board's search answer, without asking the board again.
void LumafloWindow::onBoardSelected()
{
    const DeviceInfo* d = selectedBoard();
    if (!d)
        return;
    ui->ipaddr->setText(Q(FormatIp(d->ip())));
    ui->maskaddr->setText(Q(FormatIp(d->mask())));
    ui->gateaddr->setText(Q(FormatIp(d->gateway())));
    ui->macaddr->setText(Q(FormatMac(d->mac())));
    // The board stores its name as GBK bytes; it is converted to UTF-8 before display and back
    // again in setName.
    const QString name = Q(AnsiToUtf8(d->nameGbk()));
    ui->devicename->setText(name);
    ui->tdevicename->setText(name);
    ui->devicewidth->setText(QString::number(d->width()));
    ui->devicewidth->setToolTip("最大:" + QString::number(d->maxWidth()));
    ui->devicehigh->setText(QString::number(d->height()));
    ui->devicehigh->setToolTip("最大:" + QString::number(d->maxHeight()));
    ui->dynsave->setChecked(d->saveFlag() != 0);
    SelectIndex(ui->datapolarity, d->dataPolarity());
    // The board reports a count of areas, and the count combo's index is that count minus one.
    SelectIndex(ui->dynnum, d->areaCount() - 1);
    SelectIndex(ui->oepolarity, d->oePolarity());
    SelectByData(ui->datascan, QString::number(d->scanMode()));
    // The area lists are rebuilt after the count is set, so the area combos match the board's
    // count.
    rebuildAreaLists(d->areaCount());
}

void LumafloWindow::readClock()
{
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdClock, LedArgGet);
    // The reply must carry exactly a ClockBlock, which is what makes the dereference of decode()
    // below hold.
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgGet && f.header.length == ClockBlock::Size; };
    r.failText = "读取设备时间失败";
    const auto reply = l->request(r);
    if (!reply)
        return;
    const ClockBlock c = *ClockBlock::decode(reply->payload);
    // The board stores the year as an offset from 2000. Poco's isValid turns impossible values,
    // such as month 13, into the same failure text as a missing reply.
    const int year = 2000 + c.year;
    if (!Poco::DateTime::isValid(year, c.month, c.day, c.hour, c.minute, c.second)) {
        setStatus(r.failText);
        return;
    }
    setStatus("读取设备时间成功");
    ui->devicetime->setText(Q(ClockText(year, c.month, c.day, c.hour, c.minute, c.second, c.weekday)));
}

void LumafloWindow::setClock()
{
    auto l = link();
    if (!l)
        return;
    // Poco::LocalDateTime default-constructs to the PC's current local time, and that is what is
    // written to the board.
    const Poco::LocalDateTime now;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdClock, LedArgSet, 0,
                            ClockBlock::fromDateTime(now.year(), now.month(), now.day(), now.hour(), now.minute(),
                                                     now.second(), now.dayOfWeek())
                                .encode());
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgSet; };
    r.failText = "设置设备时间失败";
    if (l->request(r))
        setStatus("设置设备时间成功");
}

void LumafloWindow::readNetwork()
{
    // The selected board's address; over UDP without one, the address typed in "ipaddr".
    auto l = link(m_ethernet || selectedBoard() != nullptr);
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdNetwork, LedArgGet);
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgGet && f.header.length == NetworkBlock::Size; };
    r.failText = "读取设备IP信息失败";
    r.sendFailText = "发送数据失败";
    const auto reply = l->request(r);
    if (!reply)
        return;
    const NetworkBlock n = *NetworkBlock::decode(reply->payload);
    setStatus("读取设备IP信息成功");
    ui->ipaddr->setText(Q(FormatIp(n.ip)));
    ui->maskaddr->setText(Q(FormatIp(n.mask)));
    ui->gateaddr->setText(Q(FormatIp(n.gateway)));
    ui->macaddr->setText(Q(FormatMac(n.mac)));
}

void LumafloWindow::setNetwork()
{
    NetworkBlock n;
    // All four fields are checked before the board is contacted, and the first bad field gives its
    // own message.
    const auto ip = ParseAddressField(S(ui->ipaddr->text()));
    if (!ip)
        return setStatus("设备IP格式错误");
    const auto mask = ParseAddressField(S(ui->maskaddr->text()));
    if (!mask)
        return setStatus("子网掩码格式错误");
    const auto gw = ParseAddressField(S(ui->gateaddr->text()));
    if (!gw)
        return setStatus("网关IP格式错误");
    const auto mac = ParseMacField(S(ui->macaddr->text()));
    if (!mac)
        return setStatus("MAC地址格式错误");
    n.ip = *ip;
    n.mask = *mask;
    n.gateway = *gw;
    n.mac = *mac;
    // link(true) addresses the board at its current, selected address and not at the new IP typed
    // in the fields. After the change, a new search is needed to reach the board at its new
    // address.
    auto l = link(true);
    if (!l)
        return;
    const auto outcome = l->send(LedBoardFrame(LedCmdNetwork, LedArgSet, 0, n.encode()), true);
    // Any outcome other than Sent or Incomplete sets no text here.
    if (outcome == BoardLink::SendOutcome::Sent)
        setStatus("设置设备IP命令发送成功");
    else if (outcome == BoardLink::SendOutcome::Incomplete)
        setStatus("设置设备IP命令发送失败");
}

void LumafloWindow::factoryReset()
{
    auto l = link();
    if (!l)
        return;
    const auto outcome = l->send(LedBoardFrame(LedCmdFactoryReset, ResetCode), false);
    if (outcome == BoardLink::SendOutcome::Sent)
        setStatus("命令发送成功，设备自动重启");
    else if (outcome == BoardLink::SendOutcome::Incomplete)
        setStatus("命令发送失败");
}

void LumafloWindow::setName()
{
    auto l = link();
    if (!l)
        return;
    // The name is converted to GBK and cut to at most 100 bytes by TruncateGbk before it goes into
    // the frame.
    const std::string gbk = TruncateGbk(Utf8ToAnsi(S(ui->devicename->text())), 100);
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdDeviceName, 1, 0, Bytes(gbk.begin(), gbk.end()));
    r.accept = [](const LedBoardFrame& f) { return f.arg() == 1; };
    r.failText = "设置设备名称失败";
    if (l->request(r))
        setStatus("设置设备名称成功");
}

void LumafloWindow::setScreen()
{
    // Returns without a message while any of the four combos has no selection.
    if (ui->dynnum->currentIndex() < 0 || ui->datapolarity->currentIndex() < 0 || ui->oepolarity->currentIndex() < 0 ||
        ui->datascan->currentIndex() < 0)
        return;
    const auto width = ParseNumberField(S(ui->devicewidth->text()));
    const auto height = ParseNumberField(S(ui->devicehigh->text()));
    if (!width || !height)
        return setStatus("输入的数据有误");
    ScreenBlock s;
    // The casts keep only the low 16 bits of each parsed number.
    s.width = static_cast<std::uint16_t>(*width);
    s.height = static_cast<std::uint16_t>(*height);
    s.dataPolarity = static_cast<std::uint8_t>(SelectedData(ui->datapolarity).toUInt());
    // Sends the selected count (1 to 16) from the item data, not the combo index.
    s.areaCount = static_cast<std::uint8_t>(SelectedData(ui->dynnum).toUInt());
    s.oePolarity = static_cast<std::uint8_t>(SelectedData(ui->oepolarity).toUInt());
    s.scanMode = static_cast<std::uint8_t>(SelectedData(ui->datascan).toUInt());
    s.saveFlag = ui->dynsave->isChecked() ? 1 : 0;
    auto l = link();
    if (!l)
        return;
    const auto outcome = l->send(LedBoardFrame(LedCmdScreenParams, LedArgSet, 0, s.encode()), true);
    if (outcome == BoardLink::SendOutcome::Sent)
        setStatus("命令发送成功，设备自动重启");
    else if (outcome == BoardLink::SendOutcome::Incomplete)
        setStatus("命令发送失败");
}

void LumafloWindow::readScreen()
{
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdScreenParams, LedArgGet);
    // A reply longer than a ScreenBlock is accepted; only the first ScreenBlock::Size bytes are
    // decoded.
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgGet && f.payload.size() >= ScreenBlock::Size; };
    r.failText = "读取设备参数失败";
    const auto reply = l->request(r);
    if (!reply)
        return;
    const ScreenBlock s = *ScreenBlock::decode(reply->payload);
    setStatus("读取设备参数成功");
    ui->devicewidth->setText(QString::number(s.width));
    ui->devicehigh->setText(QString::number(s.height));
    ui->dynsave->setChecked(s.saveFlag != 0);
    SelectIndex(ui->datapolarity, s.dataPolarity);
    SelectIndex(ui->dynnum, s.areaCount - 1);
    SelectIndex(ui->oepolarity, s.oePolarity);
    // Clearing first means an unknown scan code leaves nothing selected instead of the previous
    // board's mode.
    ui->datascan->setCurrentIndex(-1);
    SelectByData(ui->datascan, QString::number(s.scanMode));
    rebuildAreaLists(s.areaCount);
}

void LumafloWindow::readVersion()
{
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdVersion, VersionCode);
    r.accept = [](const LedBoardFrame& f) { return f.arg() == VersionCode && f.header.length == VersionBlock::Size; };
    r.failText = "获取设备版本信息失败";
    const auto reply = l->request(r);
    if (!reply)
        return;
    const VersionBlock v = *VersionBlock::decode(reply->payload);
    setStatus("获取设备版本信息成功");
    // Shows the two version numbers as "major.minor"; major 1 and minor 4 give "1.4".
    ui->pversion->setText(QString("%1.%2").arg(v.major).arg(v.minor));
    ui->pdatetime->setText(Q(AnsiToUtf8(v.buildDate)));
    ui->did->setText(Q(AnsiToUtf8(v.deviceId)));
}

void LumafloWindow::screenTest(bool start)
{
    auto l = link();
    if (!l)
        return;
    // The board is expected to echo the argument: 1 starts the test and 2 ends it.
    const std::uint16_t arg = start ? 1 : 2;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdScreenTest, arg);
    r.accept = [arg](const LedBoardFrame& f) { return f.arg() == arg; };
    r.failText = start ? "开始屏幕测试失败" : "结束屏幕测试失败";
    if (l->request(r))
        setStatus(start ? "开始屏幕测试成功" : "结束屏幕测试成功");
}

void LumafloWindow::clearScreen()
{
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdClearScreen, ClearCode);
    r.accept = [](const LedBoardFrame& f) { return f.arg() == ClearCode; };
    r.failText = "清空屏幕失败";
    if (l->request(r))
        setStatus("清空屏幕成功");
}

void LumafloWindow::reboot()
{
    auto l = link();
    if (!l)
        return;
    const auto outcome = l->send(LedBoardFrame(LedCmdReboot, RebootCode, RebootWord), false);
    if (outcome == BoardLink::SendOutcome::Sent)
        setStatus("设备重启命令发送成功");
    else if (outcome == BoardLink::SendOutcome::Incomplete)
        setStatus("设备重启命令发送失败");
}

// ---- search, network time, help ------------------------------------------------------------------

void LumafloWindow::search()
{
    {
        // The list and m_boards are emptied together first, so selectedBoard() returns nullptr
        // during a search and after a failed one.
        const QSignalBlocker block(ui->leddevice);
        ui->leddevice->clear();
    }
    m_boards.clear();
    // Without a selected adapter there is nothing to search through, and the cleared list is left
    // empty without a message.
    if (ui->netportsel->currentIndex() < 0)
        return;
    if (m_ethernet && !m_adapter)
        return setStatus("MAC层驱动打开失败");
    SearchResult r;
    {
        // The search blocks for its whole answer window: say so before it starts.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        setStatus("正在搜索设备，请稍候...");
        // The search call does not run the event loop. repaint() forces the status text and
        // disabled button onto the screen before it starts, and the scope guard restores them even
        // if the search throws.
        ui->devicesearch->setEnabled(false);
        const auto done = qScopeGuard([this] {
            ui->devicesearch->setEnabled(true);
            QApplication::restoreOverrideCursor();
        });
        repaint();
        // Ethernet mode searches with frames on the open adapter. UDP mode searches from the
        // selected interface name on the board port; each search waits out the configured answer
        // window.
        if (m_ethernet)
            r = SearchEthernet(*m_adapter, m_opt.searchWindow);
        else
            r = SearchUdp(S(SelectedData(ui->netportsel)), m_opt.searchWindow, m_opt.boardPort);
    }
    if (!r.ok)
        return setStatus(r.status);
    {
        const QSignalBlocker block(ui->leddevice);
        // Items are added with signals blocked, because the first addItem on an empty combo would
        // select it and fire onBoardSelected. The index is then reset to -1 for the same reason.
        for (const DeviceInfo& d : r.boards) {
            m_boards.push_back(d);
            ui->leddevice->addItem(Q(BoardListText(d)));
        }
        ui->leddevice->setCurrentIndex(-1);
    }
    // Selecting the first board with signals on runs onBoardSelected exactly once, filling the
    // settings fields.
    if (!m_boards.empty())
        ui->leddevice->setCurrentIndex(0);
    setStatus(r.status);
}

// The board is pushed before its item is added. Adding the first item auto-selects it and fires
// onBoardSelected, which needs the vector entry to be there already.
void LumafloWindow::addBoard(const DeviceInfo& board)
{
    m_boards.push_back(board);
    ui->leddevice->addItem(Q(BoardListText(board)));
}

void LumafloWindow::networkTime()
{
    // Blocks the window until the NTP query returns or its timeout ends.
    const NetTimeResult r = FetchNetworkTime(m_opt.ntpServers, m_opt.ntpTimeout);
    if (!r.ok)
        return setStatus(r.status);
    ui->nettime->setText(Q(LocalClockText(r.time)));
    if (ui->syncpc->isChecked()) {
        // With no clockSetter in the options, the PC clock is left alone and this counts as
        // success; an empty error string means the clock was set.
        const std::string error = m_opt.clockSetter ? m_opt.clockSetter(r.time) : std::string();
        if (!error.empty())
            return setStatus("修改电脑时间失败: " + error);
    }
    setStatus(r.status);
}

void LumafloWindow::showHelp()
{
    // Built on first use and then only shown or hidden. It has no parent, so it is a separate
    // top-level window that the destructor deletes and closeEvent closes.
    if (!m_help) {
        m_help = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        m_help->setObjectName("fpublic");
        m_help->setWindowTitle("Pexaline简易使用说明");
        m_help->setFixedSize(550, 750);
        auto* layout = new QVBoxLayout(m_help);
        auto* title = new QLabel("Pexaline简易使用说明", m_help);
        title->setObjectName("TabSlider");
        auto* close = new QPushButton("关闭", m_help);
        close->setObjectName("closebtn");
        auto* text = new QLabel(m_help);
        text->setObjectName("publichelp");
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setText("1. 按\"搜索设备\"查找网络上的设备。\n\n"
                      "2. 检查设备的IP地址，如有需要修改后按\"设置设备IP\"，然后重新搜索。\n\n"
                      "3. 设置屏幕总宽度、总高度和其它参数，按\"设置设备参数\"。\n\n"
                      "4. 选择显示字体，按\"快速生成配置\"，在\"显示参数设置\"页检查结果，再按\"应用配置\"。");
        auto* top = new QHBoxLayout;
        top->addWidget(title);
        top->addStretch();
        top->addWidget(close);
        layout->addLayout(top);
        layout->addWidget(text, 1);
        // This close button only hides the help window; it is not among the buttons wired to
        // onClick, so it never closes the main window.
        connect(close, &QPushButton::clicked, m_help, &QWidget::hide);
    }
    m_help->show();
    m_help->raise();
}

// ---- display areas ---------------------------------------------------------------------------

namespace {

// The area key of a combo's selected item, or nothing.
std::optional<int> AreaKey(const QComboBox* combo)
{
    // Keys come from the item data, which is 0-based (see rebuildAreaLists); unparsable data gives
    // no key, just as no selection does.
    if (combo->currentIndex() < 0)
        return std::nullopt;
    bool ok = false;
    const int k = combo->currentData().toString().toInt(&ok);
    return ok ? std::optional<int>(k) : std::nullopt;
}

// One exchange of a text packet, over either transport.
struct PacketReply {
    // Outcome of one text packet. Short means the reply could not be decoded, and Other means a
    // frame for another magic or command; callers treat these two apart from hard failures.
    enum Kind { Reply, Short, Other, Timeout, Error, SendFailed, CaptureError } kind = Timeout;
    LedBoardFrame frame;
    std::string error;
};

// Over UDP, the single reply decides the result, so isAnswer and afterSend are used only on the
// Ethernet path. On that path afterSend runs right after a successful send and before the wait.
PacketReply ExchangePacket(const BoardTarget& t, const LinkTimeouts& timeouts, const LedBoardFrame& request,
                           const std::function<bool(const LedBoardFrame&)>& isAnswer,
                           const std::function<void()>& afterSend)
{
    PacketReply r;
    const Bytes bytes = request.encode();
    if (!t.ethernet) {
        UdpResult u = UdpExchange(t.address, t.port, bytes, true, timeouts.udpReceive);
        if (!u.ok) {
            r.kind = PacketReply::Error;
            r.error = u.error;
            return r;
        }
        auto f = LedBoardFrame::decode(u.reply);
        if (!f) {
            r.kind = PacketReply::Short;
            return r;
        }
        // A reply from the wrong protocol or for another command is reported as Other, not as an
        // answer.
        if (f->header.magic != LedMagic || f->command() != request.command()) {
            r.kind = PacketReply::Other;
            return r;
        }
        r.kind = PacketReply::Reply;
        r.frame = std::move(*f);
        return r;
    }
    // The start time is taken before sending, so the Ethernet wait window includes the time the
    // send took.
    const Poco::Timestamp start;
    if (!t.adapter->send(BuildEthernetFrame(t.boardMac, t.adapter->mac(), bytes))) {
        r.kind = PacketReply::SendFailed;
        return r;
    }
    if (afterSend)
        afterSend();
    EthernetResult e = EthernetWait(
        *t.adapter, t.boardMac, request.command(),
        [&](const LedBoardFrame& f) { return isAnswer(f) ? FrameVerdict::Accept : FrameVerdict::Reject; }, {}, start,
        timeouts.ethernetWait);
    switch (e.status) {
    case EthernetResult::Accepted: r.kind = PacketReply::Reply; r.frame = std::move(e.reply); break;
    case EthernetResult::TimedOut: r.kind = PacketReply::Timeout; break;
    // A stopped wait is reported the same way as a capture failure.
    case EthernetResult::Stopped:
    case EthernetResult::CaptureError: r.kind = PacketReply::CaptureError; break;
    }
    return r;
}

} // namespace

// Loads the stored settings of the selected area into the edits and combos. m_showingArea
// suppresses the combo handlers while they are set programmatically; the edits need no guard
// because they listen to textEdited.
void LumafloWindow::showArea()
{
    const auto key = AreaKey(ui->dynnumber);
    if (!key)
        return;
    m_showingArea = true;
    const auto it = AreaConfigs.find(*key);
    QLineEdit* edits[] = {ui->dynposx, ui->dynposy, ui->dynposwidth, ui->dynposhigh, ui->dynstay, ui->dynspeed};
    // An area with no stored entry clears every field, so values from the previously shown area do
    // not stay on screen.
    if (it == AreaConfigs.end()) {
        for (QLineEdit* e : edits)
            e->clear();
        ui->dyneffect->setCurrentIndex(-1);
        ui->dynfontsize->setCurrentIndex(-1);
        ui->dynalign->setCurrentIndex(-1);
        ui->dynmaxdata->clear();
    } else {
        const AreaConfig& a = it->second;
        const std::string* values[] = {&a.x, &a.y, &a.width, &a.height, &a.stay, &a.speed};
        for (int i = 0; i < 6; ++i)
            edits[i]->setText(Q(*values[i]));
        // Each combo is cleared before selecting, so a stored index or font that is missing from
        // the list leaves nothing selected.
        ui->dyneffect->setCurrentIndex(-1);
        SelectIndex(ui->dyneffect, a.effect);
        ui->dynfontsize->setCurrentIndex(-1);
        SelectByText(ui->dynfontsize, Q(a.font));
        ui->dynmaxdata->setText(Q(a.capacity));
        ui->dynalign->setCurrentIndex(-1);
        SelectIndex(ui->dynalign, a.align);
    }
    m_showingArea = false;
}

// operator[] creates an entry for the area at its first edit, with default values for the fields
// not yet typed.
void LumafloWindow::storeAreaText(const char* field, const QString& text)
{
    const auto key = AreaKey(ui->dynnumber);
    if (!key)
        return;
    // Text is stored as typed, unchecked; numbers are parsed only when the area is sent.
    AreaConfig& a = AreaConfigs[*key];
    const std::string v = S(text);
    const std::string f = field;
    if (f == "x")
        a.x = v;
    else if (f == "y")
        a.y = v;
    else if (f == "width")
        a.width = v;
    else if (f == "height")
        a.height = v;
    else if (f == "stay")
        a.stay = v;
    else if (f == "speed")
        a.speed = v;
}

// Stores the combo index and not its data. For effect and align the two are the same, because both
// lists use codes 0, 1, 2, and so on in order.
void LumafloWindow::storeAreaIndex(bool effect)
{
    QComboBox* combo = effect ? ui->dyneffect : ui->dynalign;
    const auto key = AreaKey(ui->dynnumber);
    if (m_showingArea || !key || combo->currentIndex() < 0)
        return;
    AreaConfig& a = AreaConfigs[*key];
    (effect ? a.effect : a.align) = combo->currentIndex();
}

void LumafloWindow::storeAreaFont()
{
    const auto key = AreaKey(ui->dynnumber);
    if (m_showingArea || !key || ui->dynfontsize->currentIndex() < 0)
        return;
    // Stores the visible text, which showArea later matches with SelectByText.
    AreaConfigs[*key].font = S(ui->dynfontsize->currentText());
}

// Saves the editor into the area it was showing before loading the newly chosen one. Without this
// save, switching areas would lose unsent edits.
void LumafloWindow::switchText()
{
    const auto key = AreaKey(ui->dyndatanumber);
    if (!key)
        return;
    // CurrentTextArea is negative until a first area is chosen, and then nothing is saved.
    if (CurrentTextArea >= 0)
        AreaTexts[CurrentTextArea] = ui->dyndata->toPlainText();
    CurrentTextArea = *key;
    const auto it = AreaTexts.find(*key);
    ui->dyndata->setPlainText(it == AreaTexts.end() ? QString() : it->second);
}

void LumafloWindow::setDateArea()
{
    // Returns without a message while any of the three combos has no selection.
    if (ui->datestyle->currentIndex() < 0 || ui->dateeffect->currentIndex() < 0 || ui->datefontsize->currentIndex() < 0)
        return;
    QLineEdit* edits[] = {ui->dateposx, ui->dateposy, ui->dateposwidth, ui->dateposhigh, ui->datestay, ui->datespeed};
    std::uint16_t v[6];
    for (int i = 0; i < 6; ++i) {
        const auto n = ParseNumberField(S(edits[i]->text()));
        if (!n)
            return setStatus("输入的数据有误");
        v[i] = static_cast<std::uint16_t>(*n);
    }
    DateAreaBlock d;
    d.x = v[0];
    d.y = v[1];
    d.width = v[2];
    d.height = v[3];
    d.stay = v[4];
    d.speed = v[5];
    d.effect = static_cast<std::uint8_t>(SelectedData(ui->dateeffect).toUInt());
    const QString font = SelectedData(ui->datefontsize);
    // Falls back to font size 16 if the font selection has no data.
    d.fontSize = static_cast<std::uint8_t>(font.isEmpty() ? 16 : font.toUInt());
    d.style = static_cast<std::uint8_t>(SelectedData(ui->datestyle).toUInt());
    d.hour12 = ui->datehournum->isChecked();
    d.year2 = ui->dateyearnum->isChecked();
    d.showDate = ui->datedate->isChecked();
    d.showTime = ui->datetime->isChecked();
    d.showWeekday = ui->dateweek->isChecked();
    d.multiLine = ui->daterownum->isChecked();
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdDateArea, LedArgSet, 0, d.encode());
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgSet; };
    r.failText = "应用日期时间配置失败";
    // Set so that a message shows while the reply is still awaited.
    r.afterSendText = "命令发送成功";
    if (l->request(r))
        setStatus("应用日期时间配置成功");
}

void LumafloWindow::readDateArea()
{
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdDateArea, LedArgGet);
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgGet && f.payload.size() >= DateAreaBlock::Size; };
    r.failText = "读取日期时间配置失败";
    const auto reply = l->request(r);
    if (!reply)
        return;
    const DateAreaBlock d = *DateAreaBlock::decode(reply->payload);
    setStatus("读取日期时间配置成功");
    ui->dateposx->setText(QString::number(d.x));
    ui->dateposy->setText(QString::number(d.y));
    ui->dateposwidth->setText(QString::number(d.width));
    ui->dateposhigh->setText(QString::number(d.height));
    ui->datestay->setText(QString::number(d.stay));
    ui->datespeed->setText(QString::number(d.speed));
    ui->datehournum->setChecked(d.hour12 != 0);
    ui->dateyearnum->setChecked(d.year2 != 0);
    ui->datedate->setChecked(d.showDate != 0);
    ui->datetime->setChecked(d.showTime != 0);
    ui->dateweek->setChecked(d.showWeekday != 0);
    ui->daterownum->setChecked(d.multiLine != 0);
    SelectIndex(ui->datestyle, d.style);
    SelectIndex(ui->dateeffect, d.effect);
    // Cleared first, so a font size that is not in the list leaves nothing selected.
    ui->datefontsize->setCurrentIndex(-1);
    SelectByText(ui->datefontsize, QString::number(d.fontSize));
}

void LumafloWindow::setArea()
{
    if (ui->dynnumber->currentIndex() < 0 || ui->dyneffect->currentIndex() < 0 || ui->dynfontsize->currentIndex() < 0 ||
        ui->dynalign->currentIndex() < 0)
        return;
    // The 0-based key is also the area number sent to the board, and it must be below MaxAreas.
    const int area = AreaKey(ui->dynnumber).value_or(0);
    if (area < 0 || area >= MaxAreas)
        return;
    QLineEdit* edits[] = {ui->dynposx, ui->dynposy, ui->dynposwidth, ui->dynposhigh, ui->dynstay, ui->dynspeed};
    std::uint16_t v[6];
    // The first field that does not parse stops the command before the board is contacted.
    for (int i = 0; i < 6; ++i) {
        const auto n = ParseNumberField(S(edits[i]->text()));
        if (!n)
            return setStatus("输入的数据有误");
        v[i] = static_cast<std::uint16_t>(*n);
    }
    AreaBlock b;
    b.x = v[0];
    b.y = v[1];
    b.width = v[2];
    b.height = v[3];
    b.stay = v[4];
    b.speed = v[5];
    b.effect = static_cast<std::uint8_t>(SelectedData(ui->dyneffect).toUInt());
    b.fontSize = static_cast<std::uint8_t>(SelectedData(ui->dynfontsize).toUInt());
    b.align = static_cast<std::uint8_t>(SelectedData(ui->dynalign).toUInt());
    b.area = static_cast<std::uint8_t>(area);
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdAreaParams, LedArgSet, 0, b.encode());
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgSet; };
    r.failText = "应用显示区域配置失败";
    r.afterSendText = "命令发送成功";
    if (l->request(r))
        setStatus("应用显示区域配置成功");
}

// Overwrites the stored settings of the block's area with values converted back to text.
void LumafloWindow::fillArea(const AreaBlock& b)
{
    AreaConfigs[b.area] = AreaConfigOf(b);
}

void LumafloWindow::readArea()
{
    const auto area = AreaKey(ui->dynnumber);
    if (!area || *area < 0 || *area >= MaxAreas)
        return;
    auto l = link();
    if (!l)
        return;
    AreaBlock q;
    q.area = static_cast<std::uint8_t>(*area);
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdAreaParams, LedArgGet, 0, q.encode());
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgGet && f.payload.size() >= AreaBlock::Size; };
    r.failText = "读取显示区域配置失败";
    const auto reply = l->request(r);
    if (!reply)
        return;
    // The area number is forced to the one requested, so the entry is stored under the shown key
    // whatever the reply carries.
    AreaBlock b = AreaBlock::decode(reply->payload.data());
    b.area = static_cast<std::uint8_t>(*area);
    setStatus("读取显示区域配置成功");
    fillArea(b);
    // Redisplays the area so the fields show what was just read.
    showArea();
}

// Sends every stored area in one frame. A field that AreaBlocksOf cannot convert stops the command
// with an error. If no block comes out of the map, nothing is sent and no message appears.
void LumafloWindow::setAllAreas(const char* okText, const char* failText)
{
    if (AreaConfigs.empty())
        return;
    const auto blocks = AreaBlocksOf(AreaConfigs);
    if (!blocks)
        return setStatus("输入的数据有误");
    if (blocks->empty())
        return;
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdAreaParams, LedArgSet, 0, AreaBlock::encodeAll(*blocks));
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgSet; };
    r.failText = failText;
    r.afterSendText = "命令发送成功";
    if (l->request(r))
        setStatus(okText);
}

// Passing through -1 with signals blocked makes the later change to 0 fire currentIndexChanged
// even when area 0 was already selected, so showArea reloads the changed data.
void LumafloWindow::reselectFirstArea()
{
    {
        const QSignalBlocker block(ui->dynnumber);
        ui->dynnumber->setCurrentIndex(-1);
    }
    if (ui->dynnumber->count() > 0)
        ui->dynnumber->setCurrentIndex(0);
}

// The areas asked for are the ones in the area list, so the screen settings must have been read or
// the board selected first.
void LumafloWindow::readAllAreas()
{
    if (ui->dynnumber->count() == 0)
        return setStatus("请先读取设备参数");
    std::vector<AreaBlock> wanted;
    for (int i = 0; i < ui->dynnumber->count(); ++i) {
        bool ok = false;
        const int area = ui->dynnumber->itemData(i).toString().toInt(&ok);
        if (!ok || area < 0 || area >= MaxAreas)
            continue;
        AreaBlock q;
        q.area = static_cast<std::uint8_t>(area);
        wanted.push_back(q);
    }
    if (wanted.empty())
        return;
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdAreaParams, LedArgGet, 0, AreaBlock::encodeAll(wanted));
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgGet; };
    r.failText = "读取全部配置失败";
    const auto reply = l->request(r);
    if (!reply)
        return;
    // A reply that cannot be split into blocks is reported as bad data and changes no stored
    // settings.
    const auto blocks = AreaBlock::decodeAll(reply->payload);
    if (!blocks)
        return setStatus("读取的数据不正确");
    setStatus("读取全部配置成功");
    // Blocks for areas at or above MaxAreas are skipped; the others replace the stored settings of
    // their areas.
    for (const AreaBlock& b : *blocks)
        if (b.area < MaxAreas)
            fillArea(b);
    reselectFirstArea();
}

void LumafloWindow::quickGenerate()
{
    if (ui->dynnum->currentIndex() < 0)
        return setStatus("请先选择显示区域数量");
    if (ui->quickfont->currentIndex() < 0)
        return setStatus("请先选择显示字体");
    if (ui->devicewidth->text().trimmed().isEmpty())
        return setStatus("请先设置屏幕总宽度");
    if (ui->devicehigh->text().trimmed().isEmpty())
        return setStatus("请先设置屏幕总高度");
    const auto w = ParseNumberField(S(ui->devicewidth->text()));
    const auto h = ParseNumberField(S(ui->devicehigh->text()));
    // An unselected or unparsable font gives 0, which is refused along with bad width or height.
    const unsigned f = SelectedData(ui->quickfont).toUInt();
    if (!w || !h || f == 0)
        return setStatus("输入的数据有误");
    // Replaces every stored area with a layout computed from the screen size and font; areas that
    // were edited but not sent are lost.
    AreaConfigs = QuickGenerate(*w, *h, f);
    setStatus("快速生成配置成功");
    reselectFirstArea();
}

// ---- display texts ---------------------------------------------------------------------------

void LumafloWindow::setText()
{
    const auto area = AreaKey(ui->dyndatanumber);
    if (!area)
        return;
    // The editor text is converted for the board and split into packets. SplitText refuses text
    // that needs more packets than it allows, and the whole command stops before anything is sent.
    const std::string gbk = TextToBoard(S(ui->dyndata->toPlainText()));
    const auto packets = SplitText(Bytes(gbk.begin(), gbk.end()), *area, ui->dynposreset->isChecked());
    if (!packets)
        return setStatus("数据量太大");
    // Like readText, this uses the typed IP over UDP, not the selected board.
    const auto t = target(false);
    if (!t)
        return;
    // A single packet without the multi-packet flag is acknowledged with argument 0. Otherwise
    // each packet's acknowledgement is the low byte of its argument; an argument of 0x0203, for
    // example, expects 3.
    const bool single = packets->size() == 1 && !((*packets)[0].arg & TextMultiPacket);
    std::size_t acknowledged = 0;
    for (std::size_t k = 0; k < packets->size(); ++k) {
        const TextPacket& p = (*packets)[k];
        const std::uint16_t expected = single ? 0 : static_cast<std::uint16_t>(p.arg & 0xFF);
        // An answer is either the expected acknowledgement or an error code at or above
        // LedErrorBase. The first error code ends the command with its text.
        const auto r = ExchangePacket(
            *t, m_opt.timeouts, LedBoardFrame(LedCmdSetText, p.arg, 0, p.payload),
            [expected](const LedBoardFrame& f) { return f.arg() == expected || f.arg() >= LedErrorBase; },
            [this, single] {
                if (single)
                    setStatus("数据发送成功");
            });
        // Hard failures end the command at once. For several packets, an undecodable or foreign
        // reply only skips that packet's acknowledgement; for a single packet, a foreign reply
        // ends the command without a message.
        switch (r.kind) {
        case PacketReply::Error: return setStatus(r.error);
        case PacketReply::SendFailed: return setStatus("数据发送失败");
        case PacketReply::Timeout: return setStatus("接收数据超时");
        case PacketReply::CaptureError: return setStatus("设置显示内容失败");
        case PacketReply::Short:
            if (single)
                return setStatus("设置显示内容失败");
            continue; // not acknowledged; the next packet follows
        case PacketReply::Other:
            if (single)
                return;
            continue;
        case PacketReply::Reply: break;
        }
        if (r.frame.arg() >= LedErrorBase)
            return setStatus(LedErrorText(r.frame.arg(), LedErrorContext::Display, r.frame.value()));
        // A reply with another acknowledgement is not counted, and sending moves on to the next
        // packet.
        if (r.frame.arg() != expected)
            continue;
        ++acknowledged;
        if (!single)
            setStatus(p.payload.empty() ? "设置显示内容成功" : "数据发送成功");
    }
    // Success only when the board acknowledged every packet.
    setStatus(acknowledged == packets->size() ? "设置显示内容成功" : "设置显示内容失败");
}

void LumafloWindow::readText()
{
    const auto area = AreaKey(ui->dyndatanumber);
    if (!area)
        return;
    const auto t = target(false);
    if (!t)
        return;
    std::string result;
    // Packets are requested one index at a time. A failed exchange retries the same index, and the
    // third consecutive failure ends the read.
    constexpr int MaxPackets = 256, MaxTries = 3;
    int failures = 0;
    for (int k = 0; k < MaxPackets;) {
        const auto r = ExchangePacket(
            *t, m_opt.timeouts, LedBoardFrame(LedCmdGetText, ReadSelector(*area, static_cast<std::uint8_t>(k))),
            [](const LedBoardFrame&) { return true; }, [this] { setStatus("数据发送成功"); });
        bool got = false;
        switch (r.kind) {
        case PacketReply::Error: setStatus(r.error); break;
        case PacketReply::SendFailed: return setStatus("数据发送失败");
        case PacketReply::Timeout: setStatus("接收数据超时"); break;
        case PacketReply::CaptureError:
        case PacketReply::Short: setStatus("读取显示内容失败"); break;
        case PacketReply::Other: break;
        case PacketReply::Reply:
            // A reply whose argument is above 9999 is shown as an error number and counts as a
            // failure.
            if (r.frame.arg() > 9999)
                setStatus("数据传输失败，错误号:" + std::to_string(r.frame.arg()));
            else
                got = true;
            break;
        }
        if (!got) {
            if (++failures >= MaxTries)
                return setStatus("读取显示内容失败");
            continue;
        }
        failures = 0;
        const Bytes& p = r.frame.payload;
        // Only the bytes before the first zero are kept from each packet.
        const auto zero = std::find(p.begin(), p.end(), 0);
        result.append(p.begin(), zero);
        // A packet shorter than LedMaxTextPacket is the last one. With a maximum of 256, for
        // example, replies of 256, 256 and 40 bytes end after the third packet. Reaching
        // MaxPackets full packets counts as a failure.
        if (p.size() < LedMaxTextPacket) {
            setStatus("读取显示内容成功");
            ui->dyndata->setPlainText(Q(TextFromBoard(result)));
            return;
        }
        ++k;
    }
    setStatus("读取显示内容失败");
}

// ---- firmware and font transfers ----------------------------------------------------------------

void LumafloWindow::chooseFile(bool font)
{
    // The first filter in each pair is the default; the second lets any file be chosen.
    const QString filter = font ? "字库文件(*.FON);;所有文件(*.*)" : "二进制(*.bin);;所有文件(*.*)";
    QString path;
    // A chooser supplied in the options replaces the standard dialog.
    if (m_opt.chooseFile)
        path = m_opt.chooseFile(this, filter);
    else
        path = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
    if (path.isEmpty())
        return;
    (font ? ui->zkfilename : ui->filename)->setText(path);
}

// The path is stored in m_transferPath before any check, and transferParams() reads it there. Poco
// errors, such as a path that cannot be examined, become the status text.
bool LumafloWindow::checkTransferFile(const QString& edit)
{
    m_transferPath = S(edit);
    if (m_transferPath.empty()) {
        setStatus("请先选择升级文件");
        return false;
    }
    try {
        Poco::File f(m_transferPath);
        if (!f.exists()) {
            setStatus("选择的文件不存在");
            return false;
        }
        if (!f.canRead()) {
            setStatus("选择的文件不能读");
            return false;
        }
        if (f.isDirectory()) {
            setStatus("选择的文件是个目录");
            return false;
        }
    } catch (const Poco::Exception& e) {
        setStatus(ExceptionText(e));
        return false;
    }
    return true;
}

// Starts from the configured transfer timeouts and adds where the data goes. UDP uses the typed IP
// and board port. Ethernet needs the open adapter and a selected board, and passes the capture
// library, the adapter's interface name and both MACs. Without a selected board this returns
// nothing and sets no status.
std::optional<TransferParams> LumafloWindow::transferParams()
{
    TransferParams p = m_opt.transferTimeouts;
    p.path = m_transferPath;
    p.ethernet = m_ethernet;
    if (!m_ethernet) {
        p.address = S(ui->ipaddr->text().trimmed());
        if (p.address.empty()) {
            setStatus("请先输入IP地址");
            return std::nullopt;
        }
        p.port = m_opt.boardPort;
        return p;
    }
    if (!m_adapter) {
        setStatus("MAC层驱动打开失败");
        return std::nullopt;
    }
    const DeviceInfo* d = selectedBoard();
    if (!d || ui->netportsel->currentIndex() < 0)
        return std::nullopt;
    p.library = &m_pcap;
    p.interfaceName = m_adapter->interfaceName();
    p.adapterMac = m_adapter->mac();
    p.boardMac = d->mac();
    return p;
}

// Every callback turns its text into a QString first, so no reference to the worker's std::string
// is kept after the call returns. All updates are queued to this window, which keeps them in the
// order the worker sent them.
TransferSink LumafloWindow::transferSink()
{
    // Called on the transfer's thread: every change is queued to the window's thread in order.
    TransferSink s;
    s.status = [this](const std::string& t) {
        const QString text = Q(t);
        QMetaObject::invokeMethod(this, [this, text] { ui->status->setText(text); }, Qt::QueuedConnection);
    };
    s.progress = [this](bool visible, int value, const std::string& t) {
        const QString text = Q(t);
        QMetaObject::invokeMethod(
            this,
            [this, visible, value, text] {
                ui->progress->setVisible(visible);
                ui->progress->setValue(value);
                ui->progress->setFormat(text);
            },
            Qt::QueuedConnection);
    };
    s.startCaption = [this](const std::string& t) {
        const QString text = Q(t);
        QMetaObject::invokeMethod(this, [this, text] { ui->start->setText(text); }, Qt::QueuedConnection);
    };
    s.uploadEnabled = [this](bool on) {
        QMetaObject::invokeMethod(this, [this, on] { ui->zkupdate->setEnabled(on); }, Qt::QueuedConnection);
    };
    return s;
}

void LumafloWindow::firmwareStartStop()
{
    // Pressing the button while an upgrade runs stops it. Posted events are delivered before the
    // caption is reset, so a late queued caption from the worker cannot overwrite "start"
    // afterwards.
    if (m_workerThread.isRunning()) {
        m_worker.requestStop();
        m_workerThread.join();
        QCoreApplication::sendPostedEvents(this);
        ui->start->setText("开始升级");
        ui->progress->setVisible(false);
        return;
    }
    // Only one transfer at a time: a firmware upgrade does not start while the font library is
    // uploading.
    if (m_zhikuThread.isRunning())
        return;
    if (!checkTransferFile(ui->filename->text()))
        return;
    auto params = transferParams();
    if (!params)
        return;
    // Before the worker starts, the board is asked to enter upgrade mode. An answer carrying
    // UpgradeRequestCode means the board restarts into it; UpgradeRequestCode + 1 means it is
    // already there and the upgrade continues.
    const LedBoardFrame enter(LedCmdEnterUpgrade, UpgradeRequestCode, UpgradeRequestWord);
    const auto restarted = [this] {
        setStatus("通讯成功，设备重启进入升级状态");
        // The pause runs on the window's thread, so the window does not respond until the
        // restarted board is expected to be ready.
        Poco::Thread::sleep(static_cast<long>(m_opt.enterUpgradePause.totalMilliseconds()));
    };
    if (params->ethernet) {
        const Poco::Timestamp start;
        if (!m_adapter->send(BuildEthernetFrame(params->boardMac, params->adapterMac, enter.encode())))
            return setStatus("数据发送失败");
        EthernetResult e = EthernetWait(
            *m_adapter, params->boardMac, LedCmdEnterUpgrade,
            [](const LedBoardFrame& f) {
                // Only answers carrying UpgradeAnswerWord and one of the two request codes are
                // taken; anything else keeps the wait going.
                return f.value() == UpgradeAnswerWord &&
                               (f.arg() == UpgradeRequestCode || f.arg() == UpgradeRequestCode + 1)
                           ? FrameVerdict::Accept
                           : FrameVerdict::Reject;
            },
            {}, start, m_opt.timeouts.ethernetWait);
        if (e.status == EthernetResult::Accepted) {
            if (e.reply.arg() == UpgradeRequestCode)
                restarted();
            else
                setStatus("通讯成功，继续升级");
        } else if (e.status == EthernetResult::TimedOut) {
            setStatus("接收数据超时");
        } else {
            setStatus("通讯失败");
        }
    } else {
        const UdpResult u = UdpExchange(params->address, params->port, enter.encode(), true, m_opt.timeouts.udpReceive);
        if (!u.ok)
            return setStatus(u.error);
        // Over UDP, the answer is checked only when the reply is exactly one frame header long.
        if (u.reply.size() == LedFrameHeader::Size) {
            const auto f = LedBoardFrame::decode(u.reply);
            const bool ours = f && f->header.magic == LedMagic && f->command() == LedCmdEnterUpgrade &&
                              f->value() == UpgradeAnswerWord;
            if (ours && f->arg() == UpgradeRequestCode)
                restarted();
            else if (ours && f->arg() == UpgradeRequestCode + 1)
                setStatus("通讯成功，继续升级");
            else
                return setStatus("通讯失败");
        }
    }
    // Parameters and sink are set and the stop flag cleared before the thread starts, so a stop
    // request from an earlier run does not end this one at once.
    m_worker.setParams(*params);
    m_worker.setSink(transferSink());
    m_worker.clearStop();
    m_workerThread.start(m_worker);
    ui->start->setText("停止升级");
    ui->progress->setValue(0);
}

// Sends the leave command to the typed IP over UDP, or to the selected board's MAC over Ethernet.
void LumafloWindow::leaveUpgrade()
{
    auto t = target(false);
    if (!t)
        return;
    const LedBoardFrame leave(LedCmdFirmwareControl, LedFirmwareLeave);
    if (!t->ethernet) {
        const UdpResult u = UdpExchange(t->address, t->port, leave.encode(), true, m_opt.timeouts.udpReceive);
        if (!u.ok)
            return setStatus(u.error);
        const auto f = LedBoardFrame::decode(u.reply);
        // Over UDP, a reply that does not match sets no status.
        if (u.reply.size() == LedFrameHeader::Size && f && f->header.magic == LedMagic &&
            f->command() == LedCmdFirmwareControl && f->arg() == LedFirmwareLeave)
            setStatus("退出升级成功");
        return;
    }
    const Poco::Timestamp start;
    if (!t->adapter->send(BuildEthernetFrame(t->boardMac, t->adapter->mac(), leave.encode())))
        return setStatus("数据发送失败");
    EthernetResult e = EthernetWait(
        *t->adapter, t->boardMac, LedCmdFirmwareControl,
        [](const LedBoardFrame& f) { return f.arg() == LedFirmwareLeave ? FrameVerdict::Accept : FrameVerdict::Reject; },
        {}, start, m_opt.timeouts.ethernetWait);
    if (e.status == EthernetResult::Accepted)
        setStatus("退出升级成功");
    else if (e.status == EthernetResult::TimedOut)
        setStatus("接收数据超时");
    else
        setStatus("通讯失败");
}

// Refuses silently while either transfer runs, because both share the transfer path and the single
// progress display.
void LumafloWindow::fontUpload()
{
    if (m_workerThread.isRunning() || m_zhikuThread.isRunning())
        return;
    if (!checkTransferFile(ui->zkfilename->text()))
        return;
    auto params = transferParams();
    if (!params)
        return;
    // Set up the same way as the firmware worker, but without an upgrade handshake or a button
    // caption.
    m_zhiku.setParams(*params);
    m_zhiku.setSink(transferSink());
    m_zhiku.clearStop();
    m_zhikuThread.start(m_zhiku);
}

} // namespace led
