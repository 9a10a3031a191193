#pragma once
// The operator's texts of failures below the tool (sockets, files, the clock, the capture
// library): the common system errors in Chinese, any other as a Chinese sentence that carries
// the code and the original text.
#include <exception>
#include <string>

namespace Poco {
class Exception;
}

namespace led {

// What a UDP receive that ran out of time shows, as the Ethernet waits do.
constexpr const char* ReceiveTimeoutText = "接收数据超时";

// A system error number (errno).
std::string SystemErrorText(int code);
// A Poco exception: the error number it carries (sockets and files), its kind (time-out, name
// look-up, interface, address), else a sentence with its own text.
std::string ExceptionText(const Poco::Exception& e);
std::string ExceptionText(const std::exception& e);

// A failed pcap_activate of an adapter: its result code and pcap's text.
std::string PcapActivateText(const std::string& adapter, int result, const std::string& pcapText);

} // namespace led
