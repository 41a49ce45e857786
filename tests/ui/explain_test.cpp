// What the program says is left at the end of a run, and the Solutions
// window's explanations: "Why was it eliminated?" and "How do they differ?"
// from its grid's context menu, driven by right-clicks and menu clicks; with
// a tolerance, the mismatches of the solutions kept despite them.
#include <QContextMenuEvent>
#include <QMenu>
#include <QPointer>

#include "ui/explain_dialog.h"
#include "ui/title_list_window.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

class ExplainTest : public MainWindowTest {
protected:
    ui::SolutionsWindow* solutionsWindow() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* s = qobject_cast<ui::SolutionsWindow*>(w);
            if (s != nullptr && !s->isUnloaded()) return s;
        }
        return nullptr;
    }
    // A right-click on row `row` of the Solutions window, then a click on
    // item `item` of the context menu it opens.
    void chooseFromContextMenu(int row, const char* item) {
        ui::SolutionsWindow* w = solutionsWindow();
        ASSERT_NE(nullptr, w);
        ui::PagedGrid* g = grid(w);
        const QPoint at = g->visualRect(g->model()->index(row, 0)).center();
        QTest::mousePress(g->viewport(), Qt::RightButton, {}, at);
        QTest::mouseRelease(g->viewport(), Qt::RightButton, {}, at);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, g->viewport()->mapToGlobal(at));
        QApplication::sendEvent(g->viewport(), &menuEvent);
        QMenu* menu = w->contextMenu();
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }));
        QAction* a = action(item, w);
        ASSERT_TRUE(a->isEnabled()) << item;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
        QApplication::processEvents();
    }
    // The explanation dialog `name` opened from the Solutions window, as
    // "message [rows]"; closes it.
    std::string takeDialog(const char* name) {
        auto* d = solutionsWindow()->findChild<ui::ExplainDialog*>(name);
        if (d == nullptr) return "(none)";
        std::string out = d->message().toStdString();
        const std::string rows = d->rowsText().toStdString();
        if (!rows.empty()) out += " [" + rows + "]";
        d->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return out;
    }
    // A click on the answer button of the row that shows `example` in the
    // main window.
    void answerWith(const std::string& example) {
        ui::PagedGrid* g = grid();
        for (int r = 0; r < g->rowCount(); ++r) {
            if (g->cellText(r, 0).toStdString() != example) continue;
            click(("Command3(" + std::to_string(r) + ")").c_str());
            return;
        }
        ADD_FAILURE() << example << " is not shown: " << rows();
    }
    void addExampleOf(const std::string& owner, const std::string& text) {
        auto db = keydb::KeyDatabase::open(key.file());
        db->exec("insert into subi (subno, text) values (?, ?)", {key.rn(owner), text});
    }
};

// Fewest-left stops when one solution is left: it is put on display with its
// own examples and named where "No more questions" was said; Stop stays.
TEST_F(ExplainTest, TheLastSolutionLeftIsShownAndNamed) {
    addExampleOf("Pine", "tall");
    settings->setVar("BestRule", "FEWEST");
    startRun();
    EXPECT_EQ("Leaf", title());
    click("Command3(1)");  // needle: only Pine
    EXPECT_EQ("Identified: Identified: Pine", prompter.take());
    EXPECT_EQ("Pine", title());
    EXPECT_EQ(keydb::RecordKind::Solution, window->shownKind());
    EXPECT_EQ("tall/" + std::to_string(window->database()->scalar("select max(recno) from subi")) +
                  "*, -, -",
              rows());
    EXPECT_EQ("Sol = 1 Qst = 2", counts());
    EXPECT_EQ("Command1", runButtons());
    click("Command1");  // Stop
    EXPECT_EQ("S&tart", button("Command1")->text().toStdString());

    // Without the warning the solution is still put on display, silently;
    // the key's own ranking goes on proposing questions instead.
    settings->setVar("WarnNoQuestions", "OFF");
    click("Command1");
    click("Command3(1)");
    EXPECT_EQ("Pine", title());
    EXPECT_EQ("", prompter.take());
    settings->setVar("BestRule", "SPREAD");
    click("Command1");
    click("Command1");
    click("Command3(1)");
    EXPECT_EQ("Bark", title());
}

// The look-ahead rule ends a run as fewest-left does.
TEST_F(ExplainTest, TheLookAheadRuleNamesTheLastSolutionToo) {
    settings->setVar("BestRule", "AHEAD");
    startRun();
    EXPECT_EQ("Leaf", title());  // it tells all five apart at once
    click("Command3(1)");        // needle
    EXPECT_EQ("Identified: Identified: Pine", prompter.take());
    EXPECT_EQ("Pine", title());
    EXPECT_EQ("Command1", runButtons());
}

