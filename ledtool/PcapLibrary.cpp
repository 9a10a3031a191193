/*
 * Loads the packet-capture shared library by bare name at run time and binds the fifteen pcap
 * functions the tool calls into PcapLibrary's function-pointer members. It also wraps one capture
 * handle per PcapAdapter. load() must succeed before PcapAdapter::open, which checks loaded() and
 * then creates, configures, activates and filters a handle through those pointers. The adapter
 * switches its handle to non-blocking and keeps its selectable descriptor, so next() tries one
 * read, polls for up to the read time-out and tries once more. Each adapter closes its own handle,
 * while one library object serves every adapter opened from it.
 */
#include "PcapLibrary.h"

#include "ErrorText.h"

#include <Poco/Exception.h>

#include <cstdio>
#include <poll.h>

namespace led {

PcapLibrary::PcapLibrary(std::string name) : m_name(std::move(name)) {}

PcapLibrary::~PcapLibrary() = default; // the library stays mapped until the process ends

namespace {
// Looks one symbol up in the loaded library and casts its address to the pointer type F of the
// target member; when it is absent, status names the library and the symbol with the package hint,
// and the target keeps its previous value.
template <typename F>
bool Bind(Poco::SharedLibrary& lib, const std::string& name, const char* symbol, F& target, std::string& status)
{
    if (!lib.hasSymbol(symbol)) {
        status = name + "中找不到函数" + symbol + "," + PcapPackageHint;
        return false;
    }
    target = reinterpret_cast<F>(lib.getSymbol(symbol));
    return true;
}
} // namespace

bool PcapLibrary::load(std::string& status)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Once every symbol has been bound, later calls return true at once and leave status
    // untouched.
    if (m_loaded)
        return true;
    // A bare name: the dynamic loader searches the system's library paths, never the current folder.
    if (m_name.find('/') != std::string::npos) {
        // A name with a slash is refused with the same text as a failed load, so a path never
        // reaches the loader.
        status = "加载" + m_name + "失败," + PcapPackageHint;
        return false;
    }
    // After a failed bind the library stays loaded, so a retry goes straight to binding.
    if (!m_lib.isLoaded()) {
        try {
            m_lib.load(m_name);
        } catch (const Poco::LibraryAlreadyLoadedException&) {
            // loaded already: its functions are bound below
        } catch (const Poco::LibraryLoadException&) {
            // A load failure gets the package hint; any other Poco exception shows its own text
            // instead.
            status = "加载" + m_name + "失败," + PcapPackageHint;
            return false;
        } catch (const Poco::Exception& e) {
            status = "加载" + m_name + "失败: " + ExceptionText(e);
            return false;
        }
    }
    // The || chain stops at the first missing symbol, so status names only that one and m_loaded
    // stays false; pointers bound before it keep their values.
    const auto bind = [&](const char* symbol, auto& target) { return Bind(m_lib, m_name, symbol, target, status); };
    if (!bind("pcap_create", create) || !bind("pcap_set_snaplen", set_snaplen) || !bind("pcap_set_promisc", set_promisc) ||
        !bind("pcap_set_timeout", set_timeout) || !bind("pcap_set_immediate_mode", set_immediate_mode) ||
        !bind("pcap_activate", activate) || !bind("pcap_close", close) || !bind("pcap_next_ex", next_ex) ||
        !bind("pcap_setfilter", setfilter) || !bind("pcap_sendpacket", sendpacket) || !bind("pcap_compile", compile) ||
        !bind("pcap_freecode", freecode) || !bind("pcap_geterr", geterr) || !bind("pcap_setnonblock", setnonblock) ||
        !bind("pcap_get_selectable_fd", get_selectable_fd))
        return false;
    // Set only when all fifteen pointers are bound, which is what loaded() and PcapAdapter::open
    // rely on.
    m_loaded = true;
    return true;
}

PcapAdapter::PcapAdapter(PcapLibrary& lib, pcap_t* handle, std::string name, const MacAddress& mac, int timeoutMs)
    : m_lib(lib), m_handle(handle), m_timeoutMs(timeoutMs), m_name(std::move(name)), m_mac(mac)
{
    // Reads do not block; next() waits on the descriptor for at most the read time-out.
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    // In non-blocking mode next_ex returns 0 at once when nothing is queued, so next() does its
    // waiting in poll, where this class controls the time-out.
    m_lib.setnonblock(m_handle, 1, errbuf);
    // The descriptor can be -1 when the platform gives no selectable descriptor; next() then
    // returns the non-blocking result without waiting.
    m_fd = m_lib.get_selectable_fd(m_handle);
}

