/*
 * Runs the two board transfers, the firmware upgrade (worker) and the font library upload (zhiku),
 * each over its own TransferLink. That link is either a connected UDP socket or a private pcap
 * adapter, as TransferParams::ethernet chooses. run() checks the file and calls body(), which
 * sends a start frame and then 1024-byte data packets numbered from 0, each answered before the
 * next is sent. For firmware, body() finally sends a finish frame carrying the CRC of the whole
 * file. Waits are cut into short slices so the shared stop flag is seen promptly, and all status
 * and progress text goes to the owner's sink.
 */
#include "Transfers.h"

#include "ErrorText.h"
#include "Transport.h"

#include <Poco/Exception.h>
#include <Poco/File.h>
#include <Poco/Net/DatagramSocket.h>
#include <Poco/Net/NetException.h>
#include <Poco/Net/SocketAddress.h>
#include <Poco/Path.h>
#include <Poco/Timestamp.h>

#include <fstream>
#include <vector>

namespace led {

namespace {
// This is the UDP receive time-out; a wait loops over such slices and checks the stop flag and the
// overall deadline between them.
const Poco::Timespan Slice(0, 100 * 1000); // the stop flag is looked at this often

std::string Percent(const std::string& prefix, int value)
{
    return prefix + std::to_string(value) + "%";
}

// The board's progress value as 0..100.
int ProgressOf(std::uint32_t value)
{
    // Values above 100 are clamped, so a board reporting e.g. 250 shows 100%.
    return value > 100 ? 100 : static_cast<int>(value);
}

// Opens a firmware or font file for a transfer; false when it cannot be read.
bool OpenTransferFile(const std::string& path, std::ifstream& file, std::uint64_t& size)
{
    try {
        Poco::File f(path);
        // A missing file, a directory or an unreadable file gives false before any open; any Poco
        // exception also gives false.
        if (!f.exists() || !f.isFile() || !f.canRead())
            return false;
        // size comes from the file system before the stream opens; the data loops later check
        // every read against it.
        size = f.getSize();
        file.open(path, std::ios::binary);
        return file.is_open();
    } catch (const Poco::Exception&) {
        return false;
    }
}

} // namespace

int FontSizeFromPath(const std::string& path)
{
    const std::string name = Poco::Path(path).getFileName();
    // Only the last path component is searched, case-sensitively, and the first table entry found
    // wins; e.g. "/fonts/HZK16X16.bin" gives 16, while a lower-case "16x16" gives 0.
    static const std::pair<const char*, int> sizes[] = {{"12X12", 12}, {"16X16", 16}, {"24X24", 24}, {"32X32", 32}};
    for (const auto& [text, size] : sizes)
        if (name.find(text) != std::string::npos)
            return size;
    return 0;
}

struct TransferLink::Udp {
    // An IPv4 datagram socket, kept out of the header behind the forward-declared Udp.
    Poco::Net::DatagramSocket socket{Poco::Net::SocketAddress::IPv4};
};

// Both are held by reference, so the owning TransferBase's params and stop flag must outlive the
// link; they do for the body() that creates it.
TransferLink::TransferLink(const TransferParams& p, const std::atomic<bool>& stop) : m_p(p), m_stop(stop) {}

TransferLink::~TransferLink() = default;

bool TransferLink::open(std::string& error)
{
    if (!m_p.ethernet) {
        try {
            // UDP needs an address of four dotted parts; a bad one is thrown as
            // InvalidAddressException so its text goes through the same catch as socket errors.
            const auto ip = ParseIPv4(m_p.address);
            if (!ip)
                throw Poco::Net::InvalidAddressException(m_p.address);
            m_udp = std::make_unique<Udp>();
            // connect fixes the peer, so sendBytes and receiveBytes need no address and the system
            // drops datagrams from other senders.
            m_udp->socket.connect(Poco::Net::SocketAddress(Poco::Net::IPAddress(ip->data(), 4), m_p.port));
            m_udp->socket.setReceiveTimeout(Slice);
            return true;
        } catch (const Poco::Exception& e) {
            error = ExceptionText(e);
            return false;
        }
    }
    // Ethernet needs a library the owner has already loaded; the link opens its own handle instead
    // of sharing the window's.
    if (!m_p.library || !m_p.library->loaded()) {
        error = "MAC层驱动打开失败";
        return false;
    }
    // A filter warning is dropped: the adapter still works, and EthernetWait checks sender, magic
    // and command itself.
    std::string warning;
    m_adapter = PcapAdapter::open(*m_p.library, m_p.interfaceName, m_p.adapterMac, error, warning);
    return m_adapter != nullptr;
}

bool TransferLink::send(const LedBoardFrame& frame, std::size_t minEthernetFrame, std::string& error)
{
    // The frame is encoded once. UDP sends the LED frame as it is; Ethernet wraps it in a header
    // from adapter to board MAC, zero-padded to at least minEthernetFrame bytes.
    const Bytes bytes = frame.encode();
    if (m_udp) {
        try {
            m_udp->socket.sendBytes(bytes.data(), static_cast<int>(bytes.size()));
            return true;
        } catch (const Poco::Exception& e) {
            error = ExceptionText(e);
            return false;
        }
    }
    // m_adapter is set only when open() succeeded, so send must follow a successful open.
    if (!m_adapter->send(BuildEthernetFrame(m_p.boardMac, m_p.adapterMac, bytes, minEthernetFrame))) {
        error = "数据发送失败";
        return false;
    }
    return true;
}

TransferLink::Result TransferLink::wait(std::uint16_t command, Poco::Timespan wait, bool otherFramesAnswer)
{
    Result r;
    // One start time serves the whole wait, so looping over slices does not extend the deadline.
    const Poco::Timestamp start;
    if (m_udp) {
        std::uint8_t buf[LedReplyBufferSize];
        for (;;) {
            // stop is checked before the deadline, so a stop asked for during the last slice
            // reports Stopped rather than Timeout.
            if (m_stop) {
                r.kind = Result::Stopped;
                return r;
            }
            // The deadline is checked only between 100 ms slices, so a wait can run one slice past
            // it; e.g. a 4 s startWait ends after at most about 4.1 s.
            if (start.elapsed() >= wait.totalMicroseconds()) {
                r.kind = Result::Timeout;
                r.error = ReceiveTimeoutText;
                return r;
            }
            try {
                // Any datagram from the connected peer ends the wait, even a short one; size keeps
                // its length so callers can judge it, and decode may leave frame empty.
                const int n = m_udp->socket.receiveBytes(buf, sizeof buf);
                r.kind = Result::Reply;
                r.size = n > 0 ? static_cast<std::size_t>(n) : 0;
                r.frame = LedBoardFrame::decode(buf, r.size);
                return r;
            } catch (const Poco::TimeoutException&) {
                // Nothing arrived within the slice, so the loop goes back to check stop and the
                // deadline.
                continue;
            } catch (const Poco::Exception& e) {
                r.kind = Result::Error;
                r.error = ExceptionText(e);
                return r;
            }
        }
    }
    // On Ethernet every frame with the right sender, magic and command is accepted, with no reject
    // callback. With otherFramesAnswer, a board frame with another magic or command is accepted
    // too, carrying only its header.
    EthernetResult e = EthernetWait(
        *m_adapter, m_p.boardMac, command, [](const LedBoardFrame&) { return FrameVerdict::Accept; }, {}, start, wait,
        [this] { return m_stop.load(); }, otherFramesAnswer);
    switch (e.status) {
    case EthernetResult::Accepted:
        r.kind = Result::Reply;
        r.frame = std::move(e.reply);
        // size is only examined by callers on UDP; here it is computed from header and payload.
        r.size = LedFrameHeader::Size + r.frame->payload.size();
        break;
    case EthernetResult::TimedOut: r.kind = Result::Timeout; r.error = ReceiveTimeoutText; break;
    case EthernetResult::Stopped: r.kind = Result::Stopped; break;
    case EthernetResult::CaptureError: r.kind = Result::Error; r.error = e.error; break;
    }
    return r;
}

// ---- firmware upgrade ----------------------------------------------------------------------

void worker::run()
{
    std::ifstream file;
    std::uint64_t size = 0;
    // Each failed file check shows its own text and skips body(). Whatever happened, the start
    // button caption is then restored and the progress bar hidden.
    const bool ok = OpenTransferFile(m_params.path, file, size);
    if (!ok)
        status("文件不能读");
    else if (size % 4 != 0)
        status("升级文件长度不正确");
    else if (size >= (std::uint64_t(1) << 32))
        status("文件太大");
    else
        body(&file, size);
    if (m_sink.startCaption)
        m_sink.startCaption("开始升级");
    progress(false, 0, std::string());
}

void worker::body(std::istream* file, std::uint64_t size)
{
    const bool udp = !m_params.ethernet;
    // The running CRC covers the whole file across all packets and is sent again in the finish
    // frame.
    Crc32Value crc;
    status("开始升级");
    progress(true, 0, "升级0%");
    TransferLink link(m_params, m_stop);
    std::string error;
    if (!link.open(error)) {
        status(error);
        return;
    }

    // start step
    int tries = 3;
    int restarts = 0;
    bool started = false;
    // The start frame holds the control command, the start argument and the file size as its
    // value.
    const LedBoardFrame start(LedCmdFirmwareControl, LedFirmwareStart, static_cast<std::uint32_t>(size));
    // send false lets the next pass wait again without resending the start frame.
    bool send = true;
    while (!started && !m_stop && tries > 0) {
        if (send && !link.send(start, EthernetRequestSize, error)) {
            status(error);
            return;
        }
        send = true;
        const auto r = link.wait(LedCmdFirmwareControl, m_params.startWait);
        if (r.kind == TransferLink::Result::Stopped)
            return;
        if (r.kind == TransferLink::Result::Timeout) {
            status(r.error);
            --tries;
            continue;
        }
        if (r.kind == TransferLink::Result::Error) {
            status(udp ? r.error : "通讯失败");
            if (udp)
                return;
            --tries;
            continue;
        }
        // On UDP, a datagram whose length is not exactly one header is not judged and costs a try.
        if (udp && r.size != LedFrameHeader::Size) {
            --tries;
            continue;
        }
        // A wrong magic or command ends the run instead of retrying.
        if (!r.frame || r.frame->header.magic != LedMagic || r.frame->command() != LedCmdFirmwareControl) {
            status("未知错误");
            return;
        }
        const std::uint16_t arg = r.frame->arg();
        if (arg == 0) {
            status("接收数据成功");
            started = true;
        } else if (arg == LedErrWriteProtectRemoved && restarts < m_params.maxRestarts) {
            ++restarts;
            status(LedErrorText(arg, LedErrorContext::FirmwareStart));
            tries = 2;           // this exchange counts as the first of three
            send = udp;          // Ethernet: the board answers again in the same wait
        } else {
            status(LedErrorText(arg, LedErrorContext::FirmwareStart));
            return;
        }
    }
    if (!started)
        return;

    // data step
    std::uint64_t sent = 0;
    // The packet index starts at 0, and the board must echo it in its reply's argument.
    std::uint16_t index = 0;
    Bytes buffer;
    while (!m_stop && sent < size) {
        // Packets are 1024 bytes except the last; e.g. a 2600-byte file goes as 1024, 1024 and 552
        // bytes with indexes 0, 1 and 2.
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(1024, size - sent));
        buffer.assign(length, 0);
        file->read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(length));
        // A short read ends the run with the file-unreadable text, even though the size check
        // passed.
        if (static_cast<std::size_t>(file->gcount()) != length) {
            status("文件不能读");
            return;
        }
        crc.advance(buffer.data(), length);
        sent += length;
        // Each data frame carries the CRC of every byte sent so far, this packet included.
        const LedBoardFrame packet(LedCmdFirmwareData, index, crc.value(), buffer);
        if (!link.send(packet, EthernetRequestSize, error)) {
            status(error);
            return;
        }
        const auto r = link.wait(LedCmdFirmwareData, m_params.dataWait);
        if (r.kind == TransferLink::Result::Stopped)
            return;
        // Each packet gets one try: a time-out or error ends the upgrade. On Ethernet, an error
        // shows a fixed communication-failure text instead of the capture text.
        if (r.kind != TransferLink::Result::Reply) {
            status(r.kind == TransferLink::Result::Error && !udp ? "通讯失败" : r.error);
            return;
        }
        if (udp && r.size != LedFrameHeader::Size) {
            ++index; // not a reply to judge; the next packet follows
            continue;
        }
        if (!r.frame || r.frame->header.magic != LedMagic || r.frame->command() != LedCmdFirmwareData) {
            status("未知错误");
            return;
        }
        // The reply's argument must equal the packet index; any other value is treated as an error
        // code for LedErrorText.
        if (r.frame->arg() != index) {
            status(LedErrorText(r.frame->arg(), LedErrorContext::FirmwareData));
            return;
        }
        // The board's value is its progress, clamped to 100.
        const int p = ProgressOf(r.frame->value());
        progress(true, p, Percent("升级", p));
        status("数据发送成功");
        ++index;
    }
    // When stopped, or short of the full size, no finish frame is sent.
    if (m_stop || sent != size)
        return;

    // finish step
    if (!link.send(LedBoardFrame(LedCmdFirmwareControl, LedFirmwareFinish, crc.value()), EthernetRequestSize, error)) {
        status(error);
        return;
    }
    // The finish step uses the data wait, not the start wait.
    const auto r = link.wait(LedCmdFirmwareControl, m_params.dataWait);
    if (r.kind == TransferLink::Result::Stopped)
        return;
    if (r.kind != TransferLink::Result::Reply) {
        status(r.kind == TransferLink::Result::Error && !udp ? "通讯失败" : r.error);
        return;
    }
    if ((udp && r.size != LedFrameHeader::Size) || !r.frame || r.frame->header.magic != LedMagic ||
        r.frame->command() != LedCmdFirmwareControl) {
        status("未知错误");
        return;
    }
    // Success is the board echoing the finish argument; anything else is shown as an error code.
    if (r.frame->arg() == LedFirmwareFinish) {
        status("升级成功");
        progress(true, 100, "升级100%");
    } else {
        status(LedErrorText(r.frame->arg(), LedErrorContext::FirmwareFinish));
        // The stop flag is set here, so stopRequested() reports true after a rejected finish.
        m_stop = true;
    }
}

