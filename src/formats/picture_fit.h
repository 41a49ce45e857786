// Pictures taken into a key from files (an SDD file's media): the image is
// decoded (PNG, JPEG, BMP, GIF's first frame and the other formats stb_image
// reads), scaled down to fit the example picture box keeping its
// proportions (never up), centred on the box's white ground and stored as a
// PNG of the box's size, as the Example Entry dialog stores a drawing.
// Qt-free, so the tool and the program share it.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "keydb/key_database.h"
#include "keydb/key_readers.h"

namespace tarsel::formats {

// The example picture box: 1440 twips square, 96 pixels at 15 twips a pixel.
inline constexpr int kPictureBoxPixels = 96;

// Files larger than this, or images of more pixels than kMaxPicturePixels,
// are refused before they are decoded (decoding costs 4 bytes a pixel).
inline constexpr std::size_t kMaxPictureBytes = keydb::kMaxPictureBytes;
inline constexpr long long kMaxPicturePixels = 40'000'000;

// The PNG to store for the image file bytes `bytes`; nullopt, with `problem`
// saying why, for bytes that are no image it can read ("not a picture this
// program reads", or "a picture of 20000 by 20000 pixels, more than the 40
// million pixels this program reads").
std::optional<keydb::Blob> fitPicture(std::span<const unsigned char> bytes, std::string& problem);

// A picture file given by hand (the tool's --picture): a PNG that already
// fits the box is stored as it is, placed at the box's top left as the
// Example Entry dialog stores a drawing; any other picture as fitPicture
// makes it.
std::optional<keydb::Blob> pictureToStore(std::span<const unsigned char> bytes,
                                          std::string& problem);

// The pixels of a PNG (or other image) as RGB rows, for comparing pictures;
// empty when it cannot be read.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
    bool operator==(const Pixels&) const = default;
};
Pixels decodePicture(std::span<const unsigned char> bytes);

}  // namespace tarsel::formats
