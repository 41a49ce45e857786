// The example picture editor: the drawing area, the tool palette and the
// cursor files on their own, driven by synthesized mouse events; then the
// Example Entry dialog's Picture menu, clipboard, bitmap files and what OK
// stores, found by object name.
#include <sys/stat.h>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QFile>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "keydb/record_maintenance.h"
#include "media/cursor_file.h"
#include "media/drawing_area.h"
#include "media/picture.h"
#include "media/picture_transfer.h"
#include "ui/example_entry.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

using media::DrawingArea;
using media::ToolPalette;

// One mouse event as the window system delivers it.
void mouse(QWidget* w, QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held,
           QPoint at) {
    // `button` is the one that changed and `held` is the set still down after the event: a move
    // has no button but a held one, and a release has a button that is no longer held. sendEvent()
    // delivers before it returns, so the caller can check the result at once.
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A drag with `button` from the first point through the others, released at
// the last.
void drag(QWidget* w, const std::vector<QPoint>& points, Qt::MouseButton button = Qt::LeftButton) {
    // `points` must not be empty, since front() needs an element. With a single point the loop is
    // skipped and the drag is a press and a release in place.
    mouse(w, QEvent::MouseButtonPress, button, button, points.front());
    for (std::size_t i = 1; i < points.size(); ++i) {
        mouse(w, QEvent::MouseMove, Qt::NoButton, button, points[i]);
    }
    mouse(w, QEvent::MouseButtonRelease, button, Qt::NoButton, points.back());
}

// The pixels of `image` that are not white, as the image of a reference
// drawing would have them.
QImage blackPixels(const QImage& image) {
    QImage out(image.size(), QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Anything that is not pure white counts as drawn, so a comparison of two such images
            // is about which pixels were touched and not about their colours.
            out.setPixel(x, y, image.pixel(x, y) == qRgb(255, 255, 255) ? 0xffffffff : 0xff000000);
        }
    }
    return out;
}

// A new QPainter has a black pen one pixel wide and no antialiasing, so what `draw` paints can be
// compared pixel by pixel with the 96 by 96 drawing area.
QImage whiteWith(std::function<void(QPainter&)> draw) {
    QImage image(96, 96, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    draw(p);
    return image;
}

int countBlack(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The comparison adds 1 for a match and 0 otherwise. Only exact black counts; a dark
        // colour does not.
        for (int x = 0; x < image.width(); ++x) n += image.pixel(x, y) == qRgb(0, 0, 0);
    }
    return n;
}

// The squares are 8 pixels wide and start with blue at the top left; pixel (8, 0) gives 1 + 0 = 1
// and is red. Neither colour is black or white, so the pattern cannot be mistaken for pencil
// strokes or empty paper, and a shifted copy differs from the original.
QImage checkerboard(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x / 8 + y / 8) % 2 ? qRgb(200, 0, 0) : qRgb(0, 0, 200));
    }
    return image;
}

void writeCursorFiles(const std::filesystem::path& dir) {
    for (auto [name, picture] : {std::pair{media::kPointCursorFile, media::pointCursorPicture()},
                                 std::pair{media::kEraseCursorFile, media::eraseCursorPicture()}}) {
        QFile file(QString::fromStdString((dir / name).string()));
        // A failed ASSERT leaves only this helper, which has to return void for it. The calling
        // test goes on with the failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The QFile is closed at the end of each round, so both files are complete when the
        // function returns.
        file.write(media::cursorFileBytes(picture));
    }
}

class DrawingAreaTest : public ::testing::Test {
protected:
    DrawingAreaTest() {
        area.resize(96, 96);
        // A null pixmap opens the area as empty white paper; 15 is the number of twips in a pixel.
        // Each test gets a new fixture and so starts from this state.
        area.open(QPixmap(), 15);
    }
    DrawingArea area{96};
};

TEST_F(DrawingAreaTest, ALineDragLeavesExactlyOneBlackLineOverWhatWasThere) {
    // A drawing under the line: the rubber band inverts it on its way and
    // must give it back.
    mouse(&area, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 40});
    // No tool has been chosen yet, so this first stroke is made with the pencil.
    mouse(&area, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {90, 40});
    mouse(&area, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {90, 40});
    area.chooseTool(media::kLine, {});
    // Moves all over, released away from the last move.
    mouse(&area, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
    for (QPoint at : {QPoint(50, 30), QPoint(40, 70), QPoint(80, 45), QPoint(20, 90)}) {
        mouse(&area, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, at);
    }
    // The line must end at the release point, (60, 80), although the last rubber band ran to (20,
    // 90). That band has to be taken back before the final line is drawn.
    mouse(&area, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {60, 80});
    const QImage expected = whiteWith([](QPainter& p) {
        p.drawLine(5, 40, 90, 40);
        p.drawLine(10, 10, 60, 80);
    });
    EXPECT_EQ(blackPixels(expected), blackPixels(area.image()));
    EXPECT_FALSE(area.noPicture());
}

