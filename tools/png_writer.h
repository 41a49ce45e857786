// A minimal PNG encoder for the sample key's drawings: 8-bit RGB, every row
// unfiltered, the image data in stored (uncompressed) deflate blocks. The
// result is a valid PNG any reader opens; it is small only for small images.
#pragma once

#include <cstdint>
#include <vector>

namespace tarsel::cli {

// `rgb` holds width * height pixels, three bytes each, row by row from the top.
std::vector<unsigned char> encodePng(std::uint32_t width, std::uint32_t height,
                                     const std::vector<unsigned char>& rgb);

}  // namespace tarsel::cli