// ---- font library upload -----------------------------------------------------------------------

void zhiku::run()
{
    std::ifstream file;
    std::uint64_t size = 0;
    const bool ok = OpenTransferFile(m_params.path, file, size);
    if (!ok) {
        status("文件不能读");
        return;
    }
    if (size >= (std::uint64_t(1) << 32)) {
        status("文件太大");
        return;
    }
    const int fontSize = FontSizeFromPath(m_params.path);
    if (fontSize == 0) {
        status("不支持的字库文件");
        return;
    }
    // The upload button is disabled only after the file checks pass, and it is re-enabled after
    // body() whether or not that succeeded.
    if (m_sink.uploadEnabled)
        m_sink.uploadEnabled(false);
    status("开始上传数据");
    progress(true, 0, "0%");
    // The success text is shown only when body() reports every byte acknowledged.
    if (body(&file, size, fontSize))
        status("字库上传成功");
    if (m_sink.uploadEnabled)
        m_sink.uploadEnabled(true);
    progress(false, 0, std::string());
}

bool zhiku::body(std::istream* file, std::uint64_t size, int fontSize)
{
    const bool udp = !m_params.ethernet;
    TransferLink link(m_params, m_stop);
    std::string error;
    if (!link.open(error)) {
        status(error);
        return false;
    }
    // start step: UDP two tries, Ethernet one
    const LedBoardFrame start(LedCmdFontStart, static_cast<std::uint16_t>(fontSize), static_cast<std::uint32_t>(size));
    // Each try sends the start frame once: UDP gets two sends and Ethernet one; a time-out or a
    // short UDP datagram uses up a try.
    int tries = udp ? 2 : 1;
    bool started = false;
    while (!started && tries > 0 && !m_stop) {
        --tries;
        if (!link.send(start, EthernetRequestSize, error)) {
            status(error);
            return false;
        }
        // Ethernet: a frame from the board with another magic or command is "未知错误" too
        const auto r = link.wait(LedCmdFontStart, m_params.fontWait, true);
        if (r.kind == TransferLink::Result::Stopped)
            return false;
        if (r.kind == TransferLink::Result::Timeout) {
            status(r.error);
            continue;
        }
        if (r.kind == TransferLink::Result::Error) {
            // A UDP socket error shows its own text; an Ethernet capture error shows the
            // unknown-error text.
            status(udp ? r.error : "未知错误");
            return false;
        }
        if (udp && r.size != LedFrameHeader::Size)
            continue;
        if (!r.frame || r.frame->header.magic != LedMagic || r.frame->command() != LedCmdFontStart) {
            status("未知错误");
            return false;
        }
        // Any nonzero argument is an error code from the board.
        if (r.frame->arg() != 0) {
            status(LedErrorText(r.frame->arg(), LedErrorContext::FontStart));
            return false;
        }
        status("接收数据成功");
        started = true;
    }
    if (!started)
        return false;

    std::uint64_t sent = 0;
    std::uint16_t index = 0;
    Bytes buffer;
    while (!m_stop && sent < size) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(1024, size - sent));
        buffer.assign(length, 0);
        file->read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(length));
        if (static_cast<std::size_t>(file->gcount()) != length) {
            status("文件不能读");
            return false;
        }
        Crc32Value crc; // each packet has its own CRC
        crc.advance(buffer.data(), length);
        sent += length;
        // minEthernetFrame 0 means font data frames are padded to no minimum, unlike the frames
        // sent with EthernetRequestSize.
        if (!link.send(LedBoardFrame(LedCmdFontData, index, crc.value(), buffer), 0, error)) {
            status(error);
            return false;
        }
        // With otherFramesAnswer, on Ethernet a board frame with another magic or command ends the
        // wait and then fails the check below.
        const auto r = link.wait(LedCmdFontData, m_params.fontWait, true);
        if (r.kind == TransferLink::Result::Stopped)
            return false;
        if (r.kind != TransferLink::Result::Reply) {
            status(r.kind == TransferLink::Result::Error && !udp ? "未知错误" : r.error);
            return false;
        }
        // A packet the board did not acknowledge fails the upload.
        if ((udp && r.size != LedFrameHeader::Size) || !r.frame || r.frame->header.magic != LedMagic ||
            r.frame->command() != LedCmdFontData) {
            status("未知错误");
            return false;
        }
        if (r.frame->arg() != index) {
            // The board's value is passed to the error text together with the code.
            status(LedErrorText(r.frame->arg(), LedErrorContext::FontData, r.frame->value()));
            return false;
        }
        const int p = ProgressOf(r.frame->value());
        progress(true, p, Percent("", p));
        status("数据发送成功");
        ++index;
    }
    // Returns false when stopped part-way; sent equals size only once the last packet has been
    // acknowledged.
    return !m_stop && sent == size;
}

} // namespace led