TEST_F(DrawingAreaTest, PencilAndEraserDrawWhereTheLeftButtonGoes) {
    // The pencil joins each reported point to the one before it, so two moves give two strokes
    // that share the corner (30, 10).
    drag(&area, {{10, 10}, {30, 10}, {30, 30}});
    EXPECT_EQ(blackPixels(whiteWith([](QPainter& p) {
                  p.drawLine(10, 10, 30, 10);
                  p.drawLine(30, 10, 30, 30);
              })),
              blackPixels(area.image()));
    // The eraser's 4-pixel pen takes the horizontal stroke away whole.
    area.chooseTool(media::kEraser, {});
    drag(&area, {{8, 10}, {27, 10}});
    for (int x = 10; x <= 27; ++x) EXPECT_EQ(qRgb(255, 255, 255), area.image().pixel(x, 10)) << x;
    // Pixel (30, 20) is on the vertical stroke, ten rows below the eraser's path, so it shows that
    // the eraser removes what it passes over and no more.
    EXPECT_EQ(qRgb(0, 0, 0), area.image().pixel(30, 20));
    // The pencil draws 1 pixel wide again.
    area.chooseTool(media::kPencil, {});
    drag(&area, {{50, 50}, {60, 50}});
    // A pen still 4 pixels wide would also blacken the row below the stroke.
    EXPECT_EQ(qRgb(255, 255, 255), area.image().pixel(55, 51));
    EXPECT_EQ(qRgb(0, 0, 0), area.image().pixel(55, 50));
}

TEST_F(DrawingAreaTest, NoOtherButtonDrawsWhateverTheTool) {
    for (int tool : {media::kPencil, media::kLine, media::kEraser}) {
        SCOPED_TRACE(tool);
        // Opening again gives each tool empty paper, so a mark made under one tool cannot be
        // counted against the next.
        area.open(QPixmap(), 15);
        area.chooseTool(tool, {});
        for (Qt::MouseButton b : {Qt::RightButton, Qt::MiddleButton}) {
            drag(&area, {{10, 10}, {50, 50}, {70, 20}}, b);
        }
        EXPECT_EQ(0, countBlack(area.image()));
        EXPECT_TRUE(area.noPicture());
    }
    // A right button pressed during a left drag changes nothing either.
    area.open(QPixmap(), 15);
    mouse(&area, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {10, 10});
    // This release is of the right button while the left one is still held, so the stroke must
    // neither end nor gain a point.
    mouse(&area, QEvent::MouseButtonRelease, Qt::RightButton, Qt::LeftButton, {10, 10});
    mouse(&area, QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, {20, 10});
    mouse(&area, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, {20, 10});
    // The stroke runs from x = 10 to x = 20 with both ends drawn, which makes 11 pixels and not
    // 10.
    EXPECT_EQ(11, countBlack(area.image()));
}

TEST_F(DrawingAreaTest, TheOpeningRuleShowsPicturesWiderThanOneMillimetre) {
    struct Case {
        int width;
        bool shown;
    };
    // 3 pixels are 0.79 mm at 15 twips a pixel, 4 are 1.06 mm.
    for (const Case c : {Case{1, false}, Case{3, false}, Case{4, true}, Case{40, true}}) {
        SCOPED_TRACE(c.width);
        // The picture is one pixel high and all black, so the count of black pixels equals its
        // width once it is shown.
        QPixmap p(c.width, 1);
        p.fill(Qt::black);
        area.open(p, 15);
        EXPECT_EQ(!c.shown, area.noPicture());
        EXPECT_EQ(c.shown ? c.width : 0, countBlack(area.image()));
        // A shown picture comes back as the whole 96 by 96 area and not in the size it was opened
        // with. Without a picture the area hands back a 1 by 1 image.
        EXPECT_EQ(c.shown ? QSize(96, 96) : QSize(1, 1), area.pictureToHandBack().size());
    }
    // The last case left a picture on display; opening a null pixmap has to clear that state too.
    area.open(QPixmap(), 15);
    EXPECT_TRUE(area.noPicture());
}

