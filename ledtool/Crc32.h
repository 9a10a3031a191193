#pragma once
// Word-wise CRC-32 of the firmware and font transfers: polynomial 0x04C11DB7, most significant
// bit first, no reflection, no final XOR. Each transfer keeps its own running value.
#include <cstddef>
#include <cstdint>

namespace led {

constexpr std::uint32_t Crc32Polynomial = 0x04C11DB7;
constexpr std::uint32_t Crc32Initial = 0xFFFFFFFF;

// Advances crc over count little-endian 32-bit words of data (at least 4 * count bytes).
std::uint32_t Crc32Words(std::uint32_t crc, const std::uint8_t* data, std::size_t count);

// The running CRC of one transfer.
class Crc32Value {
public:
    void reset() { m_value = Crc32Initial; }
    std::uint32_t value() const { return m_value; }
    // Advances over the whole words of a packet; 1 to 3 trailing bytes are left out.
    std::uint32_t advance(const std::uint8_t* data, std::size_t bytes)
    {
        m_value = Crc32Words(m_value, data, bytes / 4);
        return m_value;
    }

private:
    std::uint32_t m_value = Crc32Initial;
};

} // namespace led
