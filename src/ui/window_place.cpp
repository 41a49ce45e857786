/*
 * Translates between stored twips and the pixel position Qt uses for a window's frame. placeAt()
 * sizes the window, converts, lets keepOnScreen() correct the result and only then moves it.
 */
#include "ui/window_place.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "ui/twips.h"

namespace tarsel::ui {

namespace {

constexpr long long kFarTwips = 100'000'000;

// Clamping in long long keeps the cast and the later pixel value within int: 100,000,000 twips are
// 6,666,667 pixels at 96 DPI.
int clampedTwips(long long twips) {
    return static_cast<int>(std::clamp(twips, -kFarTwips, kFarTwips));
}

settings::ScreenRect screenRect(const QRect& r) {
    return {r.left(), r.top(), r.width(), r.height()};
}

}  // namespace

void placeAt(QWidget* window, settings::TwipsPosition at) {
    // Sized first, since the frame's width and height go into keepOnScreen().
    window->adjustSize();
    const QRect frame = window->frameGeometry();
    settings::ScreenRect wanted{Twips::toPixelsX(clampedTwips(at.left)),
                                Twips::toPixelsY(clampedTwips(at.top)), frame.width(),
                                frame.height()};
    std::vector<settings::ScreenRect> available;
    QScreen* primary = QGuiApplication::primaryScreen();
    if (primary != nullptr) available.push_back(screenRect(primary->availableGeometry()));
    for (QScreen* s : QGuiApplication::screens()) {
        if (s != primary) available.push_back(screenRect(s->availableGeometry()));
    }
    wanted = settings::keepOnScreen(wanted, available);
    window->move(wanted.left, wanted.top);
}

settings::TwipsPosition twipsPositionOf(const QWidget* window) {
    const QPoint at = Twips::pointFromPixels(window->pos());
    // Top comes first in a TwipsPosition, so y goes before x.
    return {at.y(), at.x()};
}

}  // namespace tarsel::ui
