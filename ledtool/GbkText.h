#pragma once
// GBK (code page 936) and UTF-8 conversion through iconv; the process locale is never touched,
// so the conversions are safe on any thread.
#include <cstddef>
#include <string>

namespace led {

// GBK bytes to UTF-8. A byte sequence that is not GBK becomes "?".
std::string AnsiToUtf8(const std::string& gbk);
// UTF-8 to GBK bytes. A character GBK cannot hold (or broken UTF-8) becomes "?".
std::string Utf8ToAnsi(const std::string& utf8);
// Cuts GBK bytes at the last whole character within maxBytes.
std::string TruncateGbk(const std::string& gbk, std::size_t maxBytes);

} // namespace led
