// Taking steps of a run back in the program: Ctrl+Z and Ctrl+Shift+Z pressed
// on the main window, and the Questions window's "Forget this answer" chosen
// by a right-click and a click on the menu item.
#include <QContextMenuEvent>
#include <QMenu>

#include "ui/title_list_window.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

class UndoTest : public MainWindowTest {
protected:
    void press(int key, Qt::KeyboardModifiers modifiers) {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }
    ui::QuestionsWindow* questionsWindow() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* q = qobject_cast<ui::QuestionsWindow*>(w);
            if (q != nullptr && !q->isUnloaded()) return q;
        }
        return nullptr;
    }
    // The row of the Questions window that shows `title`; -1 when none.
    int rowOf(ui::QuestionsWindow* w, const std::string& title) {
        ui::PagedGrid* g = grid(w);
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->cellText(r, 0).toStdString() == title) return r;
        return -1;
    }
    // A right-click on row `row` of the Questions window; the context menu
    // when it opened.
    QMenu* rightClick(ui::QuestionsWindow* w, int row) {
        ui::PagedGrid* g = grid(w);
        const QPoint at = g->visualRect(g->model()->index(row, 0)).center();
        QTest::mousePress(g->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(g->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, g->viewport()->mapToGlobal(at));
        QApplication::sendEvent(g->viewport(), &menuEvent);
        QMenu* menu = w->contextMenu();
        return QTest::qWaitFor([&] { return menu->isVisible(); }, 1000) ? menu : nullptr;
    }
};

TEST_F(UndoTest, CtrlZTakesTheLastAnswerBackAndCtrlShiftZGivesItAgain) {
    startRun();
    EXPECT_EQ("", enabledItems("mEdit"));
    click("Command3(1)");  // Leaf: needle
    ASSERT_EQ(key.rn("needle"), answerOf("Leaf"));
    ASSERT_EQ("Sol = 1 Qst = 2", counts());
    EXPECT_EQ("mEUndo", enabledItems("mEdit"));

    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(0, answerOf("Leaf"));
    EXPECT_EQ("Sol = 5 Qst = 3", counts());
    EXPECT_EQ("Leaf", title());
    EXPECT_EQ("mERedo", enabledItems("mEdit"));
    // Nothing before Start: a second Ctrl+Z changes nothing.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ("Sol = 5 Qst = 3", counts());

    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(key.rn("needle"), answerOf("Leaf"));
    EXPECT_EQ("Sol = 1 Qst = 2", counts());
    EXPECT_EQ("Bark", title());
    EXPECT_EQ("", prompter.take());
}

TEST_F(UndoTest, ForgetThisAnswerKeepsTheOtherAnswers) {
    startRun();
    click("Command3(1)");  // Leaf: needle
    ASSERT_EQ("Bark", title());
    click("Command3(0)");  // Bark: rough
    ASSERT_EQ(key.rn("rough"), answerOf("Bark"));
    trigger("mWQuestions");
    ui::QuestionsWindow* w = questionsWindow();
    ASSERT_NE(nullptr, w);

    // An unanswered question offers no menu.
    const int cones = rowOf(w, "Cones");
    ASSERT_GE(cones, 0);
    EXPECT_EQ(nullptr, rightClick(w, cones));

    const int leaf = rowOf(w, "Leaf");
    ASSERT_GE(leaf, 0);
    QMenu* menu = rightClick(w, leaf);
    ASSERT_NE(nullptr, menu);
    QAction* forget = action("mQForget", w);
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(forget).center());
    QApplication::processEvents();
    EXPECT_EQ(0, answerOf("Leaf"));
    EXPECT_EQ(key.rn("rough"), answerOf("Bark"));
    EXPECT_EQ("", prompter.take());
}

}  // namespace
}  // namespace tarsel::testing
