// tarsel-cursors DIR: writes the drawing area's two cursor files, point.cur
// and erase.cur, into DIR (a build step; the files are installed beside the
// help file).
#include <QDir>
#include <QFile>
#include <iostream>

#include "media/cursor_file.h"

namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size() || !file.flush()) {
        std::cerr << "tarsel-cursors: " << path.toStdString() << ": "
                  << file.errorString().toStdString() << '\n';
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tarsel::media;
    if (argc != 2) {
        std::cerr << "usage: tarsel-cursors DIR\n";
        return 1;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(dir);
    const bool ok =
        write(fileInDirectory(dir, kPointCursorFile), cursorFileBytes(pointCursorPicture())) &&
        write(fileInDirectory(dir, kEraseCursorFile), cursorFileBytes(eraseCursorPicture()));
    return ok ? 0 : 1;
}
