/*
 * Draws the cursor pictures in memory, encodes a picture as .cur bytes and turns such a file back
 * into a QCursor. The encoder and the hot spot reader share one layout: a 6-byte directory, then a
 * 16-byte entry with the hot spot at bytes 10 and 12. Loading takes the hot spot from those bytes
 * and the pixels from Qt's decoder, and gives a cursor only when both succeed.
 */
#include "media/cursor_file.h"

#include <QBitmap>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QtEndian>

namespace tarsel::media {

namespace {

constexpr int kSide = 32;

QImage transparentImage() {
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// Low byte first, as the file format wants; bits above the lowest 16 are dropped. 0x0128 is
// written as 28 01.
void put16(QByteArray& out, int v) {
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

void put32(QByteArray& out, int v) {
    put16(out, v & 0xffff);
    put16(out, (v >> 16) & 0xffff);
}

// Does no bounds check: the caller must know that at + 2 bytes are there.
int get16(const QByteArray& b, int at) {
    return qFromLittleEndian<quint16>(reinterpret_cast<const uchar*>(b.constData()) + at);
}

}  // namespace

QImage drawingCursorImage() {
    // A pen tip: a black 4 by 4 square whose corner is the hot spot, with a
    // short stroke leading up and left from it, outlined in white so that it
    // shows on a black drawing too.
    QImage image = transparentImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // White covers 7 to 12 and black then covers 8 to 11, which leaves a white border one pixel
    // wide.
    p.fillRect(7, 7, 6, 6, Qt::white);
    p.fillRect(8, 8, 4, 4, Qt::black);
    // The wide white stroke goes first, so that the thin black one on top keeps a white edge.
    p.setPen(QPen(Qt::white, 3));
    p.drawLine(13, 13, 19, 19);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(12, 12, 19, 19);
    p.end();
    return image;
}

QCursor drawingCursor() {
    return QCursor(QPixmap::fromImage(drawingCursorImage()), kDrawingCursorHotSpot.x(),
                   kDrawingCursorHotSpot.y());
}

CursorPicture pointCursorPicture() {
    // A cross hair with an open centre: the hot spot is the centre pixel.
    QImage image = transparentImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Flat caps end the wide white arms at their end points, so they do not grow into the open
    // centre.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(15, 3, 15, 12);
    p.drawLine(15, 18, 15, 27);
    p.drawLine(3, 15, 12, 15);
    p.drawLine(18, 15, 27, 15);
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(15, 4, 15, 11);
    p.drawLine(15, 19, 15, 26);
    p.drawLine(4, 15, 11, 15);
    p.drawLine(19, 15, 26, 15);
    p.drawPoint(15, 15);
    p.end();
    return {image, QPoint(15, 15)};
}

CursorPicture eraseCursorPicture() {
    // An outlined square as wide as the eraser's track, around the hot spot.
    QImage image = transparentImage();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(10, 10, 10, 10);
    p.drawRect(12, 12, 6, 6);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(11, 11, 8, 8);
    p.end();
    return {image, QPoint(15, 15)};
}

QByteArray cursorFileBytes(const CursorPicture& picture) {
    // Any other size is stretched to 32 by 32, but the hot spot is written as given, so it must
    // already be in 32 by 32 coordinates.
    const QImage image = picture.image.convertToFormat(QImage::Format_ARGB32).scaled(kSide, kSide);
    constexpr int rowBytes = kSide / 8;
    constexpr int maskBytes = rowBytes * kSide;
    constexpr int headerBytes = 40;
    constexpr int paletteBytes = 8;
    // 40 + 8 + 2 * 128 = 304 bytes, which makes the whole file 22 + 304 = 326 bytes.
    constexpr int imageBytes = headerBytes + paletteBytes + 2 * maskBytes;

    QByteArray out;
    // Directory: reserved, type 2 (cursor), one image.
    put16(out, 0);
    put16(out, 2);
    put16(out, 1);
    // Entry: size, two colours, reserved, hot spot, image size and offset.
    out.append(static_cast<char>(kSide));
    out.append(static_cast<char>(kSide));
    out.append(static_cast<char>(2));
    out.append('\0');
    put16(out, picture.hotSpot.x());
    put16(out, picture.hotSpot.y());
    put32(out, imageBytes);
    put32(out, 6 + 16);
    // Bitmap header: the height counts both masks.
    put32(out, headerBytes);
    put32(out, kSide);
    put32(out, 2 * kSide);
    put16(out, 1);
    put16(out, 1);
    put32(out, 0);
    put32(out, 2 * maskBytes);
    put32(out, 0);
    put32(out, 0);
    put32(out, 2);
    put32(out, 0);
    // Colours 0 black, 1 white.
    put32(out, 0x000000);
    // Each colour takes four bytes, the last one zero: FF FF FF 00.
    put32(out, 0xffffff);

    // A pixel with neither bit set is opaque black. Transparent sets only the AND bit and white
    // only the XOR bit; both together would invert the screen, so the branches below exclude each
    // other.
    QByteArray xorMask(maskBytes, '\0');
    QByteArray andMask(maskBytes, '\0');
    for (int y = 0; y < kSide; ++y) {
        // The top picture row is stored last: y = 0 starts at byte 31 * 4 = 124. Within a row the
        // leftmost pixel is the highest bit, so x = 10 is bit 0x20 of byte 1.
        const int row = (kSide - 1 - y) * rowBytes;  // bottom-up
        for (int x = 0; x < kSide; ++x) {
            const QRgb px = image.pixel(x, y);
            const char bit = static_cast<char>(0x80 >> (x % 8));
            if (qAlpha(px) < 128) {
                andMask[row + x / 8] = static_cast<char>(andMask[row + x / 8] | bit);
            } else if (qGray(px) >= 128) {
                xorMask[row + x / 8] = static_cast<char>(xorMask[row + x / 8] | bit);
            }
        }
    }
    // The format puts the XOR mask before the AND mask. Rows of 4 bytes already meet the bitmap's
    // 4-byte alignment, so no padding is added.
    out.append(xorMask);
    out.append(andMask);
    return out;
}

std::optional<QPoint> cursorFileHotSpot(const QByteArray& bytes) {
    // Keeps the reads below, which end at byte 13, within the data.
    if (bytes.size() < 6 + 16) return std::nullopt;
    if (get16(bytes, 0) != 0 || get16(bytes, 2) != 2 || get16(bytes, 4) < 1) return std::nullopt;
    return QPoint(get16(bytes, 10), get16(bytes, 12));
}

std::optional<QCursor> loadCursorFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = file.readAll();
    const auto hotSpot = cursorFileHotSpot(bytes);
    if (!hotSpot) return std::nullopt;
    // The format is named, so Qt does not have to guess it; the image is null when Qt has no
    // reader for it or cannot decode the bytes.
    const QImage image = QImage::fromData(bytes, "CUR");
    if (image.isNull()) return std::nullopt;
    return QCursor(QPixmap::fromImage(image), hotSpot->x(), hotSpot->y());
}

QString fileInDirectory(const QString& dir, const QString& name) {
    return dir + QDir::separator() + name;
}

}  // namespace tarsel::media
