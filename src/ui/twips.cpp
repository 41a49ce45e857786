/*
 * Each conversion goes through one rounding helper, scale(), fed with the logical DPI of its axis.
 * The DPI is looked up anew at each call, so results follow the primary screen of that moment.
 */
#include "ui/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace tarsel::ui {

namespace {

constexpr double kDefaultDpi = 96.0;

// Asks for a screen only under a QGuiApplication; a plain QCoreApplication, or none, gives null.
QScreen* screen() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return nullptr;
    return QGuiApplication::primaryScreen();
}

// The double operands keep the product from overflowing int: 100 twips at 96 DPI give 6.67, so 7
// pixels.
int scale(int value, double numerator, double denominator) {
    return static_cast<int>(std::lround(value * numerator / denominator));
}

}  // namespace

double Twips::dpiX() {
    QScreen* s = screen();
    return s != nullptr ? s->logicalDotsPerInchX() : kDefaultDpi;
}

double Twips::dpiY() {
    QScreen* s = screen();
    return s != nullptr ? s->logicalDotsPerInchY() : kDefaultDpi;
}

int Twips::toPixelsX(int twips) { return scale(twips, dpiX(), kPerInch); }
int Twips::toPixelsY(int twips) { return scale(twips, dpiY(), kPerInch); }
int Twips::fromPixelsX(int pixels) { return scale(pixels, kPerInch, dpiX()); }
int Twips::fromPixelsY(int pixels) { return scale(pixels, kPerInch, dpiY()); }
int Twips::perPixelX() { return scale(1, kPerInch, dpiX()); }
int Twips::perPixelY() { return scale(1, kPerInch, dpiY()); }

QPoint Twips::point(int left, int top) { return {toPixelsX(left), toPixelsY(top)}; }

QSize Twips::size(int width, int height) { return {toPixelsX(width), toPixelsY(height)}; }

// Position and size round separately: at 96 DPI, left 8 and width 8 give 1 + 1 pixels, though 16
// twips alone give 1.
QRect Twips::rect(int left, int top, int width, int height) {
    return {point(left, top), size(width, height)};
}

QPoint Twips::pointFromPixels(QPoint pixels) {
    return {fromPixelsX(pixels.x()), fromPixelsY(pixels.y())};
}

}  // namespace tarsel::ui