TEST_F(ExplainTest, WhyWasItEliminatedListsTheAnswersThatDroppedIt) {
    openTreeKey();
    trigger("mWSolutions");
    // Rows by title: Beech, Cypress, Maple, Oak, Pine.
    chooseFromContextMenu(0, "mSWhy");
    EXPECT_EQ("No identification run is going on: Beech has been eliminated by nothing.",
              takeDialog("ExplainWhy"));

    click("Command1");
    chooseFromContextMenu(0, "mSWhy");
    EXPECT_EQ("No run: no question has been answered, so Beech is still possible.",
              takeDialog("ExplainWhy"));
    click("Command3(1)");  // Leaf: needle
    click("Command3(0)");  // Bark: rough
    chooseFromContextMenu(0, "mSWhy");
    EXPECT_EQ(
        "Beech was eliminated by these answers: [Bark | rough | smooth; Leaf | needle | entire]",
        takeDialog("ExplainWhy"));
    chooseFromContextMenu(4, "mSWhy");
    EXPECT_EQ("Pine was not eliminated: it is still possible.", takeDialog("ExplainWhy"));
    EXPECT_EQ("Pine", title());  // the right-click made it the current record
    EXPECT_EQ("", prompter.take());
}

TEST_F(ExplainTest, HowDoTheyDifferListsTheQuestionsThatTellThemApart) {
    openTreeKey();
    trigger("mWSolutions");
    chooseFromContextMenu(4, "mSMark");    // Pine
    chooseFromContextMenu(1, "mSDiffer");  // Cypress
    EXPECT_EQ(
        "These questions tell Pine and Cypress apart (always: no example is shared, so "
        "every answer keeps at most one of them): [Leaf | needle | scale | yes]",
        takeDialog("ExplainDifferences"));
    chooseFromContextMenu(3, "mSDiffer");  // Oak: Leaf and Cones
    EXPECT_EQ(
        "These questions tell Pine and Oak apart (always: no example is shared, so every "
        "answer keeps at most one of them): [Cones | yes | no | yes; Leaf | needle | "
        "pinnate | yes]",
        takeDialog("ExplainDifferences"));

    // With the same solution twice there is nothing to compare.
    chooseFromContextMenu(4, "mSWhy");
    takeDialog("ExplainWhy");
    EXPECT_FALSE(action("mSDiffer", solutionsWindow())->isEnabled());
    solutionsWindow()->contextMenu()->close();

    // The dialog belongs to the window that opened it and goes with it.
    chooseFromContextMenu(1, "mSDiffer");
    QPointer<ui::ExplainDialog> dialog =
        solutionsWindow()->findChild<ui::ExplainDialog*>("ExplainDifferences");
    ASSERT_FALSE(dialog.isNull());
    EXPECT_EQ(solutionsWindow(), dialog->parentWidget());
    solutionsWindow()->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// Pine misread as scale-leaved: with a tolerance of 1 it stays, and the
// Solutions window says how many answers disagree with each solution still
// possible; why lists them.
TEST_F(ExplainTest, ASolutionKeptDespiteAWrongAnswerShowsItsMismatches) {
    settings->setVar("Tolerance", "1");
    openTreeKey();
    trigger("mWSolutions");
    ui::SolutionsWindow* solutions = solutionsWindow();
    click("Command1");
    EXPECT_EQ("Leaf", title());
    answerWith("scale");
    EXPECT_EQ("Sol = 5 Qst = 2", counts());
    EXPECT_EQ("Beech/? (1)*, Cypress/True, Maple/? (1), Oak/? (1), Pine/? (1), -, -, -",
              rows(solutions));
    EXPECT_EQ("Still possible despite 1 mismatch",
              grid(solutions)->cellToolTip(4, 2).toStdString());
    EXPECT_EQ("", grid(solutions)->cellToolTip(1, 2).toStdString());
    EXPECT_EQ("Bark", title());
    EXPECT_EQ("rough/" + num("rough") + "*, smooth/" + num("smooth") + ", -", rows());
    QTest::keyClick(window.get(), Qt::Key_Return);  // rough, the current example
    EXPECT_EQ("Cones", title());
    answerWith("yes");
    EXPECT_EQ("Sol = 2 Qst = 0", counts());
    EXPECT_EQ("Beech/False*, Cypress/True, Maple/False, Oak/False, Pine/True (1), -, -, -",
              rows(solutions));
    EXPECT_EQ("Error: No more questions", prompter.take());

    chooseFromContextMenu(4, "mSWhy");
    EXPECT_EQ(
        "Pine was not eliminated: 1 mismatch (tolerance 1). These answers disagree with it: "
        "[Leaf | scale | needle]",
        takeDialog("ExplainWhy"));
    chooseFromContextMenu(3, "mSWhy");
    EXPECT_EQ("Oak was eliminated by these answers: [Cones | yes | no; Leaf | scale | pinnate]",
              takeDialog("ExplainWhy"));
}

// The fewest-left rule names what is left with the mismatches of each.
TEST_F(ExplainTest, TheSolutionsLeftAreNamedWithTheirMismatches) {
    settings->setVar("Tolerance", "1");
    settings->setVar("BestRule", "FEWEST");
    // Cypress, its bark misread as smooth.
    startRun();
    answerWith("scale");
    EXPECT_EQ("Bark", title());
    answerWith("smooth");
    EXPECT_EQ("Cones", title());
    answerWith("yes");
    EXPECT_EQ("Identified: Identified: Cypress (1 mismatch)", prompter.take());
    EXPECT_EQ("Cypress", title());

    // Pine, its leaves misread as scales: Cypress is as likely.
    click("Command1");
    click("Command1");
    answerWith("scale");
    answerWith("rough");
    answerWith("yes");
    EXPECT_EQ(
        "Error: The remaining solutions cannot be told apart by the questions left:\nCypress\n"
        "Pine (1 mismatch)",
        prompter.take());
}

}  // namespace
}  // namespace tarsel::testing
