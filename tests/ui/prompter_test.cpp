// The program's real message boxes and file dialog: whichever way they close,
// the window that was active before is active again.
#include "ui/prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/file_chooser.h"

namespace tarsel::ui {
namespace {

TEST(QtBoxes, TheOwnerIsTheActiveWindowAgainWhenABoxOrDialogCloses) {
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    QtPrompter prompter;
    QtFileChooser chooser;
    FileRequest request;
    request.title = "Open Database";
    const Case cases[] = {
        {"message", [&] { prompter.message("Shown", "Error"); }},
        {"confirm", [&] { EXPECT_FALSE(prompter.confirm("Delete it?", "Delete")); }},
        {"file dialog", [&] { EXPECT_FALSE(chooser.chooseFile(request)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget owner;
        owner.show();
        owner.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
        bool shown = false;
        QTimer::singleShot(0, [&] {
            if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                shown = box->parentWidget() == &owner;
                box->reject();  // the user cancels
            }
        });
        c.show();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &owner; }));
    }
}

// What stands where when no window is active: `show` opens the box or
// dialog; the first modal widget that appears is measured and closed.
struct Placed {
    QWidget* parent = nullptr;
    QPoint centre;
};
Placed placedBox(const std::function<void()>& show) {
    Placed placed;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            placed.parent = box->parentWidget();
            placed.centre = box->frameGeometry().center();
            box->reject();
        }
    });
    show();
    return placed;
}

TEST(QtBoxes, WithNoWindowActiveABoxOrDialogStandsOverTheMainWindow) {
    QWidget mainWindow;
    mainWindow.setGeometry(700, 500, 400, 300);
    QtPrompter prompter;
    QtFileChooser chooser;
    prompter.setMainWindow(&mainWindow);
    chooser.setMainWindow(&mainWindow);
    FileRequest request;
    request.title = "Open Database";
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"message", [&] { prompter.message("No more questions", "Error"); }},
        {"file dialog", [&] { EXPECT_FALSE(chooser.chooseFile(request)); }},
    };
    for (const auto& [name, show] : cases) {
        SCOPED_TRACE(name);
        QApplication::setActiveWindow(nullptr);
        ASSERT_EQ(nullptr, QApplication::activeWindow());
        const Placed placed = placedBox(show);
        EXPECT_EQ(&mainWindow, placed.parent);
    }
    const Placed box = placedBox(cases[0].second);
    EXPECT_TRUE(mainWindow.frameGeometry().contains(box.centre))
        << box.centre.x() << "," << box.centre.y();
}

// A settings error at start-up comes before the main window shows: the box
// stands in the middle of the screen, not in its corner.
TEST(QtBoxes, BeforeAnyWindowShowsABoxStandsMidScreen) {
    QWidget mainWindow;  // made, not yet shown
    QtPrompter prompter;
    prompter.setMainWindow(&mainWindow);
    const Placed placed = placedBox([&] { prompter.message("Cannot read the settings", "Error"); });
    EXPECT_EQ(nullptr, placed.parent);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((placed.centre - screenCentre).manhattanLength(), 4)
        << placed.centre.x() << "," << placed.centre.y();
}

}  // namespace
}  // namespace tarsel::ui
