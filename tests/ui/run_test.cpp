// An identification run on the tree key, driven through the main window's
// widgets: Start, the answer buttons, the Enter key, branches, "&?", "S&kip",
// "B&est", the counts and the enabling of every command along the way.
#include <QKeyEvent>
#include <QMenuBar>
#include <filesystem>
#include <fstream>

#include "formats/delta_import.h"
#include "media/busy_pointer.h"
#include "ui/twips.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

using ui::BranchWindow;
using ui::Twips;

TEST_F(MainWindowTest, OpeningTheKeyEnablesStartAndTheWindowsMenu) {
    openTreeKey();
    EXPECT_EQ("Command1", runButtons());
    EXPECT_EQ("mFClose,mFExit", enabledItems("mFile"));
    EXPECT_EQ("mFile mWindows mHelp", enabled({"mFile", "mSpecifics", "mWindows", "mHelp"}));
    EXPECT_EQ("", prompter.take());
}

TEST_F(MainWindowTest, StartProposesTheBestQuestionAndCounts) {
    startRun();
    EXPECT_EQ("S&top", button("Command1")->text().toStdString());
    EXPECT_EQ("Sol = 5 Qst = 3", counts());
    EXPECT_EQ("Leaf", title());
    EXPECT_EQ("broad/branch*, needle/" + num("needle") + ", scale/" + num("scale"), rows());
    EXPECT_EQ("Command1 Command3(0) Command3(1) Command3(2) Command3(3) Command3(4) Command2",
              runButtons());
    EXPECT_EQ("mFExit", enabledItems("mFile"));
    EXPECT_EQ("mFile mWindows mHelp", enabled({"mFile", "mSpecifics", "mWindows", "mHelp"}));
    EXPECT_FALSE(media::isBusy());
}

TEST_F(MainWindowTest, TheButtonBAnswersWithTheExampleInRowOne) {
    startRun();
    click("Command3(1)");
    EXPECT_EQ(key.rn("needle"), answerOf("Leaf"));
    EXPECT_EQ("Sol = 1 Qst = 2", counts());
    // Only Pine is left; its Bark and Cones links are the open ones, and the
    // tie goes to the smaller record number.
    EXPECT_EQ("Bark", title());
    EXPECT_EQ("rough/" + num("rough") + "*, smooth/" + num("smooth") + ", -", rows());
    EXPECT_EQ("Command1 Command3(0) Command3(1) Command3(3) Command3(4) Command2", runButtons());
}

TEST_F(MainWindowTest, TabAndShiftTabPassTheGridByItsScrollBar) {
    startRun();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto focus = [] {
        QWidget* w = QApplication::focusWidget();
        return w != nullptr ? w->objectName().toStdString() : std::string("-");
    };
    find("Command2")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);  // Text1 is display only
    EXPECT_EQ("VScroll1", focus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ("Command1", focus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ("VScroll1", focus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ("Command2", focus());
}

TEST_F(MainWindowTest, EnterAnswersWithTheCurrentExample) {
    startRun();
    QTest::keyClick(find<QScrollBar>("VScroll1"), Qt::Key_Down);
    QTest::keyClick(find<QScrollBar>("VScroll1"), Qt::Key_Down);
    EXPECT_EQ("broad/branch, needle/" + num("needle") + ", scale/" + num("scale") + "*", rows());
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(key.rn("scale"), answerOf("Leaf"));
    EXPECT_EQ("Sol = 1 Qst = 2", counts());
}

TEST_F(MainWindowTest, AfterOpeningAndStartTheFocusIsOnTheExampleList) {
    openTreeKey();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Nothing is on display yet: the focus waits on Start.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == find("Command1"); }));
    click("Command1");
    EXPECT_EQ(find("VScroll1"), QApplication::focusWidget());
    EXPECT_TRUE(grid()->listFocus());
    find("Command2")->setFocus();
    EXPECT_FALSE(grid()->listFocus());
}

