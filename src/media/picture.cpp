#include "media/picture.h"

namespace tarsel::media {

QPixmap pictureFromBlob(std::span<const unsigned char> blob) {
    QPixmap pixmap;
    if (!blob.empty()) {
        pixmap.loadFromData(blob.data(), static_cast<uint>(blob.size()));
    }
    return pixmap;
}

}  // namespace tarsel::media
