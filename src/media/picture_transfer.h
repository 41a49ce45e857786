// Moving an example picture through the system clipboard and bitmap files.
// Each operation returns the empty string on success, otherwise the system's
// text for the failure; nothing is changed then.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace tarsel::media {

// The image on the clipboard as a bitmap (the clipboard emptied first).
QString copyToClipboard(const QImage& image);
// The clipboard's bitmap; a failure when it holds none.
QString pasteFromClipboard(QImage& out);

// What a picture file may hold: bytes in the file, pixels of the picture
// (checked from its header, before it is decoded).
struct PictureBounds {
    qint64 maxBytes = 64 * 1024 * 1024;
    qint64 maxPixels = 40'000'000;
};

// A picture file (Windows bitmap, or any picture format Qt reads): a regular
// file within `bounds`. Failures name the file: "Cannot load the bitmap
// PATH: reason".
QString loadBitmap(const QString& path, QImage& out, const PictureBounds& bounds = {});
// The image written as a Windows bitmap (24 bits a pixel); an existing file
// is overwritten. Failures name the file: "Cannot save the bitmap PATH: ...".
QString saveBitmap(const QImage& image, const QString& path);
// The name Save writes: ".bmp" added to a name without an extension.
QString bitmapFileName(const QString& path);

// The image as the bytes a key stores (PNG).
QByteArray pictureBytes(const QImage& image);

}  // namespace tarsel::media
