// The program's real message boxes and file dialog: whichever way they close,
// the window that was active before is active again.
#include "ui/prompter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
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

TEST(QtBoxes, WithNoWindowActiveABoxStandsOverTheMainWindow) {
    QWidget mainWindow;
    mainWindow.setGeometry(700, 500, 400, 300);
    QtPrompter prompter;
    prompter.setMainWindow(&mainWindow);
    mainWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mainWindow));
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(nullptr, QApplication::activeWindow());
    QWidget* parent = nullptr;
    QPoint centre;
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            parent = box->parentWidget();
            centre = box->frameGeometry().center();
            box->accept();
        }
    });
    prompter.message("No more questions", "Error");
    EXPECT_EQ(&mainWindow, parent);
    EXPECT_TRUE(mainWindow.frameGeometry().contains(centre)) << centre.x() << "," << centre.y();
}

}  // namespace
}  // namespace tarsel::ui
