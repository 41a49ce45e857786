// The example picture editor's two widgets: the drawing area (Picture1) and
// the tool palette (Picture2) of the Example Entry dialog.
//
// The drawing area keeps a persistent white image, as large as the area in
// pixels (1440 twips square, 96 pixels at 96 DPI); whatever is drawn stays in
// it, and it is what is copied, saved and stored. Only the left mouse button
// draws: the pencil plots points and lines, the line tool drags a rubber-band
// line drawn in invert mode (drawing the same line twice restores the
// picture) and leaves one black line, the eraser draws with a 4-pixel white
// pen. noPicture() says whether the example has no picture: then Confirm
// stores the 1-pixel blank instead of the area's image.
#pragma once

#include <QCursor>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace tarsel::media {

enum Tool { kPencil = 0, kLine = 1, kEraser = 2 };

// The opening rule: a picture wider than 100 HIMETRIC units (1 mm) is shown;
// anything narrower (the stored 1-pixel blank, no picture) is none.
bool isShownPicture(const QPixmap& picture, int twipsPerPixel);

// The 1 by 1 white picture handed back when the example has no picture.
QImage blankPicture();

class DrawingArea : public QWidget {
    Q_OBJECT
public:
    explicit DrawingArea(int sidePixels, QWidget* parent = nullptr);

    // Starts afresh for an opening of the dialog: the picture, when it is
    // shown by the opening rule, else white with noPicture set; the pencil;
    // the built-in cursor.
    void open(const QPixmap& picture, int twipsPerPixel);

    bool noPicture() const { return m_noPicture; }
    const QImage& image() const { return m_image; }
    // What Confirm hands back: the blank picture or the area's image.
    QImage pictureToHandBack() const;

    int tool() const { return m_tool; }
    // The tool chosen on the palette; the cursor becomes "point.cur" (pencil,
    // line) or "erase.cur" (eraser) from cursorDir, unless that file is
    // missing or unreadable: then the cursor stays what it was.
    void chooseTool(int tool, const QString& cursorDir);
    // The cursor file last put in force; empty while the built-in cursor is.
    const QString& cursorFile() const { return m_cursorFile; }

    // The picture becomes the area's: its top left part, the rest white;
    // noPicture is cleared.
    void setPicture(const QImage& picture);
    // White again, and no picture.
    void clearPicture();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPoint imagePoint(const QPointF& widgetPos) const;
    void drawLine(QPoint from, QPoint to, bool invert);

    QImage m_image;
    int m_tool = kPencil;
    bool m_noPicture = true;
    bool m_drawing = false;  // a left press was seen and not yet released
    QPoint m_last;
    QPoint m_lineStart;
    QPoint m_lineEnd;
    QString m_cursorFile;
};

// The palette: a 24 by 66 bitmap of three buttons 22 pixels high (pencil,
// ruler for the line, eraser), the pencil drawn pressed. A press with any
// button inverts the shown button's rectangle and the pressed one's, and
// announces the tool.
class ToolPalette : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 24;
    static constexpr int kButtonHeight = 22;
    static constexpr int kHeight = 3 * kButtonHeight;

    explicit ToolPalette(QWidget* parent = nullptr);

    // The built-in bitmap again, pencil selected and shown.
    void reset();
    const QImage& image() const { return m_image; }
    // The built-in bitmap: every button drawn released but the pencil.
    static QImage builtInBitmap();

signals:
    void toolChosen(int tool);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QImage m_image;
    int m_shown = kPencil;
};

}  // namespace tarsel::media