PcapAdapter::~PcapAdapter()
{
    if (m_handle)
        m_lib.close(m_handle);
}

std::string PcapAdapter::FilterText(const MacAddress& m)
{
    char buf[96];
    // Hex bytes joined by colons, with the EtherType printed in decimal; e.g. 00:11:22:33:44:55
    // gives "ether dst 00:11:22:33:44:55 and ether proto 2065" (0x0811 = 2065), 48 characters,
    // inside buf.
    std::snprintf(buf, sizeof buf, "ether dst %02X:%02X:%02X:%02X:%02X:%02X and ether proto %d", m[0], m[1], m[2], m[3],
                  m[4], m[5], 0x0811);
    return buf;
}

std::unique_ptr<PcapAdapter> PcapAdapter::open(PcapLibrary& lib, const std::string& interfaceName,
                                               const MacAddress& adapterMac, std::string& error, std::string& warning,
                                               int readTimeoutMs)
{
    error.clear();
    warning.clear();
    // Without this check the calls below would go through null pointers when load() has not
    // succeeded.
    if (!lib.loaded()) {
        error = "加载" + lib.name() + "失败," + PcapPackageHint;
        return nullptr;
    }
    char errbuf[PCAP_ERRBUF_SIZE] = {0};
    pcap_t* h = lib.create(interfaceName.c_str(), errbuf);
    if (!h) {
        // errbuf is zero-filled first, so an empty message can be recognised and left out.
        error = "打开网卡" + interfaceName + "失败" + (errbuf[0] ? std::string(": ") + errbuf : std::string());
        return nullptr;
    }
    // These settings must come before pcap_activate. Promiscuous mode is off, and immediate mode
    // hands each frame over when it arrives rather than batching until the time-out.
    lib.set_snaplen(h, 2048);
    lib.set_promisc(h, 0);
    lib.set_timeout(h, readTimeoutMs);
    lib.set_immediate_mode(h, 1);
    // Negative codes are errors; positive codes are warnings, and the handle is still used.
    const int rc = lib.activate(h);
    if (rc < 0) {
        const char* text = lib.geterr(h);
        // geterr is read before close, because the handle's message buffer goes away with it.
        error = PcapActivateText(interfaceName, rc, text ? text : "");
        lib.close(h);
        return nullptr;
    }
    // From here the adapter owns h and closes it itself; a filter failure below only sets warning,
    // and the adapter is still returned.
    std::unique_ptr<PcapAdapter> adapter(new PcapAdapter(lib, h, interfaceName, adapterMac, readTimeoutMs));
    const std::string filter = FilterText(adapterMac);
    struct bpf_program program {};
    // Optimisation is on; the netmask 0xFFFFFFFF is libpcap's "unknown" value, which this filter
    // does not need.
    if (lib.compile(h, &program, filter.c_str(), 1, 0xFFFFFFFF) < 0) {
        warning = "wpcap编译过滤器失败";
    } else {
        if (lib.setfilter(h, &program) < 0)
            warning = "wpcap设置过滤器失败";
        // The compiled program is freed whether or not setfilter succeeded.
        lib.freecode(&program);
    }
    return adapter;
}

bool PcapAdapter::send(const Bytes& frame)
{
    // Success means pcap_sendpacket returned exactly 0; the size is narrowed to int to match its
    // signature.
    return m_lib.sendpacket(m_handle, frame.data(), static_cast<int>(frame.size())) == 0;
}

int PcapAdapter::next(const std::uint8_t** data, std::size_t* size)
{
    struct pcap_pkthdr* hdr = nullptr;
    const u_char* bytes = nullptr;
    // A first non-blocking read gives 1 when a frame was already queued and 0 when none was.
    int rc = m_lib.next_ex(m_handle, &hdr, &bytes);
    if (rc == 0 && m_fd >= 0) {
        // With nothing queued, poll waits up to the read time-out for the descriptor and then
        // reads once more. A poll time-out or error leaves rc at 0, so an idle call with 50 ms
        // returns 0 after about 50 ms.
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, m_timeoutMs) > 0)
            rc = m_lib.next_ex(m_handle, &hdr, &bytes);
    }
    // data points into libpcap's buffer and stays valid only until the next read on this handle;
    // caplen is the captured length, at most the snaplen of 2048.
    if (rc == 1) {
        *data = bytes;
        *size = hdr->caplen;
    }
    return rc;
}

std::string PcapAdapter::lastError() const
{
    // Returns the handle's last error text, with a null pointer mapped to an empty string.
    const char* t = m_lib.geterr(m_handle);
    return t ? t : "";
}

} // namespace led
