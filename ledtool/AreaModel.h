#pragma once
// The window's records of display areas and texts.
#include "LedProtocol.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace led {

constexpr int MaxAreas = 16; // area numbers 0..15

// One display area as typed or read (texts as in the edits).
struct AreaConfig {
    std::string x, y, width, height, stay, speed;
    int effect = 0;       // index into "dyneffect"
    std::string font;     // a font size
    std::string capacity; // filled by reads only
    int align = 0;        // index into "dynalign"
};
using AreaConfigMap = std::map<int, AreaConfig>;

// Quick generation: one area per text line of font height F (n = H / F), or one area covering
// the screen when a line does not fit; at most 16 areas.
AreaConfigMap QuickGenerate(unsigned width, unsigned height, unsigned font);

// The records of an "all areas" set, in area order; areas above 15 are left out. Nothing when a
// number does not read (the window then shows "输入的数据有误").
std::optional<std::vector<AreaBlock>> AreaBlocksOf(const AreaConfigMap& configs);

// An area read from the board, as the window keeps it.
AreaConfig AreaConfigOf(const AreaBlock& block);

// Display texts: line breaks go to the board as CR LF and come back as line breaks.
std::string TextToBoard(const std::string& utf8);   // UTF-8 with "\n" -> GBK with "\r\n"
std::string TextFromBoard(const std::string& gbk);  // GBK with "\r\n" -> UTF-8 with "\n"

} // namespace led
