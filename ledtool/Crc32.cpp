/*
 * Advances the CRC for Crc32Value: each group of four bytes forms a little-endian word, and its 32
 * bits are fed in most significant bit first.
 */
#include "Crc32.h"

namespace led {

std::uint32_t Crc32Words(std::uint32_t crc, const std::uint8_t* data, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = data + 4 * i;
        const std::uint32_t w = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        for (int bit = 31; bit >= 0; --bit) {
            const bool top = (crc & 0x80000000u) != 0;
            const bool in = ((w >> bit) & 1u) != 0;
            crc <<= 1;
            // The polynomial is applied when the bit shifted out of the register differs from the
            // incoming data bit.
            if (top != in)
                crc ^= Crc32Polynomial;
        }
    }
    return crc;
}

} // namespace led