TEST(ToolPalette, APressInvertsTheShownAndTheNewButtonAndPicksTheCursorFile) {
    const TempDir dir;
    writeCursorFiles(dir.path());
    const QString cursorDir = QString::fromStdString(dir.path().string());
    ToolPalette palette;
    // The palette is three buttons on top of each other, 66 / 3 = 22 pixels high each. The button
    // is found from y alone in these presses: 50 / 22 = 2 is the eraser, 30 / 22 = 1 the line and
    // 0 the pencil.
    palette.resize(24, 66);
    DrawingArea area(96);
    // Here the palette reaches the area only through this connection. The directory is passed
    // along because chooseTool() looks for the tool's cursor file there.
    QObject::connect(&palette, &ToolPalette::toolChosen,
                     [&](int tool) { area.chooseTool(tool, cursorDir); });
    EXPECT_TRUE(area.cursorFile().isEmpty());
    // Until a tool is chosen the area uses its built-in cursor, so the name of the cursor file is
    // empty and the hot spot is the built-in one.
    EXPECT_EQ(media::kDrawingCursorHotSpot, area.cursor().hotSpot());

    // Pressed and released faces are each other's inverse.
    const QImage built = ToolPalette::builtInBitmap();
    // One sample point on the first button's face, moved down by 22 pixels for each further
    // button. Inverting takes a value from 255, so 0x40 turns into 0xbf and back; the first button
    // is the one drawn as pressed.
    const QPoint face(21, 3);
    EXPECT_EQ(qRgb(0x40, 0x40, 0x40), built.pixel(face));
    EXPECT_EQ(qRgb(0xbf, 0xbf, 0xbf), built.pixel(face + QPoint(0, 22)));
    EXPECT_EQ(qRgb(0xbf, 0xbf, 0xbf), built.pixel(face + QPoint(0, 44)));

    // Gives one letter per button in the order pencil, line, eraser, with P for a pressed face.
    // The built-in bitmap would read "P--".
    auto shownFaces = [&] {
        std::string out;
        for (int t = 0; t < 3; ++t) {
            out += palette.image().pixel(face + QPoint(0, 22 * t)) == qRgb(0x40, 0x40, 0x40) ? 'P'
                                                                                             : '-';
        }
        return out;
    };
    mouse(&palette, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 50});
    EXPECT_EQ("--P", shownFaces());
    EXPECT_EQ(media::kEraser, area.tool());
    EXPECT_EQ("erase.cur", area.cursorFile());
    // The hot spot now comes from the file and no longer from the built-in cursor, which shows
    // that the file was really loaded.
    EXPECT_EQ(QPoint(15, 15), area.cursor().hotSpot());
    // Any button presses the palette.
    mouse(&palette, QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {5, 30});
    EXPECT_EQ("-P-", shownFaces());
    EXPECT_EQ(media::kLine, area.tool());
    EXPECT_EQ("point.cur", area.cursorFile());
    // The button already pressed stays pressed; the images are the built-in
    // bitmap with the two buttons' rectangles inverted.
    mouse(&palette, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 22});
    // y = 22 is the first row of the second button, as 22 / 22 = 1. Inverting that button a second
    // time would have shown it released.
    EXPECT_EQ("-P-", shownFaces());
    mouse(&palette, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, {5, 0});
    // Inverting twice restores a pixel, so after the way back to the pencil the whole image must
    // equal the built-in bitmap, with no rectangle one row too large or too small.
    EXPECT_EQ(built, palette.image());

    // Without the files the cursor stays what it was.
    area.chooseTool(media::kEraser, cursorDir + "/missing");
    EXPECT_EQ("point.cur", area.cursorFile());
    // The tool changes even though its cursor cannot be loaded: the missing file costs the user
    // the pointer's shape and not the eraser.
    EXPECT_EQ(media::kEraser, area.tool());
}

TEST(CursorFiles, HotSpotsReadBackAsDrawnAndJunkIsNoCursor) {
    const TempDir dir;
    // The two corners are the limits of a 32 by 32 cursor, and (3, 29) would come back as (29, 3)
    // if x and y were swapped.
    for (QPoint hot : {QPoint(0, 0), QPoint(3, 29), QPoint(31, 31)}) {
        media::CursorPicture picture = media::pointCursorPicture();
        picture.hotSpot = hot;
        const QByteArray bytes = media::cursorFileBytes(picture);
        EXPECT_EQ(hot, media::cursorFileHotSpot(bytes));
        // Qt reads the image: the same black, white and transparent pixels.
        const QImage read = QImage::fromData(bytes, "CUR").convertToFormat(QImage::Format_ARGB32);
        // The size is asserted first because the loops below read pixels up to (31, 31).
        ASSERT_EQ(QSize(32, 32), read.size());
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const QRgb a = picture.image.pixel(x, y), b = read.pixel(x, y);
                ASSERT_EQ(qAlpha(a) >= 128, qAlpha(b) >= 128) << x << "," << y;
                // The colour of a transparent pixel is not compared, since it is never seen and
                // may differ after the round trip.
                if (qAlpha(a) >= 128) {
                    ASSERT_EQ(qGray(a) >= 128, qGray(b) >= 128) << x << "," << y;
                }
            }
        }
    }
    for (const QByteArray& junk :
         {QByteArray(), QByteArray("BM not a cursor at all........"), QByteArray(30, '\0')}) {
        EXPECT_FALSE(media::cursorFileHotSpot(junk));
    }
    QFile bad(QString::fromStdString((dir / "bad.cur").string()));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The cut leaves a genuine beginning without the rest of the file, so loading has to fail on
    // the missing image data and not on a wrong first byte.
    QByteArray truncated = media::cursorFileBytes(media::eraseCursorPicture()).left(40);
    bad.write(truncated);
    // Closing writes out what QFile still buffers, so that the loader finds all 40 bytes.
    bad.close();
    EXPECT_FALSE(media::loadCursorFile(bad.fileName()));
    EXPECT_FALSE(media::loadCursorFile(QString::fromStdString((dir / "none.cur").string())));
}

