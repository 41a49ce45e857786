/*
 * Turns the bytes of an image file into the PNG of fixed size that a key stores, or into bare RGB
 * rows for comparison. fitPicture runs its checks from cheap to costly (file size, size named in
 * the header, then the decoding) and only then scales, blends onto white and encodes.
 * pictureToStore lets a small decodable PNG through unchanged and hands the rest to fitPicture. A
 * refusal returns nullopt with the reason in `problem`.
 */
#include "formats/picture_fit.h"

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace tarsel::formats {

namespace {

struct StbFree {
    void operator()(unsigned char* p) const { stbi_image_free(p); }
};
using StbPixels = std::unique_ptr<unsigned char, StbFree>;

// stb_image_write hands over the encoded file through this callback; appending keeps the bytes
// right however many pieces they come in.
void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<keydb::Blob*>(context);
    const auto* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + size);
}

// Width and height from a PNG's header; nullopt for bytes that are no PNG.
std::optional<std::pair<long long, long long>> pngHeaderSize(std::span<const unsigned char> b) {
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes reach to the end of the height: the chunk name stands at 12, the width at 16, the
    // height at 20. Shorter input is turned away before those bytes are read.
    if (b.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), b.begin()) ||
        std::memcmp(b.data() + 12, "IHDR", 4) != 0)
        return std::nullopt;
    // Widening the first byte before its shift by 24 keeps a size of 2^31 or more positive.
    auto be32 = [&](std::size_t at) {
        return (static_cast<long long>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) |
               b[at + 3];
    };
    return std::pair{be32(16), be32(20)};
}

bool tooManyPixels(long long w, long long h, std::string& problem) {
    if (w * h <= kMaxPicturePixels) return false;
    problem = "a picture of " + std::to_string(w) + " by " + std::to_string(h) +
              " pixels, more than the " + std::to_string(kMaxPicturePixels / 1'000'000) +
              " million pixels this program reads";
    return true;
}

}  // namespace

std::optional<keydb::Blob> fitPicture(std::span<const unsigned char> bytes, std::string& problem) {
    if (bytes.size() > kMaxPictureBytes) {
        problem = "larger than " + std::to_string(kMaxPictureBytes / (1024 * 1024)) + " MB";
        return std::nullopt;
    }
    int w = 0, h = 0, channels = 0;
    // The cast relies on the byte limit above fitting an int.
    const int len = static_cast<int>(bytes.size());
    // The decoder's own header check refuses large pictures as if they were
    // none; the size in a PNG's header tells what they are.
    const auto header = pngHeaderSize(bytes);
    if (header && tooManyPixels(header->first, header->second, problem)) return std::nullopt;
    if (!stbi_info_from_memory(bytes.data(), len, &w, &h, &channels)) {
        problem = std::string(stbi_failure_reason()) == "too large"
                      ? "a picture too large for this program to read"
                      : "not a picture this program reads";
        return std::nullopt;
    }
    if (w <= 0 || h <= 0) {
        problem = "a picture of " + std::to_string(w) + " by " + std::to_string(h) + " pixels";
        return std::nullopt;
    }
    // Needed for formats other than PNG, whose size is known only now.
    if (tooManyPixels(w, h, problem)) return std::nullopt;
    // Four channels are asked for whatever the file holds, so the steps of 4 below fit every
    // picture.
    StbPixels rgba(stbi_load_from_memory(bytes.data(), len, &w, &h, &channels, 4));
    if (!rgba) {
        problem = std::string("unreadable picture (") + stbi_failure_reason() + ")";
        return std::nullopt;
    }
    // Scaled down to fit the box, keeping its proportions; never up.
    const int box = kPictureBoxPixels;
    int sw = w, sh = h;
    if (w > box || h > box) {
        // The longer side becomes 96 and the other is rounded to the nearest pixel: 130 by 100
        // gives (9600 + 65) / 130 = 74. At least 1 is kept, as 1000 by 2 would give 0.
        if (w >= h) {
            sw = box;
            sh = std::max(1, static_cast<int>((static_cast<long long>(h) * box + w / 2) / w));
        } else {
            sh = box;
            sw = std::max(1, static_cast<int>((static_cast<long long>(w) * box + h / 2) / h));
        }
    }
    std::vector<unsigned char> scaled(static_cast<std::size_t>(sw) * sh * 4);
    if (sw == w && sh == h) {
        std::memcpy(scaled.data(), rgba.get(), scaled.size());
    } else if (!stbir_resize_uint8(rgba.get(), w, h, 0, scaled.data(), sw, sh, 0, 4)) {
        problem = "the picture could not be scaled";
        return std::nullopt;
    }
    // Centred on the white box; transparent parts show the white.
    std::vector<unsigned char> canvas(static_cast<std::size_t>(box) * box * 3, 0xFF);
    const int left = (box - sw) / 2, top = (box - sh) / 2;
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            const unsigned char* s = &scaled[(static_cast<std::size_t>(y) * sw + x) * 4];
            unsigned char* d = &canvas[(static_cast<std::size_t>(y + top) * box + x + left) * 3];
            // Blending rounds through the added 127: full alpha keeps the colour, alpha 0 gives
            // 255, and black at alpha 128 gives 32512 / 255 = 127.
            const unsigned a = s[3];
            for (int c = 0; c < 3; ++c)
                d[c] = static_cast<unsigned char>((s[c] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    keydb::Blob png;
    if (!stbi_write_png_to_func(appendBytes, &png, box, box, 3, canvas.data(), box * 3)) {
        problem = "the picture could not be stored";
        return std::nullopt;
    }
    return png;
}

std::optional<keydb::Blob> pictureToStore(std::span<const unsigned char> bytes,
                                          std::string& problem) {
    const auto header = pngHeaderSize(bytes);
    int w = 0, h = 0, channels = 0;
    // The header's size comes first so that a large picture is not decoded here only to be decoded
    // again by fitPicture, which also supplies the reason for bytes that fail.
    if (header && header->first <= kPictureBoxPixels && header->second <= kPictureBoxPixels &&
        stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels)) {
        // Decodable as a whole, not only by its header.
        StbPixels rgba(stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h,
                                             &channels, 4));
        if (rgba) return keydb::Blob(bytes.begin(), bytes.end());
    }
    return fitPicture(bytes, problem);
}

Pixels decodePicture(std::span<const unsigned char> bytes) {
    Pixels out;
    int w = 0, h = 0, channels = 0;
    StbPixels rgb(
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 3));
    // Unreadable bytes give a default Pixels, so two unreadable pictures compare equal.
    if (!rgb) return out;
    out.width = w;
    out.height = h;
    out.rgb.assign(rgb.get(), rgb.get() + static_cast<std::size_t>(w) * h * 3);
    return out;
}

}  // namespace tarsel::formats
