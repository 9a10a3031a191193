#include "LumafloWindow.h"

#include "BoardFields.h"
#include "GbkText.h"
#include "ui_LumafloWindow.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <Poco/DateTime.h>
#include <Poco/LocalDateTime.h>
#include <Poco/Net/NetworkInterface.h>

namespace led {

namespace {

QString Q(const std::string& utf8) { return QString::fromStdString(utf8); }
std::string S(const QString& s) { return s.toStdString(); }

} // namespace

void FillCombo(QComboBox* combo, const std::vector<std::pair<QString, QString>>& items)
{
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& [text, data] : items)
        combo->addItem(text, data);
    combo->setCurrentIndex(-1);
}

bool SelectByData(QComboBox* combo, const QString& data)
{
    const int i = combo->findData(data);
    if (i < 0)
        return false;
    combo->setCurrentIndex(i);
    return true;
}

bool SelectByText(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text);
    if (i < 0)
        return false;
    combo->setCurrentIndex(i);
    return true;
}

QString SelectedData(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? QString() : combo->currentData().toString();
}

static void SelectIndex(QComboBox* combo, int index)
{
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

LumafloWindow::LumafloWindow(LumafloOptions options, QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::LumafloWindow>()), m_opt(std::move(options)), m_pcap(m_opt.pcapLibrary),
      m_clock(0, 500)
{
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(550, 750);
    ui->status->setTextFormat(Qt::PlainText);
    ui->status->setWordWrap(true);

    std::vector<std::pair<QString, QString>> numbers;
    for (int i = 1; i <= 16; ++i)
        numbers.push_back({QString::number(i), QString::number(i)});
    FillCombo(ui->dynnum, numbers);
    FillCombo(ui->datapolarity, {{"低", "0"}, {"高", "1"}});
    ui->datapolarity->setCurrentIndex(0);
    FillCombo(ui->oepolarity, {{"低", "0"}, {"高", "1"}});
    ui->oepolarity->setCurrentIndex(1);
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

    // "click": the status line is cleared first, then the sender decides.
    for (QAbstractButton* b : findChildren<QAbstractButton*>())
        connect(b, &QAbstractButton::clicked, this, [this, b] { onClick(b); });
    connect(ui->basic, &QAbstractButton::toggled, this, [this](bool on) { if (on) showPage(0); });
    connect(ui->advance, &QAbstractButton::toggled, this, [this](bool on) { if (on) showPage(1); });
    connect(ui->program, &QAbstractButton::toggled, this, [this](bool on) { if (on) showPage(2); });
    connect(ui->dyndataoption, &QAbstractButton::toggled, this, [this](bool on) { if (on) showPage(3); });
    connect(ui->macsel, &QAbstractButton::toggled, this, [this](bool on) { onMacSelChanged(on); });
    connect(ui->leddevice, &QComboBox::currentIndexChanged, this, [this] { onBoardSelected(); });
    connect(ui->netportsel, &QComboBox::currentIndexChanged, this, [this] { onAdapterChanged(); });

    onWindowInit();
}

LumafloWindow::~LumafloWindow()
{
    m_clock.stop();
    m_adapter.reset();
    delete m_help;
}

void LumafloWindow::onWindowInit()
{
    m_clock.start(Poco::TimerCallback<LumafloWindow>(*this, &LumafloWindow::onClockTimer));
    if (m_opt.listAdapters)
        listAdapters();
}

void LumafloWindow::onClockTimer(Poco::Timer&)
{
    // On the timer's thread: only the text is made here, the label is set on the window's thread.
    const QString text = Q(LocalClockText(Poco::Timestamp()));
    QMetaObject::invokeMethod(this, [this, text] { ui->systemtime->setText(text); }, Qt::QueuedConnection);
}

void LumafloWindow::listAdapters()
{
    try {
        for (const auto& nif : Poco::Net::NetworkInterface::list(true, true)) {
            if (nif.isLoopback() || nif.isPointToPoint())
                continue;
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
        setStatus(e.displayText());
    }
    ui->netportlabel->setVisible(true);
    ui->netportsel->setVisible(true);
    if (ui->netportsel->count() > 0 && ui->netportsel->currentIndex() < 0)
        ui->netportsel->setCurrentIndex(0);
}

void LumafloWindow::addAdapter(const QString& name, const QString& description, const std::optional<MacAddress>& mac)
{
    if (ui->netportsel->findText(name) >= 0)
        return; // one item per name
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

StatusSink LumafloWindow::sink()
{
    return [this](const std::string& t) { setStatus(t); };
}

void LumafloWindow::showPage(int index)
{
    ui->tablayout->setCurrentIndex(index);
}

void LumafloWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(rect(), 5, 5);
    p.fillPath(path, palette().window());
}

void LumafloWindow::mousePressEvent(QMouseEvent* e)
{
    // The top 32 pixels move the window.
    if (e->button() == Qt::LeftButton && e->position().y() < 32 && windowHandle())
        windowHandle()->startSystemMove();
    QWidget::mousePressEvent(e);
}

void LumafloWindow::closeEvent(QCloseEvent* e)
{
    if (!m_closed) {
        m_closed = true;
        m_clock.stop();
        if (m_help)
            m_help->close();
        m_adapter.reset(); // after any transfer has been stopped and joined
    }
    QWidget::closeEvent(e);
}

void LumafloWindow::onClick(QObject* sender)
{
    setStatus(std::string());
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
}

// ---- transport -------------------------------------------------------------------------------

const DeviceInfo* LumafloWindow::selectedBoard() const
{
    const int i = ui->leddevice->currentIndex();
    return (i >= 0 && static_cast<std::size_t>(i) < m_boards.size()) ? &m_boards[static_cast<std::size_t>(i)] : nullptr;
}

std::optional<MacAddress> LumafloWindow::selectedAdapterMac() const
{
    const int i = ui->netportsel->currentIndex();
    if (i < 0 || static_cast<std::size_t>(i) >= m_adapterMacs.size())
        return std::nullopt;
    return m_adapterMacs[static_cast<std::size_t>(i)];
}

std::optional<BoardTarget> LumafloWindow::target(bool fromSelectedBoard)
{
    BoardTarget t;
    if (!m_ethernet) {
        if (fromSelectedBoard) {
            const DeviceInfo* d = selectedBoard();
            if (!d)
                return std::nullopt;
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
    if (!d || ui->netportsel->currentIndex() < 0)
        return std::nullopt;
    t.ethernet = true;
    t.adapter = m_adapter.get();
    t.boardMac = d->mac();
    return t;
}

std::optional<BoardLink> LumafloWindow::link(bool fromSelectedBoard)
{
    auto t = target(fromSelectedBoard);
    if (!t)
        return std::nullopt;
    return BoardLink(*t, sink(), m_opt.timeouts);
}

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
        m_ethernet = false;
        const QSignalBlocker block(ui->macsel);
        ui->macsel->setChecked(false);
        return;
    }
    if (!warning.empty())
        setStatus(warning);
}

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
    for (QComboBox* c : {ui->dynnumber, ui->dyndatanumber}) {
        c->clear();
        for (int k = 0; k < areas; ++k)
            c->addItem(QString::number(k + 1), QString::number(k));
        c->setCurrentIndex(-1);
    }
}

void LumafloWindow::onBoardSelected()
{
    const DeviceInfo* d = selectedBoard();
    if (!d)
        return;
    ui->ipaddr->setText(Q(FormatIp(d->ip())));
    ui->maskaddr->setText(Q(FormatIp(d->mask())));
    ui->gateaddr->setText(Q(FormatIp(d->gateway())));
    ui->macaddr->setText(Q(FormatMac(d->mac())));
    const QString name = Q(AnsiToUtf8(d->nameGbk()));
    ui->devicename->setText(name);
    ui->tdevicename->setText(name);
    ui->devicewidth->setText(QString::number(d->width()));
    ui->devicewidth->setToolTip("最大:" + QString::number(d->maxWidth()));
    ui->devicehigh->setText(QString::number(d->height()));
    ui->devicehigh->setToolTip("最大:" + QString::number(d->maxHeight()));
    ui->dynsave->setChecked(d->saveFlag() != 0);
    SelectIndex(ui->datapolarity, d->dataPolarity());
    SelectIndex(ui->dynnum, d->areaCount() - 1);
    SelectIndex(ui->oepolarity, d->oePolarity());
    SelectByData(ui->datascan, QString::number(d->scanMode()));
    rebuildAreaLists(d->areaCount());
}

void LumafloWindow::readClock()
{
    auto l = link();
    if (!l)
        return;
    BoardLink::Request r;
    r.frame = LedBoardFrame(LedCmdClock, LedArgGet);
    r.accept = [](const LedBoardFrame& f) { return f.arg() == LedArgGet && f.header.length == ClockBlock::Size; };
    r.failText = "读取设备时间失败";
    const auto reply = l->request(r);
    if (!reply)
        return;
    const ClockBlock c = *ClockBlock::decode(reply->payload);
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
    auto l = link(true);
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
    auto l = link(true);
    if (!l)
        return;
    const auto outcome = l->send(LedBoardFrame(LedCmdNetwork, LedArgSet, 0, n.encode()), true);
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
    if (ui->dynnum->currentIndex() < 0 || ui->datapolarity->currentIndex() < 0 || ui->oepolarity->currentIndex() < 0 ||
        ui->datascan->currentIndex() < 0)
        return;
    const auto width = ParseNumberField(S(ui->devicewidth->text()));
    const auto height = ParseNumberField(S(ui->devicehigh->text()));
    if (!width || !height)
        return setStatus("输入的数据有误");
    ScreenBlock s;
    s.width = static_cast<std::uint16_t>(*width);
    s.height = static_cast<std::uint16_t>(*height);
    s.dataPolarity = static_cast<std::uint8_t>(SelectedData(ui->datapolarity).toUInt());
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
    ui->pversion->setText(QString("%1.%2").arg(v.major).arg(v.minor));
    ui->pdatetime->setText(Q(AnsiToUtf8(v.buildDate)));
    ui->did->setText(Q(AnsiToUtf8(v.deviceId)));
}

void LumafloWindow::screenTest(bool start)
{
    auto l = link();
    if (!l)
        return;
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
        const QSignalBlocker block(ui->leddevice);
        ui->leddevice->clear();
    }
    m_boards.clear();
    SearchResult r;
    if (m_ethernet) {
        if (ui->netportsel->currentIndex() < 0)
            return;
        if (!m_adapter)
            return setStatus("MAC层驱动打开失败");
        r = SearchEthernet(*m_adapter, m_opt.searchWindow);
    } else {
        if (ui->netportsel->currentIndex() < 0)
            return;
        r = SearchUdp(S(SelectedData(ui->netportsel)), m_opt.searchWindow, m_opt.boardPort);
    }
    if (!r.ok)
        return setStatus(r.status);
    {
        const QSignalBlocker block(ui->leddevice);
        for (const DeviceInfo& d : r.boards) {
            m_boards.push_back(d);
            ui->leddevice->addItem(Q(BoardListText(d)));
        }
        ui->leddevice->setCurrentIndex(-1);
    }
    if (!m_boards.empty())
        ui->leddevice->setCurrentIndex(0);
    setStatus(r.status);
}

void LumafloWindow::addBoard(const DeviceInfo& board)
{
    m_boards.push_back(board);
    ui->leddevice->addItem(Q(BoardListText(board)));
}

void LumafloWindow::networkTime()
{
    const NetTimeResult r = FetchNetworkTime(m_opt.ntpServers, m_opt.ntpTimeout);
    if (!r.ok)
        return setStatus(r.status);
    ui->nettime->setText(Q(LocalClockText(r.time)));
    if (ui->syncpc->isChecked()) {
        const std::string error = m_opt.clockSetter ? m_opt.clockSetter(r.time) : std::string();
        if (!error.empty())
            return setStatus("修改电脑时间失败: " + error);
    }
    setStatus(r.status);
}

void LumafloWindow::showHelp()
{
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
        connect(close, &QPushButton::clicked, m_help, &QWidget::hide);
    }
    m_help->show();
    m_help->raise();
}

} // namespace led