// Enter answers with the highlighted row wherever the focus is, so the keys
// that move the highlight do too; on a button they used to move the focus.
TEST_F(MainWindowTest, TheRowKeysMoveTheCurrentExampleWhereverTheFocusIs) {
    startRun();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const std::string broad = "broad/branch", needle = "needle/" + num("needle"),
                      scale = "scale/" + num("scale");
    const struct {
        Qt::Key key;
        std::string rows;
    } cases[] = {
        {Qt::Key_Down, broad + ", " + needle + "*, " + scale},
        {Qt::Key_End, broad + ", " + needle + ", " + scale + "*"},
        {Qt::Key_Up, broad + ", " + needle + "*, " + scale},
        {Qt::Key_Home, broad + "*, " + needle + ", " + scale},
        {Qt::Key_PageDown, broad + ", " + needle + ", " + scale + "*"},
        {Qt::Key_PageUp, broad + "*, " + needle + ", " + scale},
    };
    for (const char* focus : {"Command2", "Command3(4)", "Command1"}) {
        find(focus)->setFocus();
        for (const auto& c : cases) {
            QTest::keyClick(QApplication::focusWidget(), c.key);
            EXPECT_EQ(c.rows, rows())
                << focus << " " << QKeySequence(c.key).toString().toStdString();
            EXPECT_EQ(find(focus), QApplication::focusWidget());
        }
    }
    click("Command3(1)");  // needle: Bark is shown, the focus stays on B
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ("rough/" + num("rough") + ", smooth/" + num("smooth") + "*, -", rows());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(key.rn("smooth"), answerOf("Bark"));
}

TEST_F(MainWindowTest, TheRowKeysMoveTheCurrentExampleOfABranchWindow) {
    startRun();
    click("Command3(0)");  // broad
    BranchWindow* branch = window->branchWindows()[0];
    ASSERT_TRUE(QTest::qWaitForWindowActive(branch));
    EXPECT_TRUE(grid(branch)->listFocus());
    find("Command3(4)", branch)->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ("entire/" + num("entire") + ", lobed/branch*, -", rows(branch));
    EXPECT_EQ("broad/branch*, needle/" + num("needle") + ", scale/" + num("scale"), rows());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // lobed: a deeper branch
    ASSERT_EQ(2, window->branchWindows().size());
    EXPECT_EQ(key.rn("lobed"), window->branchWindows()[1]->branchExample());
}

TEST_F(MainWindowTest, AClickOnARowAnswersAndAClickOnAnEmptyRowDoesNot) {
    startRun();
    click("Command3(1)");  // needle: Bark is shown, with two examples
    clickRow(2);
    EXPECT_EQ(0, answerOf("Bark"));
    EXPECT_EQ("rough/" + num("rough") + ", smooth/" + num("smooth") + "*, -", rows());
    clickRow(0);
    EXPECT_EQ(key.rn("rough"), answerOf("Bark"));
    EXPECT_EQ("Cones", title());
}

TEST_F(MainWindowTest, ABranchAnswerTwoLevelsDeepClosesBothBranchWindows) {
    startRun();
    click("Command3(0)");  // broad leads into a branch
    ASSERT_EQ(1, window->branchWindows().size());
    BranchWindow* first = window->branchWindows()[0];
    EXPECT_EQ("Branch", first->windowTitle().toStdString());
    EXPECT_EQ("Form7", first->objectName().toStdString());
    EXPECT_EQ(window->pos() + Twips::point(280, 1000), first->pos());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == first; }));
    EXPECT_EQ("entire/" + num("entire") + "*, lobed/branch, -", rows(first));
    EXPECT_EQ("Command3(0) Command3(1) Command3(3) Command3(4)", runButtons(first));
    EXPECT_EQ(0, answerOf("Leaf"));

    click("Command3(1)", first);  // lobed: a deeper branch
    ASSERT_EQ(2, window->branchWindows().size());
    BranchWindow* second = window->branchWindows()[1];
    EXPECT_EQ(first->pos() + Twips::point(300, 300), second->pos());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == second; }));
    EXPECT_EQ("palmate/" + num("palmate") + "*, pinnate/" + num("pinnate") + ", -", rows(second));

    clickRow(1, second);  // pinnate
    EXPECT_EQ(key.rn("pinnate"), answerOf("Leaf"));
    EXPECT_EQ("Sol = 1 Qst = 2", counts());
    EXPECT_TRUE(window->branchWindows().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    EXPECT_EQ("", prompter.take());
}

