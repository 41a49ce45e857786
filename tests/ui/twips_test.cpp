/*
 * Checks twip-to-pixel conversion against the primary screen's logical DPI, so expected values
 * follow the screen.
 */
#include "ui/twips.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

namespace tarsel::ui {
namespace {

TEST(Twips, AnInchIs1440TwipsAtTheScreensLogicalDpi) {
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInchX();
    EXPECT_EQ(qRound(dpi), Twips::toPixelsX(1440));
    EXPECT_EQ(1440, Twips::fromPixelsX(qRound(dpi)));
    // At 96 DPI this is 1440 / 96 = 15.
    EXPECT_EQ(qRound(1440 / dpi), Twips::perPixelX());
}

TEST(Twips, RectsConvertEachEdge) {
    // Arguments are left, top, width, height; the size converts by itself, not as a difference of
    // edges.
    const QRect r = Twips::rect(240, 4860, 735, 375);
    EXPECT_EQ(Twips::toPixelsX(240), r.left());
    EXPECT_EQ(Twips::toPixelsY(4860), r.top());
    EXPECT_EQ(Twips::toPixelsX(735), r.width());
    EXPECT_EQ(Twips::toPixelsY(375), r.height());
}

}  // namespace
}  // namespace tarsel::ui