TEST(CursorFiles, TheDeliveredFilesAreCursorsWithTheirHotSpotsInTheCentre) {
    for (const char* name : {media::kPointCursorFile, media::kEraseCursorFile}) {
        SCOPED_TRACE(name);
        // These are the files in the build's data directory, while the tests above write their own
        // from the built-in pictures.
        const QString path = media::fileInDirectory(TARSEL_BUILD_DATA_DIR, name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        EXPECT_EQ(QPoint(15, 15), media::cursorFileHotSpot(file.readAll()));
        const auto cursor = media::loadCursorFile(path);
        // `cursor` is an optional-like result that is dereferenced below, so the test must stop
        // here if the load failed.
        ASSERT_TRUE(cursor);
        EXPECT_EQ(QPoint(15, 15), cursor->hotSpot());
        EXPECT_EQ(QSize(32, 32), cursor->pixmap().size());
    }
    EXPECT_EQ(QPoint(8, 8), media::drawingCursor().hotSpot());
    EXPECT_EQ(QSize(32, 32), media::drawingCursor().pixmap().size());
    EXPECT_EQ(QString("a") + QDir::separator() + "point.cur",
              media::fileInDirectory("a", "point.cur"));
}

TEST(BitmapFiles, SaveAddsTheExtensionAndFailuresGiveTheSystemsText) {
    const TempDir dir;
    const QString base = QString::fromStdString((dir / "drawing").string());
    // The extension is added only when the name does not already end in it, in either case.
    // Another dot in the name does not matter: "drawing.old.bmp" stays as it is.
    EXPECT_EQ(base + ".bmp", media::bitmapFileName(base));
    EXPECT_EQ(base + ".BMP", media::bitmapFileName(base + ".BMP"));
    EXPECT_EQ(base + ".old.bmp", media::bitmapFileName(base + ".old.bmp"));

    const QImage image = checkerboard(96, 96);
    // saveBitmap() and loadBitmap() return the error text, and an empty string means success.
    ASSERT_EQ("", media::saveBitmap(image, media::bitmapFileName(base)).toStdString());
    QFile written(base + ".bmp");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // A BMP file begins with the letters "BM", so this checks the format written and not only the
    // file's name.
    EXPECT_EQ("BM", written.read(2).toStdString());
    QImage back;
    ASSERT_EQ("", media::loadBitmap(base + ".bmp", back).toStdString());
    // QImage compares the pixel format as well, so both sides are converted to one format to leave
    // only the pixels to differ.
    EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32),
              back.convertToFormat(QImage::Format_RGB32));

    QImage untouched(5, 5, QImage::Format_RGB32);
    untouched.fill(Qt::green);
    // The same image goes through both failing loads, a missing file and a text file, and must
    // come out unchanged: a caller can pass in its current picture without losing it.
    QImage out = untouched;
    EXPECT_NE("", media::loadBitmap(base + ".none", out).toStdString());
    QFile text(base + ".txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a picture");
    text.close();
    EXPECT_NE("", media::loadBitmap(base + ".txt", out).toStdString());
    EXPECT_EQ(untouched, out);
    EXPECT_NE("", media::saveBitmap(image, base + "/no/such/dir/x.bmp").toStdString());
}

// Files that are no picture to load, each refused with a message that names
// it, before anything is decoded (or, for a device or pipe, read).
TEST(BitmapFiles, OddFilesAreRefusedBeforeTheyAreReadOrDecoded) {
    TempDir dir;
    const std::string fifo = (dir / "pipe.bmp").string();
    // Nothing ever writes to this pipe, so opening it for reading would block and hang the test.
    // The refusal has to come from the file's type, before it is opened.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    // A PNG's header saying 20000 by 20000 pixels, and the start of its data.
    const std::string huge = (dir / "huge.png").string();
    // The lengths 33 and 12 are given because the literals contain zero bytes, at which a plain C
    // string would end. The temporary stream is closed at the end of the statement, so the file is
    // complete before the cases run.
    std::ofstream(huge, std::ios::binary) << std::string(
                                                 "\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0"
                                                 "\x4e\x20\x08\x02\0\0\0\x6c\x12\xd1\x6e",
                                                 33)
                                          << std::string("\0\0\0\0IDAT\x35\xaf\x06\x1e", 12);
    struct Case {
        std::string path;
        std::string message;
    };
    for (const Case& c : {
             Case{"/dev/zero", "Cannot load the bitmap /dev/zero: it is not a regular file"},
             Case{fifo, "Cannot load the bitmap " + fifo + ": it is not a regular file"},
             Case{huge, "Cannot load the bitmap " + huge +
                            ": a picture of 20000 by 20000 pixels, more than the 40 million "
                            "pixels this program reads"},
         }) {
        QImage out;
        EXPECT_EQ(c.message, media::loadBitmap(QString::fromStdString(c.path), out).toStdString());
        // `out` starts as a null image and must still be one, so a refused file leaves nothing
        // half loaded behind.
        EXPECT_TRUE(out.isNull());
    }
}