TEST_F(MainWindowTest, ClearInABranchWindowActsOnItsQuestionAndKeepsItOpen) {
    startRun();
    click("Command3(0)");
    BranchWindow* branch = window->branchWindows()[0];
    click("Command3(4)", branch);  // skip Leaf: every Leaf link is skipped
    EXPECT_EQ(5, window->database()->scalar("select count(*) from link where tof = 3 and qst = ?",
                                            {key.rn("Leaf")}));
    EXPECT_EQ(1, window->branchWindows().size());
    EXPECT_NE("Leaf", title());
    click("Command3(3)", branch);  // clear Leaf: open again
    EXPECT_EQ(0, window->database()->scalar("select count(*) from link where tof <> 0"));
    EXPECT_EQ(1, window->branchWindows().size());
    EXPECT_EQ("Leaf", title());
}

TEST_F(MainWindowTest, SkipProposesAnotherQuestionAndClearBringsItBack) {
    startRun();
    click("Command3(4)");
    EXPECT_EQ("Bark", title());
    EXPECT_EQ("Sol = 5 Qst = 3", counts());  // skip and clear never count
    click("Command3(4)");
    EXPECT_EQ("Cones", title());
    click("Command3(3)");  // clear Cones: still the best open question
    EXPECT_EQ("Cones", title());
    click("Command3(4)");  // everything skipped now
    EXPECT_EQ("Error: No more questions", prompter.take());
    EXPECT_EQ("Cones", title());
}

TEST_F(MainWindowTest, AnsweringEveryQuestionEndsWithNoMoreQuestions) {
    startRun();
    click("Command3(1)");  // Leaf: needle
    click("Command3(0)");  // Bark: rough
    EXPECT_EQ("Cones", title());
    click("Command3(1)");  // Cones: yes
    EXPECT_EQ("Error: No more questions", prompter.take());
    EXPECT_EQ("Sol = 1 Qst = 0", counts());
    EXPECT_EQ("Cones", title());
    click("Command2");  // Best: still nothing left
    EXPECT_EQ("Error: No more questions", prompter.take());
    EXPECT_EQ("Cones", title());
}

// With BestRule FEWEST, Fir (described exactly as Pine) and Pine cannot be
// told apart once Leaf is answered: the window says so instead of proposing
// Bark and Cones, which separate nothing. The setting is read at each use.
TEST_F(MainWindowTest, FewestRuleSaysWhenTheRemainingSolutionsCannotBeToldApart) {
    {
        auto db = keydb::KeyDatabase::open(key.file());
        db->exec("insert into info (which, title) values (0, 'Fir')");
        db->exec("insert into link (qst, sub, sol) values (?, ?, ?), (?, ?, ?), (?, ?, ?)",
                 {key.rn("Leaf"), key.rn("needle"), db->lastInsertRowid(), key.rn("Bark"),
                  key.rn("rough"), db->lastInsertRowid(), key.rn("Cones"), key.rn("yes"),
                  db->lastInsertRowid()});
    }
    settings->setVar("BestRule", "FEWEST");
    startRun();
    EXPECT_EQ("Leaf", title());
    click("Command3(1)");  // needle: Pine and Fir
    EXPECT_EQ(
        "Error: The remaining solutions cannot be told apart by the questions left:\nFir\nPine",
        prompter.take());
    EXPECT_EQ("Sol = 2 Qst = 2", counts());
    EXPECT_EQ("Leaf", title());

    settings->setVar("BestRule", "SPREAD");
    click("Command2");
    EXPECT_EQ("Bark", title());
    EXPECT_EQ("", prompter.take());
}

TEST_F(MainWindowTest, BestPutsTheBestQuestionBackOnDisplay) {
    startRun();
    window->initGrid(key.rn("Cones"), "Cones", keydb::RecordKind::Question);
    EXPECT_EQ("Cones", title());
    click("Command2");
    EXPECT_EQ("Leaf", title());
    EXPECT_FALSE(media::isBusy());
}

