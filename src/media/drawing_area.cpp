/*
 * Turns mouse input into pixels of a persistent image, and palette presses into tool numbers. Both
 * widgets change their own QImage first and then call update(); painting only copies that image,
 * stretched to the widget. In the drawing area a left press starts a stroke, moves extend it and
 * the release ends it, with m_drawing tying the three together. The rubber band and the pressed
 * look of a button both rest on XOR with white, which a second identical call undoes.
 */
#include "media/drawing_area.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "media/cursor_file.h"

namespace tarsel::media {

namespace {

// Calling this twice on the same rectangle restores every pixel.
void invertRect(QImage& image, const QRect& rect) {
    QPainter p(&image);
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(rect, Qt::white);
}

// Tool 2, for example, covers rows 44 to 65 of the palette bitmap.
QRect buttonRect(int tool) {
    return QRect(0, ToolPalette::kButtonHeight * tool, ToolPalette::kWidth,
                 ToolPalette::kButtonHeight);
}

}  // namespace

// Only the width counts. At 15 twips a pixel, 3 pixels give 45 * 2540 = 114300, not above 144000,
// so the picture is not shown; 4 pixels give 152400 and it is.
bool isShownPicture(const QPixmap& picture, int twipsPerPixel) {
    if (picture.isNull()) return false;
    // 1440 twips are 2540 HIMETRIC units.
    const long long twips = static_cast<long long>(picture.width()) * twipsPerPixel;
    return twips * 2540 > 100LL * 1440;
}

QImage blankPicture() {
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

DrawingArea::DrawingArea(int sidePixels, QWidget* parent)
    : QWidget(parent), m_image(sidePixels, sidePixels, QImage::Format_RGB32) {
    setObjectName("Picture1");
    // paintEvent covers the whole widget, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_image.fill(Qt::white);
    setCursor(drawingCursor());
}

void DrawingArea::open(const QPixmap& picture, int twipsPerPixel) {
    m_image.fill(Qt::white);
    // Set before setPicture(), which clears it again when there is a picture to show.
    m_noPicture = true;
    if (isShownPicture(picture, twipsPerPixel)) setPicture(picture.toImage());
    m_tool = kPencil;
    // Ends a stroke left unfinished, so that later moves draw nothing until the next press.
    m_drawing = false;
    m_cursorFile.clear();
    setCursor(drawingCursor());
    update();
}

QImage DrawingArea::pictureToHandBack() const { return m_noPicture ? blankPicture() : m_image; }

void DrawingArea::chooseTool(int tool, const QString& cursorDir) {
    // Out-of-range numbers go to the nearest tool: 7 becomes the eraser. The tool changes even
    // when its cursor file cannot be loaded.
    m_tool = std::clamp(tool, 0, 2);
    const QString name = m_tool == kEraser ? kEraseCursorFile : kPointCursorFile;
    if (const auto cursor = loadCursorFile(fileInDirectory(cursorDir, name))) {
        setCursor(*cursor);
        m_cursorFile = name;
    }
}

// The white fill comes first, so transparent parts and the area beyond a smaller picture come out
// white; a larger picture is cut off, not scaled.
void DrawingArea::setPicture(const QImage& picture) {
    m_image.fill(Qt::white);
    QPainter p(&m_image);
    p.drawImage(0, 0, picture);
    p.end();
    m_noPicture = false;
    update();
}

void DrawingArea::clearPicture() {
    m_image.fill(Qt::white);
    m_noPicture = true;
    update();
}

void DrawingArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(rect(), m_image);
}

// Undoes the stretching done by paintEvent: with a 96-pixel image in a widget 192 wide, x = 100
// becomes 50. A widget of zero size uses factor 1 instead of dividing by zero.
QPoint DrawingArea::imagePoint(const QPointF& pos) const {
    const double sx = width() > 0 ? double(m_image.width()) / width() : 1.0;
    const double sy = height() > 0 ? double(m_image.height()) / height() : 1.0;
    return QPoint(static_cast<int>(pos.x() * sx), static_cast<int>(pos.y() * sy));
}

void DrawingArea::drawLine(QPoint from, QPoint to, bool invert) {
    QPainter p(&m_image);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (invert) {
        // XOR with white turns every pixel into its inverse colour.
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::white, 1));
    } else if (m_tool == kEraser) {
        p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    } else {
        p.setPen(QPen(Qt::black, 1));
    }
    // The ends are equal on a press, or on a move within one image pixel; a plain click must still
    // leave a mark.
    if (from == to) {
        p.drawPoint(from);
    } else {
        p.drawLine(from, to);
    }
}

void DrawingArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = imagePoint(event->position());
    // Any left press makes this a picture, even one with the eraser on a white area.
    m_noPicture = false;
    m_drawing = true;
    m_last = at;
    if (m_tool == kLine) {
        // Both ends are recorded because the first move takes away the line between them, here the
        // single inverted point.
        m_lineStart = m_lineEnd = at;
        drawLine(at, at, true);
    } else {
        drawLine(at, at, false);
    }
    update();
}

void DrawingArea::mouseMoveEvent(QMouseEvent* event) {
    // Moves count only after a press seen here, and only while the left button is still held.
    if (!m_drawing || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint at = imagePoint(event->position());
    if (m_tool == kLine) {
        drawLine(m_lineStart, m_lineEnd, true);  // takes the last rubber band away
        drawLine(m_lineStart, at, true);
        m_lineEnd = at;
    } else {
        // Joining each position to the last leaves no gaps when the mouse moves fast.
        drawLine(m_last, at, false);
        m_last = at;
    }
    update();
}

void DrawingArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_drawing) return;
    m_drawing = false;
    // Pencil and eraser strokes are already in the image, so only the line tool has work left
    // here.
    if (m_tool == kLine) {
        // The rubber band goes before the line is drawn, so that a release
        // away from the last move leaves no second line behind.
        drawLine(m_lineStart, m_lineEnd, true);
        drawLine(m_lineStart, imagePoint(event->position()), false);
        update();
    }
}

ToolPalette::ToolPalette(QWidget* parent) : QWidget(parent) {
    setObjectName("Picture2");
    reset();
}

// The image and m_shown must change together, because the next press inverts the button m_shown
// names. No toolChosen is emitted.
void ToolPalette::reset() {
    m_image = builtInBitmap();
    m_shown = kPencil;
    update();
}

QImage ToolPalette::builtInBitmap() {
    // Released buttons have a light grey face (0xbfbfbf) whose inverse is the
    // pressed buttons' dark grey (0x404040), so inverting a button's
    // rectangle presses or releases it.
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(QColor(0xbf, 0xbf, 0xbf));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (int tool = 0; tool < 3; ++tool) {
        const QRect r = buttonRect(tool);
        p.setPen(Qt::white);
        p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
        p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawLine(r.left() + 1, r.bottom(), r.right(), r.bottom());
        p.drawLine(r.right(), r.top() + 1, r.right(), r.bottom());
    }
    p.setPen(Qt::black);
    // Pencil: a slanted shaft with a point at the bottom left.
    p.drawLine(7, 16, 17, 6);
    p.drawLine(9, 17, 18, 8);
    p.drawLine(17, 6, 19, 8);
    p.drawLine(6, 18, 7, 16);
    p.drawLine(6, 18, 9, 17);
    // Ruler: a bar with tick marks.
    const int ry = kButtonHeight;
    p.drawRect(3, ry + 8, 17, 6);
    // Ticks stand at x = 5, 8, 11, 14 and 17; those at even x reach one pixel lower.
    for (int x = 5; x < 20; x += 3) p.drawLine(x, ry + 8, x, ry + (x % 2 ? 10 : 11));
    // Eraser: a block, its lower part filled.
    const int ey = 2 * kButtonHeight;
    p.drawRect(5, ey + 6, 13, 9);
    p.fillRect(5, ey + 11, 14, 5, Qt::black);
    p.end();
    // Must come after p.end(): invertRect opens its own painter, and an image takes one painter at
    // a time.
    invertRect(image, buttonRect(kPencil));
    return image;
}

void ToolPalette::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(rect(), m_image);
}

void ToolPalette::mousePressEvent(QMouseEvent* event) {
    // Scaled to bitmap rows first: in a widget 132 high, y = 100 becomes 50, and 50 / 22 gives
    // tool 2.
    const double y = event->position().y() * double(kHeight) / std::max(1, height());
    const int tool = std::clamp(static_cast<int>(y / kButtonHeight), 0, 2);
    // A press on the button already shown inverts it twice, so it stays pressed, and the tool is
    // still announced.
    invertRect(m_image, buttonRect(m_shown));
    invertRect(m_image, buttonRect(tool));
    m_shown = tool;
    update();
    emit toolChosen(tool);
}

}  // namespace tarsel::media