// --- the Example Entry dialog ---------------------------------------------

class PictureEditorTest : public MainWindowTest {
protected:
    // "tarselDir" is pointed at the test's own directory, which then supplies the cursor files and
    // is where the file dialogs start. The clipboard is shared by all tests of the program and is
    // emptied so that none sees another's content.
    PictureEditorTest() {
        writeCursorFiles(dir.path());
        settings->setVar("tarselDir", dir.path().string());
        QApplication::clipboard()->clear();
    }

    // Finds a visible top-level window by its object name. A dialog that has finished may still be
    // among the widgets, so it is skipped; nullptr therefore means that no such dialog is open,
    // and the tests use it to check that one has closed.
    QWidget* form(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String(name) || !w->isVisible()) continue;
            if (auto* d = qobject_cast<ui::EntryDialog*>(w); d != nullptr && d->isFinished())
                continue;
            return w;
        }
        return nullptr;
    }
    void settle() {
        // Handling an event can post new ones, so one pass may not be enough.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    int rowOf(const std::string& text) {
        ui::PagedGrid* g = grid();
        for (int r = 0; r < g->rowCount(); ++r) {
            if (g->cellText(r, 0).toStdString() == text) return r;
        }
        // -1 says that no row has this text in its first column.
        return -1;
    }
    // The Bark question on display in the main window.
    void showBark() {
        openTreeKey();
        trigger("mWQuestions");
        settle();
        QWidget* questions = form("Form2");
        ASSERT_NE(nullptr, questions);
        questions->activateWindow();
        // Activation is asynchronous. The questions window has to be active for certain before the
        // main window is activated again, or the two requests could overtake each other.
        ASSERT_TRUE(QTest::qWaitForWindowActive(questions));
        settle();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        settle();
    }
    // Examples > Edit for `example` of Bark.
    ui::ExampleEntry* edit(const std::string& example) {
        // The menu command works on the selected example, so the row is clicked before the command
        // is triggered.
        clickRow(rowOf(example));
        trigger("mSEdit");
        settle();
        auto* d = qobject_cast<ui::ExampleEntry*>(form("Form5"));
        // This function returns a value, so it cannot use ASSERT. It records the failure and
        // returns nullptr, and the callers assert on that before they use the dialog.
        EXPECT_NE(nullptr, d);
        if (d != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
        }
        return d;
    }
    void ok(QWidget* d) {
        click("Command1", d);
        settle();
        // The dialog is expected to be gone after OK, so callers take a new pointer from edit()
        // for the next round.
        ASSERT_EQ(nullptr, form("Form5"));
    }
    // Reads the picture back from the database and not from a widget. It gives decoded pixels;
    // storedBytes() below gives the raw blob, for checks that the bytes are exactly those of the
    // blank.
    QImage stored(const std::string& example) {
        auto cur =
            window->database()->select("select pict from subi where recno = ?", {key.rn(example)});
        EXPECT_TRUE(cur.next());
        return media::pictureFromBlob(cur.blob(0)).toImage().convertToFormat(QImage::Format_RGB32);
    }
    keydb::Blob storedBytes(const std::string& example) {
        auto cur =
            window->database()->select("select pict from subi where recno = ?", {key.rn(example)});
        EXPECT_TRUE(cur.next());
        return cur.blob(0);
    }
    void setStored(const std::string& example, const QImage& image) {
        const QByteArray bytes = media::pictureBytes(image);
        // Writes through a connection of its own, which closes at the end of the function. The
        // tests call it before showBark() opens the key in the main window, so the window reads
        // the new picture.
        auto db = keydb::KeyDatabase::open(key.file());
        keydb::editExample(*db, key.rn(example), example, keydb::Blob(bytes.begin(), bytes.end()));
    }
    media::DrawingArea* area(QWidget* d) { return find<media::DrawingArea>("Picture1", d); }
};

