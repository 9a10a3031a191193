#include "GbkText.h"

#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace led {

namespace {

// Converts with iconv; an input sequence the target cannot take is replaced by "?" and skipped
// (one UTF-8 character, or one GBK byte pair / single byte).
std::string Convert(const char* to, const char* from, const std::string& in, bool fromUtf8)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    std::string out;
    out.reserve(in.size() * 2 + 4);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char buf[512];
    while (srcLeft > 0) {
        char* dst = buf;
        std::size_t dstLeft = sizeof buf;
        const std::size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, sizeof buf - dstLeft);
        if (rc != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: skip one character of the input and put "?".
        std::size_t skip = 1;
        const auto c = static_cast<unsigned char>(*src);
        if (fromUtf8) {
            if (c >= 0xF0)
                skip = 4;
            else if (c >= 0xE0)
                skip = 3;
            else if (c >= 0xC0)
                skip = 2;
            // do not swallow bytes of the next character
            for (std::size_t i = 1; i < skip && i < srcLeft; ++i) {
                if ((static_cast<unsigned char>(src[i]) & 0xC0) != 0x80) {
                    skip = i;
                    break;
                }
            }
        } else if (c >= 0x81 && c <= 0xFE && srcLeft >= 2) {
            skip = 2;
        }
        if (skip > srcLeft)
            skip = srcLeft;
        src += skip;
        srcLeft -= skip;
        out += '?';
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string AnsiToUtf8(const std::string& gbk)
{
    return Convert("UTF-8", "GBK", gbk, false);
}

std::string Utf8ToAnsi(const std::string& utf8)
{
    return Convert("GBK", "UTF-8", utf8, true);
}

std::string TruncateGbk(const std::string& gbk, std::size_t maxBytes)
{
    if (gbk.size() <= maxBytes)
        return gbk;
    std::size_t i = 0;
    while (i < gbk.size()) {
        const auto c = static_cast<unsigned char>(gbk[i]);
        const std::size_t w = (c >= 0x81 && c <= 0xFE) ? 2 : 1;
        if (i + w > maxBytes)
            break;
        i += w;
    }
    return gbk.substr(0, i);
}

} // namespace led
