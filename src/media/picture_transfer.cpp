#include "media/picture_transfer.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>

namespace tarsel::media {

namespace {

QClipboard* clipboard() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return QGuiApplication::clipboard();
}

const char* const kNoClipboard = "The clipboard is not available.";

}  // namespace

QString copyToClipboard(const QImage& image) {
    QClipboard* board = clipboard();
    if (board == nullptr) return kNoClipboard;
    board->clear();
    board->setImage(image);
    return {};
}

QString pasteFromClipboard(QImage& out) {
    QClipboard* board = clipboard();
    if (board == nullptr) return kNoClipboard;
    const QMimeData* data = board->mimeData();
    if (data == nullptr || !data->hasImage()) return "The clipboard holds no bitmap.";
    const QImage image = board->image();
    if (image.isNull()) return "The clipboard's bitmap cannot be read.";
    out = image;
    return {};
}

QString loadBitmap(const QString& path, QImage& out) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return file.errorString();
    QImageReader reader(&file);
    QImage image = reader.read();
    if (image.isNull()) return reader.errorString();
    out = image;
    return {};
}

QString saveBitmap(const QImage& image, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return file.errorString();
    QImageWriter writer(&file, "bmp");
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        const QString error = writer.errorString();
        file.close();
        return error;
    }
    if (!file.flush()) return file.errorString();
    file.close();
    if (file.error() != QFileDevice::NoError) return file.errorString();
    return {};
}

QString bitmapFileName(const QString& path) {
    if (QFileInfo(path).suffix().isEmpty()) return path + ".bmp";
    return path;
}

QByteArray pictureBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace tarsel::media