TEST_F(PictureEditorTest, TheBlankIsStoredAgainAndCutStoresTheBlankWithTheOldImageOnTheClipboard) {
    setStored("rough", checkerboard(40, 30));
    showBark();

    auto* d = edit("smooth");  // stored with the blank
    ASSERT_NE(nullptr, d);
    EXPECT_FALSE(d->showsPicture());
    EXPECT_EQ(0, countBlack(area(d)->image()));
    ok(d);
    // The bytes are compared, not the look: opening and confirming an example without a picture
    // must not turn the small blank into a white 96 by 96 image.
    EXPECT_EQ(keydb::blankPicture(), storedBytes("smooth"));

    d = edit("rough");
    ASSERT_NE(nullptr, d);
    ASSERT_TRUE(d->showsPicture());
    // Taken before Cut, as the clipboard is compared with it later. It is the whole area, with the
    // 40 by 30 picture in its top left corner, and that is what Cut hands to the clipboard.
    const QImage shown = area(d)->image();
    EXPECT_EQ(checkerboard(40, 30), shown.copy(0, 0, 40, 30));
    trigger("mPCut", d);
    EXPECT_EQ(0, countBlack(area(d)->image()));
    ok(d);
    EXPECT_EQ(keydb::blankPicture(), storedBytes("rough"));
    EXPECT_EQ(shown, QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32));
    // take() returns the text of the messages shown, so an empty string means that no box came up.
    EXPECT_EQ("", prompter.take());
}

TEST_F(PictureEditorTest, CutThenOnePencilClickStoresAOnePointPictureThatTheListShows) {
    setStored("rough", checkerboard(40, 30));
    showBark();
    auto* d = edit("rough");
    ASSERT_NE(nullptr, d);
    trigger("mPCut", d);
    ASSERT_FALSE(d->showsPicture());
    // A press and a release without a move must leave one pixel. The unequal coordinates would
    // show x and y being swapped.
    QTest::mouseClick(area(d), Qt::LeftButton, {}, QPoint(20, 30));
    EXPECT_TRUE(d->showsPicture());
    ok(d);
    const QImage picture = stored("rough");
    // One point is enough to count as a picture, and the full area is stored around it.
    ASSERT_EQ(QSize(96, 96), picture.size());
    EXPECT_EQ(1, countBlack(picture));
    EXPECT_EQ(qRgb(0, 0, 0), picture.pixel(20, 30));

    // A drawing made in the dialog shows in the main window's example list.
    d = edit("rough");
    ASSERT_NE(nullptr, d);
    drag(area(d), {{10, 10}, {80, 80}});
    ok(d);
    const int row = rowOf("rough");
    ASSERT_GE(row, 0);
    bool shownInList = false;
    // The test does not assume which column shows the picture: one cell with a picture in that row
    // is enough.
    for (int c = 0; c < grid()->columnCount(); ++c)
        shownInList |= !grid()->cellPicture(row, c).isNull();
    EXPECT_TRUE(shownInList);
}

TEST_F(PictureEditorTest, ALargeBitmapIsCutToItsTopLeftPartAndSaveWritesABitmap) {
    const QString big = QString::fromStdString((dir / "big.bmp").string());
    // 200 by 150 is larger than the area in both directions, so the load has to cut and may not
    // scale.
    ASSERT_EQ("", media::saveBitmap(checkerboard(200, 150), big).toStdString());
    showBark();
    auto* d = edit("smooth");
    ASSERT_NE(nullptr, d);

    // The answer must be queued before the command is triggered, because the file chooser is asked
    // while trigger() runs. What the dialog asked for is kept in `requests`.
    chooser.answers.push_back(big.toStdString());
    trigger("mPLoad", d);
    // The request is checked here, before the Save below adds one of its own.
    const ui::FileRequest& load = chooser.requests.back();
    EXPECT_EQ("Load a Bitmap", load.title);
    EXPECT_EQ("Bitmap|*.bmp|All Files|*.*", load.filter);
    EXPECT_EQ("bmp", load.defaultExtension);
    // The dialog starts in "tarselDir", which the fixture set to this directory.
    EXPECT_EQ(dir.path().string(), load.startDirectory);
    EXPECT_TRUE(d->showsPicture());
    const QImage topLeft = checkerboard(200, 150).copy(0, 0, 96, 96);
    EXPECT_EQ(topLeft, area(d)->image());

    // Save without an extension writes name.bmp, the area's image.
    const std::string saved = (dir / "saved").string();
    chooser.answers.push_back(saved);
    trigger("mPSave", d);
    EXPECT_EQ("Save Image", chooser.requests.back().title);
    QImage back;
    ASSERT_EQ("", media::loadBitmap(QString::fromStdString(saved + ".bmp"), back).toStdString());
    EXPECT_EQ(topLeft, back.convertToFormat(QImage::Format_RGB32));

    trigger("mPCopy", d);
    EXPECT_EQ(topLeft, QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32));
    ok(d);
    // The same cut picture is now expected in the fourth place: after the area, the saved file and
    // the clipboard, the database too holds 96 by 96 pixels.
    EXPECT_EQ(topLeft, stored("smooth"));
    EXPECT_EQ("", prompter.take());
}

