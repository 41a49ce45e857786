// Branch windows under a real window manager (twm on Xvfb, started by
// under_window_manager.sh): the window manager frames each window, and a
// Branch window must still open with its frame at the designed offset from
// its opener's frame. Skipped on the offscreen platform, which has no frames.
#include <QGuiApplication>

#include "ui/twips.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

class WindowManagerTest : public MainWindowTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb")
            GTEST_SKIP() << "needs a window manager: run by under_window_manager.sh";
    }
    int rowOf(const std::string& text, QWidget* in = nullptr) {
        ui::PagedGrid* g = grid(in);
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->cellText(r, 0).toStdString() == text) return r;
        return -1;
    }
    void answer(const std::string& example, QWidget* in = nullptr) {
        const int row = rowOf(example, in);
        ASSERT_GE(row, 0) << example;
        click(("Command3(" + std::to_string(row) + ")").c_str(), in);
        QTest::qWait(100);
    }
    // Waits until the window manager has framed `w` (its frame is larger
    // than its client area) and the frame has stopped moving.
    static QRect framedGeometry(QWidget* w) {
        QRect last;
        for (int i = 0; i < 100; ++i) {
            QTest::qWait(50);
            const QRect now = w->frameGeometry();
            if (now != w->geometry() && now == last) return now;
            last = now;
        }
        return w->frameGeometry();
    }
};

// Answering "broad" opens a Branch window 1000 twips below and 280 right of
// the main window; "lobed" in it a second one 300 twips below and right of
// the first: frames included, whatever the frame of the window manager.
TEST_F(WindowManagerTest, BranchWindowsOpenAtTheirOffsetFromTheOpenersFrame) {
    const QRect main = framedGeometry(window.get());
    ASSERT_NE(main, window->geometry()) << "the window manager drew no frame";
    startRun();
    ASSERT_EQ("Leaf", title());
    answer("broad");
    ASSERT_EQ(1, window->branchWindows().size());
    ui::BranchWindow* first = window->branchWindows()[0];
    const QRect firstFrame = framedGeometry(first);
    EXPECT_EQ(main.topLeft() + ui::Twips::point(280, 1000), firstFrame.topLeft());

    answer("lobed", first);
    ASSERT_EQ(2, window->branchWindows().size());
    ui::BranchWindow* second = window->branchWindows()[1];
    EXPECT_EQ(firstFrame.topLeft() + ui::Twips::point(300, 300), framedGeometry(second).topLeft());
}

}  // namespace
}  // namespace tarsel::testing