TEST_F(MainWindowTest, StopRestoresTheButtonsAndKeepsTheRunsStates) {
    startRun();
    click("Command3(1)");
    click("Command1");
    EXPECT_EQ("S&tart", button("Command1")->text().toStdString());
    EXPECT_EQ(" ", counts());
    EXPECT_EQ("Command1", runButtons());
    EXPECT_EQ("mFClose,mFExit", enabledItems("mFile"));
    EXPECT_EQ("mFile mSpecifics mWindows mHelp",
              enabled({"mFile", "mSpecifics", "mWindows", "mHelp"}));
    EXPECT_EQ(key.rn("needle"), answerOf("Leaf"));
    click("Command1");  // a new run forgets the last one
    EXPECT_EQ(0, answerOf("Leaf"));
    EXPECT_EQ("Sol = 5 Qst = 3", counts());
}

TEST_F(MainWindowTest, ASolutionOnDisplayDisablesTheRunButtonsAndAnswersNothing) {
    startRun();
    window->initGrid(key.rn("Pine"), "Pine", keydb::RecordKind::Solution);
    EXPECT_EQ("Pine", title());
    EXPECT_EQ("", runButtons());
    EXPECT_EQ("-*, -, -", rows());  // the trees carry no examples of their own
    window->initGrid(key.rn("Bark"), "Bark", keydb::RecordKind::Question);
    EXPECT_EQ("Command1 Command3(0) Command3(1) Command3(3) Command3(4) Command2", runButtons());
}

TEST_F(MainWindowTest, ExamplesOfASolutionRecordNothing) {
    {
        auto db = keydb::KeyDatabase::open(key.file());
        db->exec("insert into subi (subno, text) values (?, 'tall')", {key.rn("Pine")});
    }
    startRun();
    window->initGrid(key.rn("Pine"), "Pine", keydb::RecordKind::Solution);
    EXPECT_EQ("tall/" + std::to_string(window->database()->scalar("select max(recno) from subi")) +
                  "*, -, -",
              rows());
    clickRow(0);
    EXPECT_EQ("Sol = 5 Qst = 3", counts());
    EXPECT_EQ(0, window->database()->scalar("select count(*) from link where tof <> 0"));
}

TEST_F(MainWindowTest, OutsideARunAClickOnlyMovesAndADoubleClickOpensABranch) {
    openTreeKey();
    window->initGrid(key.rn("Leaf"), "Leaf", keydb::RecordKind::Question);
    EXPECT_EQ("mFile mSpecifics mWindows mHelp",
              enabled({"mFile", "mSpecifics", "mWindows", "mHelp"}));
    clickRow(2);
    EXPECT_EQ("broad/branch, needle/" + num("needle") + ", scale/" + num("scale") + "*", rows());
    doubleClickRow(2);  // scale leads nowhere
    EXPECT_TRUE(window->branchWindows().isEmpty());
    doubleClickRow(0);  // broad
    ASSERT_EQ(1, window->branchWindows().size());
    BranchWindow* branch = window->branchWindows()[0];
    EXPECT_EQ("", runButtons(branch));
    clickRow(1, branch);  // lobed: viewing only
    EXPECT_EQ(1, window->branchWindows().size());
    EXPECT_EQ(0, answerOf("Leaf"));
}

// During a run the first click of a double-click picks the row; the second
// press and release belong to it and reach neither the Branch window the
// click opened (it lies under the pointer) nor the next question's rows.
TEST_F(MainWindowTest, ADoubleClickDuringARunDoesNoMoreThanItsFirstClick) {
    startRun();
    doubleClickRow(0);  // broad: one Branch window, nothing answered
    ASSERT_EQ(1, window->branchWindows().size());
    BranchWindow* first = window->branchWindows()[0];
    EXPECT_EQ(key.rn("broad"), first->branchExample());
    EXPECT_TRUE(first->geometry().contains(grid()->viewport()->mapToGlobal(
        grid()->visualRect(grid()->model()->index(0, 0)).center())));
    EXPECT_EQ("entire/" + num("entire") + "*, lobed/branch, -", rows(first));
    EXPECT_EQ(0, answerOf("Leaf"));
    EXPECT_EQ("Sol = 5 Qst = 3", counts());

    doubleClickRow(1, first);  // lobed: one deeper window, still nothing answered
    ASSERT_EQ(2, window->branchWindows().size());
    EXPECT_EQ(key.rn("lobed"), window->branchWindows()[1]->branchExample());
    EXPECT_EQ(0, answerOf("Leaf"));

    doubleClickRow(0, window->branchWindows()[1]);  // palmate: answered once
    EXPECT_EQ(key.rn("palmate"), answerOf("Leaf"));
    EXPECT_TRUE(window->branchWindows().isEmpty());
    EXPECT_EQ("Sol = 1 Qst = 2", counts());
    EXPECT_EQ("", prompter.take());
}

