/*
 * Turns failures from the system, Poco and libpcap into Chinese texts for the operator. A common
 * errno gets a fixed phrase from one table, which serves both plain error numbers and the number a
 * Poco I/O exception carries. Any other number becomes a sentence with the code and the library's
 * own text. Exception kinds are tried from the most specific to the general, and a std::exception
 * is sent through the Poco overload first.
 */
#include "ErrorText.h"

#include <Poco/Error.h>
#include <Poco/Exception.h>
#include <Poco/Net/NetException.h>
#include <pcap/pcap.h>

#include <cerrno>
#include <new>

namespace led {

namespace {

// Returns null for a code outside the table so callers can fall back to CodeSentence; EACCES and
// EPERM share one phrase, as do EMFILE and ENFILE.
const char* KnownSystemError(int code)
{
    switch (code) {
    case ECONNREFUSED: return "连接被拒绝";
    case EHOSTUNREACH: return "主机不可达(没有到该主机的路由)";
    case ENETUNREACH: return "网络不可达";
    case ENETDOWN: return "网络已断开";
    case ETIMEDOUT: return "连接超时";
    case EACCES:
    case EPERM: return "权限不足";
    case EADDRINUSE: return "地址已被占用";
    case EADDRNOTAVAIL: return "地址不可用";
    case ECONNRESET: return "连接被重置";
    case ECONNABORTED: return "连接被中止";
    case EMSGSIZE: return "数据包太长";
    case ENOBUFS: return "系统缓冲区不足";
    case ENOMEM: return "内存不足";
    case ENODEV: return "设备不存在";
    case ENOENT: return "文件或目录不存在";
    case EISDIR: return "是一个目录";
    case ENOSPC: return "磁盘空间不足";
    case EROFS: return "文件系统只读";
    case EMFILE:
    case ENFILE: return "打开的文件太多";
    default: return nullptr;
    }
}

std::string CodeSentence(int code, const std::string& original)
{
    return "系统错误(错误码 " + std::to_string(code) + "): " + original;
}

} // namespace

std::string SystemErrorText(int code)
{
    if (const char* known = KnownSystemError(code))
        return known;
    return CodeSentence(code, Poco::Error::getMessage(code));
}

std::string ExceptionText(const Poco::Exception& e)
{
    using namespace Poco::Net;
    // In Poco, HostNotFoundException and NoAddressFoundException derive from DNSException, and the
    // network kinds derive from IOException, so the order of these checks decides which text wins.
    if (dynamic_cast<const Poco::TimeoutException*>(&e))
        return "操作超时";
    if (dynamic_cast<const HostNotFoundException*>(&e) || dynamic_cast<const NoAddressFoundException*>(&e))
        return "找不到主机: " + e.message();
    if (dynamic_cast<const DNSException*>(&e))
        return "域名解析失败: " + e.message();
    if (dynamic_cast<const InterfaceNotFoundException*>(&e))
        return "找不到网卡: " + e.message();
    if (dynamic_cast<const InvalidAddressException*>(&e))
        return "IP地址格式错误: " + e.message();
    if (dynamic_cast<const Poco::LibraryLoadException*>(&e))
        return "加载库失败: " + e.message();
    // Sockets and files carry the system's error number.
    if (dynamic_cast<const Poco::IOException*>(&e) && e.code() > 0) {
        if (const char* known = KnownSystemError(e.code()))
            return known;
        return CodeSentence(e.code(), e.displayText());
    }
    return "系统错误: " + e.displayText();
}

std::string ExceptionText(const std::exception& e)
{
    if (const auto* poco = dynamic_cast<const Poco::Exception*>(&e))
        return ExceptionText(*poco);
    // An allocation failure reuses the ENOMEM phrase, which the table always holds, so this never
    // returns null.
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return KnownSystemError(ENOMEM);
    return std::string("系统错误: ") + e.what();
}

std::string PcapActivateText(const std::string& adapter, int result, const std::string& pcapText)
{
    switch (result) {
    case PCAP_ERROR_PERM_DENIED:
    case PCAP_ERROR_PROMISC_PERM_DENIED:
        return "没有权限打开网卡" + adapter + "(需要root或CAP_NET_RAW权限)";
    case PCAP_ERROR_NO_SUCH_DEVICE: return "找不到网卡: " + adapter;
    case PCAP_ERROR_IFACE_NOT_UP: return "网卡" + adapter + "没有启用";
    default:
        // Any other result names the adapter and the numeric code, and appends pcap's text only
        // when it is not empty.
        return "打开网卡" + adapter + "失败(错误码 " + std::to_string(result) + ")" +
               (pcapText.empty() ? std::string() : ": " + pcapText);
    }
}

} // namespace led
