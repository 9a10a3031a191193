#pragma once
// The packet-capture library, loaded at run time, and an open adapter.
#include "LedProtocol.h"

#include <Poco/SharedLibrary.h>
#include <pcap/pcap.h>

#include <memory>
#include <mutex>
#include <string>

namespace led {

// The library's full name, looked up in the system's library paths only.
constexpr const char* PcapLibraryName = "libpcap.so.0.8";
// Which system package provides packet capture (there is no installer to start on Linux).
constexpr const char* PcapPackageHint = "请用系统的软件包管理器安装libpcap0.8 (apt-get install libpcap0.8)";

class PcapLibrary {
public:
    explicit PcapLibrary(std::string name = PcapLibraryName);
    ~PcapLibrary();
    PcapLibrary(const PcapLibrary&) = delete;
    PcapLibrary& operator=(const PcapLibrary&) = delete;

    // Loads the library and its functions once; status receives the text to show.
    bool load(std::string& status);
    bool loaded() const { return m_loaded; }
    const std::string& name() const { return m_name; }

    // The functions the tool uses, valid while loaded() is true.
    pcap_t* (*create)(const char*, char*) = nullptr;
    int (*set_snaplen)(pcap_t*, int) = nullptr;
    int (*set_promisc)(pcap_t*, int) = nullptr;
    int (*set_timeout)(pcap_t*, int) = nullptr;
    int (*set_immediate_mode)(pcap_t*, int) = nullptr;
    int (*activate)(pcap_t*) = nullptr;
    void (*close)(pcap_t*) = nullptr;
    int (*next_ex)(pcap_t*, struct pcap_pkthdr**, const u_char**) = nullptr;
    int (*setfilter)(pcap_t*, struct bpf_program*) = nullptr;
    int (*sendpacket)(pcap_t*, const u_char*, int) = nullptr;
    int (*compile)(pcap_t*, struct bpf_program*, const char*, int, bpf_u_int32) = nullptr;
    void (*freecode)(struct bpf_program*) = nullptr;
    char* (*geterr)(pcap_t*) = nullptr;
    int (*setnonblock)(pcap_t*, int, char*) = nullptr;
    int (*get_selectable_fd)(pcap_t*) = nullptr;

private:
    std::string m_name;
    Poco::SharedLibrary m_lib;
    bool m_loaded = false;
    std::mutex m_mutex;
};

// An adapter opened for capture and sending; one per user of it (the window, a transfer).
class PcapAdapter {
public:
    ~PcapAdapter();
    PcapAdapter(const PcapAdapter&) = delete;
    PcapAdapter& operator=(const PcapAdapter&) = delete;

    // Opens the interface (its plain name) in immediate mode with a 50 ms read time-out and the
    // filter "ether dst <mac> and ether proto 2065". On failure gives nothing and error holds
    // the text to show (PcapActivateText); a filter that cannot be set leaves the adapter open
    // with warning set.
    static std::unique_ptr<PcapAdapter> open(PcapLibrary& lib, const std::string& interfaceName,
                                             const MacAddress& adapterMac, std::string& error, std::string& warning,
                                             int readTimeoutMs = 50);

    bool send(const Bytes& frame);
    // 1: a frame in data/size; 0: the read time-out passed; negative: an error (-1) or end (-2).
    int next(const std::uint8_t** data, std::size_t* size);
    std::string lastError() const;
    const std::string& interfaceName() const { return m_name; }
    const MacAddress& mac() const { return m_mac; }

    static std::string FilterText(const MacAddress& mac);

private:
    PcapAdapter(PcapLibrary& lib, pcap_t* handle, std::string name, const MacAddress& mac, int timeoutMs);
    PcapLibrary& m_lib;
    pcap_t* m_handle;
    int m_fd = -1;
    int m_timeoutMs = 50;
    std::string m_name;
    MacAddress m_mac;
};

} // namespace led