// Near the top left of row A the Branch window's menu "&Branch" comes to lie
// under the pointer: it does not open.
TEST_F(MainWindowTest, TheRestOfADoubleClickReachesNothingInTheWindowItOpened) {
    startRun();
    const QPoint firstMenu =
        window->menuBar()->actionGeometry(window->menuBar()->actions()[0]).center();
    const QPoint at = window->pos() + Twips::point(280, 1000) + firstMenu;
    ASSERT_EQ(0, grid()->rowAt(grid()->viewport()->mapFromGlobal(at).y()));
    doubleClickAt(at);
    ASSERT_EQ(1, window->branchWindows().size());
    QMenuBar* bar = window->branchWindows()[0]->menuBar();
    EXPECT_EQ(bar->actions()[0], bar->actionAt(bar->mapFromGlobal(at)));
    EXPECT_EQ(nullptr, QApplication::activePopupWidget());
    EXPECT_EQ(0, answerOf("Leaf"));
}

TEST_F(MainWindowTest, ADoubleClickOnALeafRowAnswersOnceAndOpensNothing) {
    startRun();
    window->initGrid(key.rn("Bark"), "Bark", keydb::RecordKind::Question);
    doubleClickRow(0);  // rough; Leaf comes next, with broad in row A
    EXPECT_EQ(key.rn("rough"), answerOf("Bark"));
    EXPECT_EQ("Leaf", title());
    EXPECT_EQ(0, answerOf("Leaf"));
    EXPECT_TRUE(window->branchWindows().isEmpty());
    EXPECT_EQ("Sol = 3 Qst = 2", counts());
}

TEST_F(MainWindowTest, OutsideARunADoubleClickInABranchWindowOpensOneDeeperWindow) {
    openTreeKey();
    window->initGrid(key.rn("Leaf"), "Leaf", keydb::RecordKind::Question);
    doubleClickRow(0);
    ASSERT_EQ(1, window->branchWindows().size());
    doubleClickRow(1, window->branchWindows()[0]);  // lobed
    ASSERT_EQ(2, window->branchWindows().size());
    EXPECT_EQ(key.rn("lobed"), window->branchWindows()[1]->branchExample());
    EXPECT_EQ(0, answerOf("Leaf"));
}

TEST_F(MainWindowTest, ActivatingTheMainWindowClosesEveryBranchWindow) {
    openTreeKey();
    window->initGrid(key.rn("Leaf"), "Leaf", keydb::RecordKind::Question);
    doubleClickRow(0);
    BranchWindow* first = window->branchWindows()[0];
    first->openBranch();  // entire: no branch yet, still a window
    ASSERT_EQ(2, window->branchWindows().size());
    QWidget* branch = window->branchWindows()[1];
    branch->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == branch; }));
    window->activateWindow();  // the user clicks the main window
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    EXPECT_TRUE(window->branchWindows().isEmpty());
}

TEST_F(MainWindowTest, BranchTopClosesAllAndCloseOnlyItsOwnWindow) {
    openTreeKey();
    window->initGrid(key.rn("Leaf"), "Leaf", keydb::RecordKind::Question);
    doubleClickRow(0);
    BranchWindow* first = window->branchWindows()[0];
    EXPECT_EQ("", runButtons(first));  // outside a run the buttons are off
    first->openBranch();
    first->openBranch();
    ASSERT_EQ(3, window->branchWindows().size());
    QWidget* third = window->branchWindows()[2];
    third->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == third; }));
    action("mBClose", third)->trigger();
    EXPECT_EQ(2, window->branchWindows().size());
    QWidget* second = window->branchWindows()[1];
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == second; }));
    action("mBTop", second)->trigger();
    EXPECT_TRUE(window->branchWindows().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));
}

