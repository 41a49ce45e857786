// Twips, the unit of every designed position and size: 1440 twips make an
// inch, and the screen's logical DPI says how many pixels an inch is. This is
// the one place that converts between twips and pixels.
//
// Without a screen (no QGuiApplication) 96 DPI is assumed.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace tarsel::ui {

class Twips {
public:
    static constexpr int kPerInch = 1440;

    // Pixels for a horizontal or vertical distance in twips (rounded).
    static int toPixelsX(int twips);
    static int toPixelsY(int twips);
    // Twips for a distance in pixels.
    static int fromPixelsX(int pixels);
    static int fromPixelsY(int pixels);

    // The width or height of one screen pixel in twips, as a whole number
    // (15 at 96 DPI).
    static int perPixelX();
    static int perPixelY();

    static QPoint point(int left, int top);
    static QSize size(int width, int height);
    static QRect rect(int left, int top, int width, int height);
    // A screen position in pixels as twips (x = left, y = top).
    static QPoint pointFromPixels(QPoint pixels);

private:
    static double dpiX();
    static double dpiY();
};

}  // namespace tarsel::ui