TEST_F(PictureEditorTest, FailuresShowTheSystemsTextAndLeaveTheAreaAndCancelsShowNothing) {
    showBark();
    auto* d = edit("smooth");
    ASSERT_NE(nullptr, d);
    drag(area(d), {{10, 10}, {20, 20}});
    const QImage drawn = area(d)->image();

    // Cancelled dialogs: nothing at all.
    trigger("mPLoad", d);
    // No answer has been queued for either command, which the chooser treats as a cancelled
    // dialog.
    trigger("mPSave", d);
    EXPECT_EQ("", prompter.take());

    chooser.answers.push_back((dir / "missing.bmp").string());
    trigger("mPLoad", d);
    const std::string missing = prompter.take();
    // The text after the prefix comes from the system and can vary, so only the 7 characters of
    // "Error: " and the presence of something behind them are checked.
    EXPECT_EQ("Error: ", missing.substr(0, 7));
    EXPECT_GT(missing.size(), 7u);

    chooser.answers.push_back((dir / "no" / "such" / "picture.bmp").string());
    trigger("mPSave", d);
    EXPECT_EQ("Error: ", prompter.take().substr(0, 7));

    QApplication::clipboard()->setText("just text");
    trigger("mPPaste", d);
    EXPECT_EQ("Error: The clipboard holds no bitmap.", prompter.take());
    // One comparison covers everything so far: two cancelled dialogs, a failed load, a failed save
    // and a refused paste have left the drawing as it was.
    EXPECT_EQ(drawn, area(d)->image());
    EXPECT_TRUE(d->showsPicture());

    // Pasting a bitmap: its top left part, the rest white.
    QApplication::clipboard()->setImage(checkerboard(30, 20));
    trigger("mPPaste", d);
    // The pasted image is smaller than the area, so it is compared with a 30 by 20 cut from the
    // top left, and a point outside that part must be white.
    EXPECT_EQ(checkerboard(30, 20), area(d)->image().copy(0, 0, 30, 20));
    EXPECT_EQ(qRgb(255, 255, 255), area(d)->image().pixel(50, 50));
    EXPECT_EQ("", prompter.take());
}