TEST_F(MainWindowTest, TheBranchMenuOffersEditingOnlyWithExamples) {
    openTreeKey();
    window->initGrid(key.rn("Leaf"), "Leaf", keydb::RecordKind::Question);
    doubleClickRow(0);
    BranchWindow* branch = window->branchWindows()[0];
    EXPECT_EQ("mBAdd,mBEdit,mBDelete,mBBranch,mBClose,mBTop", enabledItems("mBranch", branch));
    branch->openBranch();  // entire has no branch: an empty list
    BranchWindow* empty = window->branchWindows()[1];
    EXPECT_EQ("-*, -, -", rows(empty));
    EXPECT_EQ("mBAdd,mBClose,mBTop", enabledItems("mBranch", empty));
}

TEST_F(MainWindowTest, TheExamplesMenuOffersEditingOnlyWithExamples) {
    openTreeKey();
    window->initGrid(key.rn("Leaf"), "Leaf", keydb::RecordKind::Question);
    EXPECT_EQ("mSAdd,mSEdit,mSDelete,mSBranch", enabledItems("mSpecifics"));
    window->initGrid(key.rn("Oak"), "Oak", keydb::RecordKind::Solution);
    EXPECT_EQ("mSAdd", enabledItems("mSpecifics"));
    action("mSBranch")->trigger();  // nothing to open a branch for
    EXPECT_TRUE(window->branchWindows().isEmpty());
}

TEST_F(MainWindowTest, AnAccessKeyOfAButtonAndAMenuPressesTheButtonWhileItIsEnabled) {
    // Alt+E: "B&est" and the menu "&Examples"; Alt+B in a Branch window: "&B"
    // and the menu "&Branch". Leaf is on display, or Cones for Best to move from.
    struct Case {
        const char* form;
        bool inRun;
        Qt::Key key;
        const char* effect;  // an open menu, the title on display, the Branch windows
    };
    // (Qt hands an ambiguous key to its owners in turn, so the cases
    // alternate keys: each starts with the first owner.)
    for (const Case& c : {Case{"Form7", false, Qt::Key_B, "menu mBranch, Leaf, 1"},
                          Case{"Form1", true, Qt::Key_E, "Leaf, 0"},  // Best
                          Case{"Form7", true, Qt::Key_B, "Leaf, 2"},  // lobed
                          Case{"Form1", false, Qt::Key_E, "menu mSpecifics, Leaf, 0"}}) {
        SCOPED_TRACE(std::string(c.form) + (c.inRun ? " in a run" : ""));
        window = std::make_unique<ui::MainWindow>(*settings, prompter, chooser);
        window->load();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        openTreeKey();
        if (c.inRun) click("Command1");
        const char* shown = std::string(c.form) == "Form1" && c.inRun ? "Cones" : "Leaf";
        window->initGrid(key.rn(shown), shown, keydb::RecordKind::Question);
        QWidget* target = window.get();
        if (std::string(c.form) == "Form7") {
            if (c.inRun) {
                click("Command3(0)");  // broad
            } else {
                doubleClickRow(0);
            }
            ASSERT_EQ(1, window->branchWindows().size());
            target = window->branchWindows()[0];
        }
        target->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(target));
        QApplication::processEvents();  // the menu bar takes its keys when it is laid out
        QTest::keyClick(target, c.key, Qt::AltModifier);
        QTest::qWait(300);  // a pressed button clicks a moment later
        std::string effect;
        if (QWidget* popup = QApplication::activePopupWidget()) {
            effect = "menu " + popup->objectName().toStdString() + ", ";
            popup->close();
        }
        effect += title() + ", " + std::to_string(window->branchWindows().size());
        EXPECT_EQ(c.effect, effect);
        EXPECT_EQ("", prompter.take());
    }
}

