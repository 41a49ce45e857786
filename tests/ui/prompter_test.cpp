// The program's real message boxes and file dialog: whichever way they close,
// the window that was active before is active again.
#include "ui/prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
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

// The file dialog's button says what the request asks it to (New's says
// "Create"), and "Open" by default.
TEST(QtBoxes, TheFileDialogsButtonSaysWhatItDoes) {
    QtFileChooser chooser;
    for (const std::string button : {"Create", ""}) {
        FileRequest request;
        request.title = "New Database";
        request.acceptButton = button;
        QStringList shown;
        QTimer::singleShot(0, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                for (auto* b : dialog->findChildren<QPushButton*>())
                    if (b->isVisible()) shown << b->text();
                dialog->reject();
            }
        });
        EXPECT_FALSE(chooser.chooseFile(request));
        EXPECT_TRUE(shown.contains(button.empty() ? "&Open" : "Create"))
            << shown.join(",").toStdString();
        EXPECT_FALSE(shown.contains(button.empty() ? "Create" : "&Open"));
    }
}

// A report taller than its owner, whose owner stands at the top of the
// screen: centred over it, its title bar would be above the screen; it is
// kept on the screen, frame and all.
TEST(QtBoxes, AReportOverAWindowAtTheTopOfTheScreenStaysOnTheScreen) {
    QWidget owner;
    owner.setGeometry(300, 0, 300, 60);
    owner.show();
    owner.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&owner));
    QtPrompter prompter;
    QRect frame;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            frame = box->frameGeometry();
            box->accept();
        }
    });
    prompter.report(&owner, "made 1 key\nskipped 1: text characters", "Import");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame))
        << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    EXPECT_LE(std::abs(frame.center().x() - owner.frameGeometry().center().x()), 2);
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
