/*
 * Builds a complete PNG in memory from packed RGB bytes. encodePng checks the size, writes the
 * signature, then has chunk append the header, image data and end marker in that order. The image
 * data is the rows, each led by a filter byte, wrapped by zlibStored without compression.
 */
#include "png_writer.h"

#include <array>
#include <stdexcept>
#include <string_view>

namespace tarsel::cli {

namespace {

std::uint32_t crc32(const unsigned char* data, std::size_t n, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Inverting on entry undoes the inversion on return, so an earlier result passed as crc
    // continues the same checksum over more bytes.
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void put32(std::vector<unsigned char>& out, std::uint32_t v) {
    // Most significant byte first, as PNG and the zlib trailer need: 256 becomes 0, 0, 1, 0.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

void chunk(std::vector<unsigned char>& png, std::string_view type,
           const std::vector<unsigned char>& data) {
    // The length counts the data alone, while the CRC below covers type and data but not the
    // length.
    put32(png, static_cast<std::uint32_t>(data.size()));
    std::vector<unsigned char> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32(png, crc32(body.data(), body.size()));
}

// A zlib stream of stored blocks.
std::vector<unsigned char> zlibStored(const std::vector<unsigned char>& raw) {
    std::vector<unsigned char> z = {0x78, 0x01};
    std::size_t pos = 0;
    // A stored block's length has 16 bits, so 70000 bytes become blocks of 65535 and 4465, only
    // the second marked last. Empty input still gets one final block.
    do {
        std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        // Length, then its complement, low byte first: 4465 gives 71 11 8E EE in hex.
        z.push_back(static_cast<unsigned char>(n & 0xFF));
        z.push_back(static_cast<unsigned char>(n >> 8));
        z.push_back(static_cast<unsigned char>(~n & 0xFF));
        z.push_back(static_cast<unsigned char>((~n >> 8) & 0xFF));
        z.insert(z.end(), raw.begin() + static_cast<long>(pos),
                 raw.begin() + static_cast<long>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the raw bytes, without the block headers.
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    put32(z, (b << 16) | a);
    return z;
}

}  // namespace

std::vector<unsigned char> encodePng(std::uint32_t width, std::uint32_t height,
                                     const std::vector<unsigned char>& rgb) {
    // Widening to size_t first keeps the product from wrapping at 32 bits.
    if (width == 0 || height == 0 || rgb.size() != std::size_t{width} * height * 3)
        throw std::invalid_argument("encodePng: pixel data does not match the size");
    std::vector<unsigned char> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> header;
    put32(header, width);
    put32(header, height);
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, deflate, no filter, no interlace
    chunk(png, "IHDR", header);
    std::vector<unsigned char> raw;
    raw.reserve((std::size_t{width} * 3 + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
        raw.push_back(0);  // filter type None
        auto row = rgb.begin() + static_cast<long>(std::size_t{y} * width * 3);
        raw.insert(raw.end(), row, row + static_cast<long>(width * 3));
    }
    chunk(png, "IDAT", zlibStored(raw));
    chunk(png, "IEND", {});
    return png;
}

}  // namespace tarsel::cli
