/*
 * Carries an image between memory and the clipboard, a bitmap file or PNG bytes. The loading
 * functions work on a local image and assign the caller's only at the end, so a failure leaves it
 * as it was. Checks run from cheap to costly: file kind, file size, picture size from the header,
 * then decoding.
 */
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
    // QGuiApplication::clipboard() needs a GUI application object; callers turn the null into an
    // error text.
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

QString loadBitmap(const QString& path, QImage& out, const PictureBounds& bounds) {
    const auto failed = [&](const QString& why) {
        return QString("Cannot load the bitmap %1: %2").arg(path, why);
    };
    // A device or a named pipe is refused before it is opened (a pipe would
    // wait for a writer).
    const QFileInfo info(path);
    // A missing file passes this test, so that open() below supplies the system's reason.
    if (info.exists() && !info.isFile()) return failed("it is not a regular file");
    if (info.size() > bounds.maxBytes)
        return failed(QString("it holds %1 MB, more than the %2 MB this program reads")
                          .arg(info.size() / (1024 * 1024))
                          .arg(bounds.maxBytes / (1024 * 1024)));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return failed(file.errorString());
    QImageReader reader(&file);
    const QSize size = reader.size();
    // The product is taken in 64 bits, since 70000 by 70000 would overflow an int. A format that
    // does not tell its size beforehand gives an invalid size and skips this check.
    if (size.isValid() && qint64(size.width()) * size.height() > bounds.maxPixels)
        return failed(QString("a picture of %1 by %2 pixels, more than the %3 million pixels "
                              "this program reads")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(bounds.maxPixels / 1'000'000));
    QImage image = reader.read();
    if (image.isNull()) return failed(reader.errorString());
    out = image;
    return {};
}

QString saveBitmap(const QImage& image, const QString& path) {
    const auto failed = [&](const QString& why) {
        return QString("Cannot save the bitmap %1: %2").arg(path, why);
    };
    QFile file(path);
    // Truncation happens here, so a later write failure does not bring back the old contents.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return failed(file.errorString());
    QImageWriter writer(&file, "bmp");
    // RGB888 has no alpha channel and makes the writer produce 24 bits a pixel.
    if (!writer.write(image.convertToFormat(QImage::Format_RGB888))) {
        const QString error = writer.errorString();
        file.close();
        return failed(error);
    }
    // Written bytes may still sit in the buffer; flushing brings out errors such as a full disk,
    // and the error is checked once more after closing.
    if (!file.flush()) return failed(file.errorString());
    file.close();
    if (file.error() != QFileDevice::NoError) return failed(file.errorString());
    return {};
}

QString bitmapFileName(const QString& path) {
    // "tree" becomes "tree.bmp", while "tree.png" keeps its name although saveBitmap writes BMP
    // data in any case.
    if (QFileInfo(path).suffix().isEmpty()) return path + ".bmp";
    return path;
}

// A null image cannot be saved and gives empty bytes, which pictureFromBlob reads as no picture.
QByteArray pictureBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

}  // namespace tarsel::media
