/*
 * Decodes stored image bytes into a pixmap, which stays null when the bytes are empty or cannot be
 * decoded.
 */
#include "media/picture.h"

namespace tarsel::media {

QPixmap pictureFromBlob(std::span<const unsigned char> blob) {
    QPixmap pixmap;
    if (!blob.empty()) {
        pixmap.loadFromData(blob.data(), static_cast<uint>(blob.size()));
    }
    return pixmap;
}

QPixmap cellPictureFromBlob(std::span<const unsigned char> blob) {
    QPixmap pixmap = pictureFromBlob(blob);
    // A null pixmap measures 0 by 0 and passes through unchanged.
    if (pixmap.width() == 1 && pixmap.height() == 1) return QPixmap();
    return pixmap;
}

}  // namespace tarsel::media
