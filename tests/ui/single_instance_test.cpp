// One copy per user: a second start is refused and brings the first copy's
// window to the front.
#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileInfo>
#include <QTest>
#include <QWidget>
#include <fstream>

#include "common/temp_dir.h"

namespace tarsel::testing {
namespace {

TEST(SingleInstance, ASecondStartIsRefusedAndBringsTheFirstCopyToTheFront) {
    TempDir dir;
    const QString base = QString::fromStdString((dir / "tarsel").string());
    app::SingleInstance first(base);
    ASSERT_TRUE(first.claim());
    QWidget mainWindow;
    QWidget other;
    first.setWindow(&mainWindow);
    mainWindow.show();
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    int asked = 0;
    QObject::connect(&first, &app::SingleInstance::anotherStart, [&] { ++asked; });

    app::SingleInstance second(base);
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &mainWindow; }));
}

TEST(SingleInstance, TheSocketADeadCopyLeftIsTakenOver) {
    TempDir dir;
    const QString base = QString::fromStdString((dir / "tarsel").string());
    {
        app::SingleInstance gone(base);
        ASSERT_TRUE(gone.claim());
    }
    // A copy that died leaves its socket file behind (its lock is stale).
    std::ofstream(dir / "tarsel.socket") << "";
    app::SingleInstance next(base);
    ASSERT_TRUE(next.claim());
    QWidget mainWindow;
    next.setWindow(&mainWindow);
    int asked = 0;
    QObject::connect(&next, &app::SingleInstance::anotherStart, [&] { ++asked; });
    app::SingleInstance later(base);
    EXPECT_FALSE(later.claim());
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked == 1; }));
}

}  // namespace
}  // namespace tarsel::testing