// A failed Load or Save, with the program's real boxes: the file dialog
// closes, the "Error" box stands over the Example Entry and OK gives the
// dialog back with its text and drawing (a box of the main window would hand
// the activation to that window, which closes the dialog). The same for the
// dialog of a Branch window, whose closing used to take the dialog's memory
// with it while the dialog still ran.
TEST_F(PictureEditorTest, AFailedLoadOrSaveKeepsTheDialogWithItsTextAndDrawing) {
    const std::string text = (dir / "notes.bmp").string();
    std::ofstream(text) << "just some text, named as a bitmap\n";
    const std::string noFolder = (dir / "no" / "such" / "x.bmp").string();
    ui::QtPrompter real;
    real.setMainWindow(window.get());
    // The test's prompter still records the messages and their owners, and passes them on so that
    // real boxes open.
    prompter.forwardTo = &real;
    // The file dialog: a modal window over the dialog, closed before the box.
    chooser.whileChoosing = [] {
        QDialog files(QApplication::activeWindow());
        files.setObjectName("FileDialog");
        // The timer is set before exec(), which does not return until the dialog closes. It fires
        // inside exec()'s own event loop and ends it.
        QTimer::singleShot(0, &files, &QDialog::accept);
        files.exec();
    };
    // OK on each box as the user clicks it; the box's owner is kept.
    std::vector<std::string> boxOwners;
    // A message box runs its own event loop inside trigger(), so the test's next line is not
    // reached while it stands. The timer keeps firing in that loop and presses OK from there.
    QTimer clicker;
    QObject::connect(&clicker, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Most ticks find no box, or one that is not yet on screen; they do nothing and the next
        // tick tries again.
        if (box == nullptr || !box->isVisible()) return;
        // The owner's name is noted before the click, while the box still exists.
        boxOwners.push_back(
            box->parentWidget() != nullptr ? box->parentWidget()->objectName().toStdString() : "");
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    clicker.start(20);

    showBark();
    for (const bool fromBranch : {false, true}) {
        SCOPED_TRACE(fromBranch ? "from a Branch window" : "from the main window");
        ui::ExampleEntry* d = nullptr;
        if (fromBranch) {
            trigger("mSBranch");
            settle();
            // Asserted before the first element is used, since the list could be empty.
            ASSERT_EQ(1, window->branchWindows().size());
            trigger("mBAdd", window->branchWindows()[0]);
            settle();
            d = qobject_cast<ui::ExampleEntry*>(form("Form5"));
            ASSERT_NE(nullptr, d);
            ASSERT_TRUE(QTest::qWaitForWindowActive(d));
        } else {
            d = edit("smooth");
            ASSERT_NE(nullptr, d);
        }
        auto* typed = find<QPlainTextEdit>("Text1", d);
        // Typed text and a drawing give the dialog unsaved content in both parts, so a dialog that
        // was closed and opened again could not pass for the old one.
        QTest::keyClicks(typed, "kept");
        drag(area(d), {{10, 10}, {40, 40}});
        const QString before = typed->toPlainText();
        const QImage drawn = area(d)->image();
        for (const auto& [item, path] :
             {std::pair{"mPLoad", text}, std::pair{"mPSave", noFolder}}) {
            SCOPED_TRACE(item);
            // Emptied for each command, so that the comparison below proves exactly one box, owned
            // by the dialog and not by the main window.
            boxOwners.clear();
            chooser.answers.push_back(path);
            trigger(item, d);
            settle();
            EXPECT_EQ(std::vector<std::string>{"Form5"}, boxOwners);
            EXPECT_EQ("Form5", prompter.owners.back());
            EXPECT_NE(std::string::npos, prompter.take().find(path));  // the box names the file
            // Comparing the pointer shows that it is the same dialog and that it is still open;
            // the lines below use it and its text field again.
            ASSERT_EQ(d, form("Form5"));
            EXPECT_TRUE(QTest::qWaitForWindowActive(d));
            EXPECT_EQ(before, typed->toPlainText());
            EXPECT_EQ(drawn, area(d)->image());
            if (fromBranch) {
                EXPECT_EQ(1, window->branchWindows().size());
            }
        }
        prompter.take();
        click("Command2", d);
        settle();
        EXPECT_EQ(nullptr, form("Form5"));
    }
}

TEST_F(PictureEditorTest, EachOpeningStartsWithThePencilAndTheBuiltInCursor) {
    showBark();
    const keydb::Blob before = storedBytes("smooth");
    // The first opening ends with the line tool chosen and a line drawn. The second must show none
    // of that, so nothing may be carried over between dialogs.
    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        auto* d = edit("smooth");
        ASSERT_NE(nullptr, d);
        auto* palette = find<media::ToolPalette>("Picture2", d);
        EXPECT_EQ(media::ToolPalette::builtInBitmap(), palette->image());
        EXPECT_EQ(media::kPencil, area(d)->tool());
        EXPECT_EQ(media::kDrawingCursorHotSpot, area(d)->cursor().hotSpot());
        EXPECT_TRUE(area(d)->cursorFile().isEmpty());
        // Eraser, then line: the cursors come from tarselDir.
        QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(10, 50));
        EXPECT_EQ("erase.cur", area(d)->cursorFile());
        // y = 50 hit the third button, and y = 30 hits the second, as 30 / 22 = 1.
        QTest::mouseClick(palette, Qt::LeftButton, {}, QPoint(10, 30));
        EXPECT_EQ("point.cur", area(d)->cursorFile());
        EXPECT_EQ(media::kLine, area(d)->tool());
        drag(area(d), {{5, 5}, {5, 50}});
        // The line runs from y = 5 to y = 50 with both ends drawn: 50 - 5 + 1 = 46 pixels.
        EXPECT_EQ(46, countBlack(area(d)->image()));
        // "Command2" leaves the dialog without storing, although a line has been drawn.
        click("Command2", d);
        settle();
    }
    // Cancel stores nothing.
    EXPECT_EQ(before, storedBytes("smooth"));
}

TEST_F(PictureEditorTest, TheTextMenuMovesTheSelectedTextThroughTheClipboard) {
    showBark();
    auto* d = edit("smooth");
    ASSERT_NE(nullptr, d);
    auto* text = find<QPlainTextEdit>("Text1", d);
    text->selectAll();
    trigger("mTCut", d);
    EXPECT_EQ("", text->toPlainText().toStdString());
    // The fixture has cleared the clipboard, so this text can only have come from the Cut.
    EXPECT_EQ("smooth", QApplication::clipboard()->text().toStdString());
    trigger("mTPaste", d);
    // Pasting does not use up the clipboard, and the text cursor stands behind the first copy, so
    // the second one follows it.
    trigger("mTPaste", d);
    EXPECT_EQ("smoothsmooth", text->toPlainText().toStdString());
    QApplication::clipboard()->clear();
    // Pasting from an empty clipboard does nothing and shows no message, unlike the picture's
    // Paste, which reports an error when there is no bitmap.
    trigger("mTPaste", d);
    EXPECT_EQ("smoothsmooth", text->toPlainText().toStdString());
    EXPECT_EQ("", prompter.take());
    EXPECT_EQ(QKeySequence("Ctrl+X"), action("mTCut", d)->shortcut());
}

}  // namespace
}  // namespace tarsel::testing
