// The busy pointer, example pictures and the program icon.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <stdexcept>

#include "keydb/record_maintenance.h"
#include "media/busy_pointer.h"
#include "media/picture.h"
#include "media/program_icon.h"

namespace tarsel::media {
namespace {

// isBusy() and the override cursor are state of the whole program, so the test first asserts that
// no earlier one left the pointer busy. The second toggle has to undo the first one completely.
TEST(BusyPointer, ATogglePairRestoresTheDefaultPointer) {
    ASSERT_FALSE(isBusy());
    toggleBusy();
    EXPECT_TRUE(isBusy());
    ASSERT_NE(nullptr, QGuiApplication::overrideCursor());
    EXPECT_EQ(Qt::WaitCursor, QGuiApplication::overrideCursor()->shape());
    toggleBusy();
    EXPECT_FALSE(isBusy());
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
}

TEST(BusyPointer, AScopeShowsTheHourglassAndRemovesItHoweverItIsLeft) {
    ASSERT_FALSE(isBusy());
    {
        // The inner block exists to end the object's life: its destructor must have taken the
        // pointer away before the next check.
        const BusyPointer busy;
        EXPECT_TRUE(isBusy());
    }
    EXPECT_FALSE(isBusy());
    try {
        const BusyPointer busy(BusyPointer::PendingEvents::Hold);
        EXPECT_TRUE(isBusy());
        // Unwinding destroys `busy` before the handler runs, so the check inside the catch already
        // sees the normal pointer.
        throw std::runtime_error("disk full");
    } catch (const std::runtime_error&) {
        EXPECT_FALSE(isBusy());
    }
    EXPECT_EQ(nullptr, QGuiApplication::overrideCursor());
}

TEST(Picture, APngBlobDecodesAndAnythingElseIsNoPicture) {
    // Unequal sides would show width and height being swapped.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const std::vector<unsigned char> blob(png.begin(), png.end());
    EXPECT_EQ(QSize(7, 5), pictureFromBlob(blob).size());

    EXPECT_TRUE(pictureFromBlob({}).isNull());
    const std::vector<unsigned char> junk = {1, 2, 3};
    EXPECT_TRUE(pictureFromBlob(junk).isNull());
}

TEST(Picture, TheStoredBlankPictureShowsAsNothingInACell) {
    // The same bytes give two answers: pictureFromBlob decodes a 1 by 1 picture, while
    // cellPictureFromBlob turns it into a null one.
    const keydb::Blob blank = keydb::blankPicture();
    EXPECT_EQ(QSize(1, 1), pictureFromBlob(blank).size());
    EXPECT_TRUE(cellPictureFromBlob(blank).isNull());
}

TEST(ProgramIcon, Is32By32) { EXPECT_EQ(QSize(32, 32), programIcon().pixmap(32, 32).size()); }

}  // namespace
}  // namespace tarsel::media
