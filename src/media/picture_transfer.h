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

// A picture file (Windows bitmap, or any picture format Qt reads).
QString loadBitmap(const QString& path, QImage& out);
// The image written as a Windows bitmap (24 bits a pixel); an existing file
// is overwritten.
QString saveBitmap(const QImage& image, const QString& path);
// The name Save writes: ".bmp" added to a name without an extension.
QString bitmapFileName(const QString& path);

// The image as the bytes a key stores (PNG).
QByteArray pictureBytes(const QImage& image);

}  // namespace tarsel::media
