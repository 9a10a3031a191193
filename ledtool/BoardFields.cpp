/*
 * Parses the window's edit fields: bounded decimal numbers, dotted IPv4 addresses and
 * colon-separated MAC addresses. Blank input gives 0 or all-zero bytes, and any failure gives
 * nullopt. Trim and Split are shared helpers; Split trims each part, so blanks around separators
 * are accepted.
 */
#include "BoardFields.h"

#include <vector>

namespace led {

namespace {

std::string Trim(const std::string& s)
{
    // Only spaces and tabs are trimmed; other whitespace stays and then fails the digit checks.
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == sep) {
            out.push_back(Trim(cur));
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last part is pushed after the loop, so n separators give n + 1 parts: "1.2.3." gives
    // four parts, the last one empty.
    out.push_back(Trim(cur));
    return out;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<unsigned> ParseNumberField(const std::string& text, unsigned max)
{
    const std::string t = Trim(text);
    if (t.empty())
        return 0u;
    // At most nine digits keeps v below 1 000 000 000, so it fits a 32-bit unsigned before the max
    // check.
    if (t.size() > 9)
        return std::nullopt;
    unsigned v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v > max)
        return std::nullopt;
    return v;
}

std::optional<std::array<std::uint8_t, 4>> ParseAddressField(const std::string& text)
{
    std::array<std::uint8_t, 4> out{};
    // A blank edit gives 0.0.0.0.
    if (Trim(text).empty())
        return out;
    const auto parts = Split(text, '.');
    if (parts.size() != 4)
        return std::nullopt;
    for (std::size_t i = 0; i < 4; ++i) {
        // Empty parts are rejected here because ParseNumberField would read them as 0, so "1..2.3"
        // fails.
        if (parts[i].empty())
            return std::nullopt;
        // Each octet is bounded by 255, so "256" fails.
        const auto v = ParseNumberField(parts[i], 255);
        if (!v)
            return std::nullopt;
        out[i] = static_cast<std::uint8_t>(*v);
    }
    return out;
}

std::optional<std::array<std::uint8_t, 6>> ParseMacField(const std::string& text)
{
    std::array<std::uint8_t, 6> out{};
    if (Trim(text).empty())
        return out;
    const auto parts = Split(text, ':');
    if (parts.size() != 6)
        return std::nullopt;
    for (std::size_t i = 0; i < 6; ++i) {
        const std::string& p = parts[i];
        // One or two hexadecimal digits per part: "a" gives 0x0A, while "abc" fails.
        if (p.empty() || p.size() > 2)
            return std::nullopt;
        int v = 0;
        for (char c : p) {
            const int d = HexDigit(c);
            if (d < 0)
                return std::nullopt;
            v = v * 16 + d;
        }
        out[i] = static_cast<std::uint8_t>(v);
    }
    return out;
}

} // namespace led