TEST_F(MainWindowTest, TheKeyGetsTheStatesOnceTheWindowIsIdle) {
    startRun();
    click("Command3(1)");
    EXPECT_EQ("Sol = 1 Qst = 2", counts());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->runSession()->writePending(); }));
    keydb::KeyDatabase::AsStored asTheFileHoldsIt(*window->database());
    EXPECT_EQ(key.rn("needle"), answerOf("Leaf"));
}

TEST_F(MainWindowTest, ClosingTheKeyWritesTheStatesFirst) {
    startRun();
    // Answer and Stop with no idle moment between: nothing is written yet.
    window->command([&] {
        window->markDB(key.rn("Leaf"), key.rn("needle"));
        window->toggleRun();
    });
    ASSERT_TRUE(window->runSession()->writePending());
    trigger("mFClose");
    ASSERT_FALSE(window->keyOpen()) << prompter.take();
    auto db = keydb::KeyDatabase::open(key.path());
    EXPECT_EQ(key.rn("needle"),
              db->scalar("select answ1 from info where recno = ?", {key.rn("Leaf")}));
    EXPECT_EQ(1, db->scalar("select count(*) from info where which = 0 and answ1 < 2"));
}

TEST_F(MainWindowTest, AFailingWriteBehindShowsTheEnginesTextAndTheKeyKeepsTheEarlierStates) {
    startRun();
    // Start's states are written before the trigger goes in (its statement
    // completes the writing first).
    window->database()->exec(
        "create trigger refuse before update on info begin select raise(abort, 'the disk is "
        "full'); end");
    click("Command3(1)");
    EXPECT_EQ("Sol = 1 Qst = 2", counts());  // the answer is shown all the same
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompter.boxes.empty(); }));
    const std::string box = prompter.take();
    EXPECT_EQ(0u, box.rfind("Error: ", 0)) << box;
    EXPECT_NE(std::string::npos, box.find("the disk is full")) << box;
    QTest::qWait(50);
    EXPECT_EQ("", prompter.take());  // shown once, not at every idle moment
    keydb::KeyDatabase::AsStored asTheFileHoldsIt(*window->database());
    EXPECT_EQ(0, answerOf("Leaf"));
    EXPECT_FALSE(media::isBusy());
}

// A number typed while a numeric question is on display (leaf length cut at
// 2.5, 3 and 5 mm) gathers, and Enter answers with the range that holds it;
// a value on each side of a boundary.
TEST_F(MainWindowTest, ANumberTypedAnswersANumericQuestionWithItsRange) {
    const std::filesystem::path data = dir / "leaf";
    std::filesystem::create_directories(data);
    std::ofstream(data / "specs") << "*CHARACTER TYPES 1,RN\n";
    std::ofstream(data / "chars") << "*CHARACTER LIST\n#1. leaf length/ mm/\n";
    std::ofstream(data / "items")
        << "*ITEM DESCRIPTIONS\n# A/ 1,1-2\n# B/ 1,3-4\n# C/ 1,5-8\n# D/ 1,2.5/6\n";
    // Examples 1-4: below 2.5, 2.5–3, 3–5, 5 mm or more.
    struct Case {
        const char* typed;
        std::int64_t example;
    };
    int n = 0;
    for (const Case& c : {Case{"2.4", 1}, Case{"2.5", 2}, Case{"4.99", 3}, Case{"5", 4}}) {
        const std::filesystem::path leaf = dir / ("leaf" + std::to_string(++n) + ".mdb");
        formats::importDelta(data, leaf);
        chooser.answers.push_back(leaf);
        trigger("mFOpen");
        ASSERT_TRUE(window->keyOpen()) << prompter.take();
        click("Command1");
        ASSERT_EQ("leaf length", title());
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(c.example, window->database()->scalar("select answ1 from info where recno = 1"))
            << c.typed;
        // The only question answered, the run has no more.
        EXPECT_EQ("Error: No more questions", prompter.take()) << c.typed;
        click("Command1");  // Stop
        trigger("mFClose");
    }
}

}  // namespace
}  // namespace tarsel::testing
