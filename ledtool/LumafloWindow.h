#pragma once
// The main window of Lumaflo: four pages of board settings, the board and adapter lines, the
// progress bar and the status line. Every board exchange of the window runs on its thread.
#include "AreaModel.h"
#include "BoardSearch.h"
#include "LedProtocol.h"
#include "NetTime.h"
#include "PcapLibrary.h"
#include "Transfers.h"
#include "Transport.h"

#include <QPointer>
#include <QWidget>

#include <Poco/Thread.h>
#include <Poco/Timer.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace Ui {
class LumafloWindow;
}
class QComboBox;
class QLabel;
class QPushButton;

namespace led {

struct LumafloOptions {
    std::vector<NtpServer> ntpServers = DefaultNtpServers();
    Poco::Timespan ntpTimeout{3, 0};
    std::uint16_t boardPort = LedBoardPort;
    LinkTimeouts timeouts;                 // 10 s UDP, 6 s Ethernet
    Poco::Timespan searchWindow{5, 0};
    std::string pcapLibrary = PcapLibraryName;
    ClockSetter clockSetter = SetSystemClock;
    bool listAdapters = true;              // tests may fill the adapter list themselves
    Poco::Timespan enterUpgradePause{2, 0}; // after the board restarts into its upgrade state
    TransferParams transferTimeouts;       // start, data and font waits of the transfers
    // The open-file dialog; gives the chosen path or an empty text.
    std::function<QString(QWidget* parent, const QString& filter)> chooseFile;
};

class LumafloWindow : public QWidget {
    Q_OBJECT
public:
    explicit LumafloWindow(LumafloOptions options = {}, QWidget* parent = nullptr);
    ~LumafloWindow() override;

    QString statusText() const;
    // Adds an adapter item (name, description, hardware address); the window's own list uses it.
    void addAdapter(const QString& name, const QString& description, const std::optional<MacAddress>& mac);
    // Appends a board to "leddevice" as the search does.
    void addBoard(const DeviceInfo& board);
    bool ethernetMode() const { return m_ethernet; }
    bool adapterOpen() const { return m_adapter != nullptr; }
    const std::vector<DeviceInfo>& boards() const { return m_boards; }
    QWidget* helpWindow() const { return m_help; }
    bool firmwareRunning() const { return m_workerThread.isRunning(); }
    bool fontRunning() const { return m_zhikuThread.isRunning(); }
    // Waits for a running transfer to end by itself (tests).
    void joinTransfers();

    AreaConfigMap AreaConfigs;
    std::map<int, QString> AreaTexts;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void setStatus(const std::string& text);
    StatusSink sink();
    void onClick(QObject* sender);
    void onWindowInit();
    void onClockTimer(Poco::Timer& timer);
    void listAdapters();
    void showPage(int index);

    // transport
    std::optional<BoardTarget> target(bool fromSelectedBoard);
    std::optional<BoardLink> link(bool fromSelectedBoard = false);
    bool loadPcap();
    void openSelectedAdapter();
    void onMacSelChanged(bool checked);
    void onAdapterChanged();
    const DeviceInfo* selectedBoard() const;
    std::optional<MacAddress> selectedAdapterMac() const;

    // board settings
    void onBoardSelected();
    void rebuildAreaLists(int areas);
    void readClock();
    void setClock();
    void readNetwork();
    void setNetwork();
    void factoryReset();
    void setName();
    void setScreen();
    void readScreen();
    void readVersion();
    void screenTest(bool start);
    void clearScreen();
    void reboot();
    void search();
    void networkTime();
    void installCapture();
    void showHelp();

    // display areas and texts
    void showArea();
    void storeAreaText(const char* field, const QString& text);
    void storeAreaIndex(bool effect);
    void storeAreaFont();
    void switchText();
    void setDateArea();
    void readDateArea();
    void setArea();
    void readArea();
    void setAllAreas(const char* okText, const char* failText);
    void readAllAreas();
    void quickGenerate();
    void setText();
    void readText();
    void fillArea(const AreaBlock& b);
    void reselectFirstArea();

    // transfers
    void chooseFile(bool font);
    bool checkTransferFile(const QString& edit);
    std::optional<TransferParams> transferParams();
    TransferSink transferSink();
    void firmwareStartStop();
    void leaveUpgrade();
    void fontUpload();
    void stopTransfers();

    std::unique_ptr<Ui::LumafloWindow> ui;
    LumafloOptions m_opt;
    bool m_ethernet = false;
    PcapLibrary m_pcap;
    std::unique_ptr<PcapAdapter> m_adapter;
    std::vector<DeviceInfo> m_boards;   // one per item of "leddevice"
    std::vector<std::optional<MacAddress>> m_adapterMacs; // one per item of "netportsel"
    Poco::Timer m_clock;
    QPointer<QWidget> m_help;
    bool m_closed = false;
    bool m_showingArea = false;
    std::string m_transferPath; // UTF-8, shared by both transfers
    worker m_worker;
    zhiku m_zhiku;
    Poco::Thread m_workerThread;
    Poco::Thread m_zhikuThread;

public:
    int CurrentTextArea = -1;
};

// Helpers for combos whose items carry data.
void FillCombo(QComboBox* combo, const std::vector<std::pair<QString, QString>>& items);
bool SelectByData(QComboBox* combo, const QString& data);
bool SelectByText(QComboBox* combo, const QString& text);
QString SelectedData(const QComboBox* combo);

} // namespace led
