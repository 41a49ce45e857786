// The drawing area's cursors: the one built into the Example Entry dialog and
// the two cursor files, "point.cur" (pencil and line) and "erase.cur"
// (eraser), delivered beside the help file in the tarselDir directory.
//
// The cursor files are Windows cursor files (.cur: one 32 by 32 monochrome
// image with its AND mask). The program draws both itself; tarsel-cursors
// writes them at build time. Qt reads the image of a .cur file but not its
// hot spot, so the hot spot is read here from the file's directory entry.
#pragma once

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <optional>

namespace tarsel::media {

inline constexpr const char* kPointCursorFile = "point.cur";
inline constexpr const char* kEraseCursorFile = "erase.cur";

// The built-in drawing cursor: 32 by 32, a black square pen tip with a short
// diagonal stroke, hot spot (8, 8).
inline constexpr QPoint kDrawingCursorHotSpot{8, 8};
QImage drawingCursorImage();
QCursor drawingCursor();

// The pictures of the two delivered cursor files and their hot spots.
struct CursorPicture {
    QImage image;  // 32 by 32, ARGB: transparent, black or white pixels
    QPoint hotSpot;
};
CursorPicture pointCursorPicture();
CursorPicture eraseCursorPicture();

// A .cur file of one 32 by 32 monochrome image: pixels less than half opaque
// are transparent, the others black or white by their lightness.
QByteArray cursorFileBytes(const CursorPicture& picture);

// The hot spot of the first image of a .cur file; nullopt when the bytes are
// no cursor file.
std::optional<QPoint> cursorFileHotSpot(const QByteArray& bytes);

// The cursor in the file at path, with its own hot spot; nullopt when the
// file is missing or cannot be read as a cursor.
std::optional<QCursor> loadCursorFile(const QString& path);

// The file name in directory dir, joined with the platform's separator (the
// directory is taken as written, so a trailing separator doubles).
QString fileInDirectory(const QString& dir, const QString& name);

}  // namespace tarsel::media
