#pragma once
// Reading the window's network and screen fields.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace led {

// An address edit: empty gives zeros (the board keeps its setting); otherwise exactly 4 parts
// split at "." (6 at ":" for a MAC), blanks around parts trimmed, each a decimal 0..255 (MAC:
// one or two hexadecimal digits). Nothing on any other text.
std::optional<std::array<std::uint8_t, 4>> ParseAddressField(const std::string& text);
std::optional<std::array<std::uint8_t, 6>> ParseMacField(const std::string& text);
// A number edit: empty gives 0; otherwise decimal digits (blanks around allowed) up to max.
std::optional<unsigned> ParseNumberField(const std::string& text, unsigned max = 65535);

} // namespace led
