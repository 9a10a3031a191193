/*
 * Converts between the window's text-based area records and the board's binary AreaBlock records,
 * builds a default area layout, and converts display texts between UTF-8 with LF and GBK with CR
 * LF. Number is the shared field reader: a blank field reads as 0, and non-digits or values above
 * 65535 fail.
 */
#include "AreaModel.h"

#include "GbkText.h"

namespace led {

namespace {

std::optional<std::uint16_t> Number(const std::string& text)
{
    std::size_t b = text.find_first_not_of(" \t"), e = text.find_last_not_of(" \t");
    // An empty or all-blank field reads as 0 rather than failing.
    if (b == std::string::npos)
        return 0;
    const std::string t = text.substr(b, e - b + 1);
    // More than five characters are rejected before any arithmetic, so v cannot overflow.
    if (t.size() > 5)
        return std::nullopt;
    unsigned v = 0;
    for (char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    // Five digits can still exceed 16 bits: "70000" passes the length check but fails here.
    if (v > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

} // namespace

AreaConfigMap QuickGenerate(unsigned width, unsigned height, unsigned font)
{
    AreaConfigMap out;
    const auto make = [&](unsigned y, unsigned h) {
        AreaConfig a;
        a.x = "0";
        a.y = std::to_string(y);
        a.width = std::to_string(width);
        a.height = std::to_string(h);
        a.stay = "10";
        a.speed = "200";
        a.effect = 0;
        a.font = std::to_string(font);
        a.align = 0;
        return a;
    };
    // A zero font would divide by zero, so it goes to the single-area case. Height 64 with font 16
    // gives n = 4 areas at y 0, 16, 32 and 48, each 16 high; a font taller than the screen gives n
    // = 0.
    const unsigned n = font ? height / font : 0;
    if (n == 0) {
        out[0] = make(0, height);
        return out;
    }
    // The count is capped at MaxAreas: height 512 with font 16 would give 32 lines but yields 16
    // areas.
    for (unsigned k = 0; k < n && k < static_cast<unsigned>(MaxAreas); ++k)
        out[static_cast<int>(k)] = make(k * font, font);
    return out;
}

std::optional<std::vector<AreaBlock>> AreaBlocksOf(const AreaConfigMap& configs)
{
    std::vector<AreaBlock> out;
    for (const auto& [area, c] : configs) {
        // The map is ordered by key, so blocks come out in area order; keys outside 0..15 are
        // skipped.
        if (area < 0 || area >= MaxAreas)
            continue;
        AreaBlock b;
        const auto x = Number(c.x), y = Number(c.y), w = Number(c.width), h = Number(c.height), stay = Number(c.stay),
                   speed = Number(c.speed), font = Number(c.font);
        // One unreadable field fails the whole set, and the font must also fit in one byte.
        if (!x || !y || !w || !h || !stay || !speed || !font || *font > 255)
            return std::nullopt;
        b.x = *x;
        b.y = *y;
        b.width = *w;
        b.height = *h;
        b.stay = *stay;
        b.speed = *speed;
        b.fontSize = static_cast<std::uint8_t>(*font);
        b.effect = static_cast<std::uint8_t>(c.effect);
        b.align = static_cast<std::uint8_t>(c.align);
        b.area = static_cast<std::uint8_t>(area);
        // Capacity is never taken from the edits; it is always sent as 0.
        b.capacity = 0;
        out.push_back(b);
    }
    return out;
}

AreaConfig AreaConfigOf(const AreaBlock& b)
{
    AreaConfig c;
    c.x = std::to_string(b.x);
    c.y = std::to_string(b.y);
    c.width = std::to_string(b.width);
    c.height = std::to_string(b.height);
    c.stay = std::to_string(b.stay);
    c.speed = std::to_string(b.speed);
    c.effect = b.effect;
    c.font = std::to_string(b.fontSize);
    c.capacity = std::to_string(b.capacity);
    c.align = b.align;
    return c;
}

std::string TextToBoard(const std::string& utf8)
{
    std::string crlf;
    crlf.reserve(utf8.size() + 16);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue; // already CR LF: the LF below adds the CR
        if (utf8[i] == '\n')
            crlf += '\r';
        crlf += utf8[i];
    }
    return Utf8ToAnsi(crlf);
}

std::string TextFromBoard(const std::string& gbk)
{
    const std::string utf8 = AnsiToUtf8(gbk);
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Only a CR directly before LF is dropped; a lone CR stays in the text.
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n')
            continue;
        out += utf8[i];
    }
    return out;
}

} // namespace led
