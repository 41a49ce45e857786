// The Questions, Solutions and Links windows, found and driven by object
// name: their layout and fills, putting a record on display, paging, deletes,
// the disabling of their menus during a run, and the window-layout rules over
// the settings file (states and positions across closing and reopening a key
// and across a restart, the Windows menus, the refresh after run steps).
#include <QGuiApplication>
#include <QScreen>

#include "keydb/record_maintenance.h"
#include "media/busy_pointer.h"
#include "ui/links_window.h"
#include "ui/list_window_set.h"
#include "ui/title_list_window.h"
#include "ui/twips.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

using run::ListWindow;
using ui::Twips;

// Fixture on top of MainWindowTest that looks the list windows up by object name instead of
// keeping pointers to them. A test drives menus, keys and clicks, then reads three places: the
// grid through cells(), the title shown in the main window, and the settings through setting().
class ListWindowsTest : public MainWindowTest {
protected:
    // The loaded list window with object name `name` ("Form2" to "Form4").
    ui::ListWindow* form(const char* name) {
        // The search runs afresh on each call because closing and reopening a window may leave an
        // earlier pointer on an unloaded one. Call form() again after a close, as the paging test
        // does.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* l = qobject_cast<ui::ListWindow*>(w);
            // A closed window's widget can still be listed here, so one that reports itself
            // unloaded is passed over. That is what lets the tests read nullptr as "this window is
            // closed".
            if (l != nullptr && !l->isUnloaded() && l->objectName() == QLatin1String(name)) {
                return l;
            }
        }
        return nullptr;
    }
    // Both helpers go through the fixture's current settings object, so they keep working after a
    // restart test has replaced it.
    std::string setting(const std::string& k) { return settings->getVar(k); }
    void set(const std::string& k, const std::string& v) { settings->setVar(k, v); }

    // Every cell of a list window's grid, columns joined by "/", rows by
    // ", ", empty rows as "-"; the highlighted row marked "*".
    std::string cells(QWidget* in) {
        // Example: a first row with title "Bark", record number 3 and example 0, highlighted,
        // followed by a blank row, comes out as "Bark/3/0*, -".
        ui::PagedGrid* g = grid(in);
        std::string out;
        for (int r = 0; r < g->rowCount(); ++r) {
            std::string row;
            bool empty = true;
            for (int c = 0; c < g->columnCount(); ++c) {
                const std::string t = g->cellText(r, c).toStdString();
                // The flag survives just while each cell so far is blank. A row with a blank title
                // but a record number is therefore written out with its slashes and not as "-".
                empty = empty && t.empty();
                row += (c > 0 ? "/" : "") + t;
            }
            out += (r > 0 ? ", " : "") + (empty ? std::string("-") : row);
            // The mark needs a filled row. An emptied list thus reads as plain "-" rows, whatever
            // row the grid holds as selected.
            if (!empty && r == g->selectedRow()) out += "*";
        }
        return out;
    }
    // Makes w the active window and lets the handlers that react to activation finish, so a title
    // read afterwards is the one they put on display. Key clicks sent to a list window's scroll
    // bar also count on this.
    void activate(QWidget* w) {
        w->activateWindow();
        // A failed ASSERT here leaves this helper and not the calling test, which runs on with the
        // failure recorded.
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QApplication::processEvents();
    }
    // Adds questions Q01..Qn to the tree key before it is opened.
    void addQuestions(int n) {
        auto db = keydb::KeyDatabase::open(key.file());
        for (int i = 1; i <= n; ++i) {
            // The zero keeps text order equal to number order: without it Q10 would sort before
            // Q2. This holds up to n = 99, since Q100 would sort between Q10 and Q11.
            const std::string t = (i < 10 ? "Q0" : "Q") + std::to_string(i);
            keydb::addTitle(*db, keydb::RecordKind::Question, t);
        }
    }
};

// The three windows are compared with one table. Labels and menus are flattened into strings
// first, so a missing, extra or misplaced item shows up in a single comparison.
TEST_F(ListWindowsTest, EachWindowHasItsDesignedControlsMenusAndCells) {
    openTreeKey();
    trigger("mWQuestions");
    trigger("mWSolutions");
    trigger("mWLinks");
    struct Case {
        const char* form;
        const char* caption;
        const char* labels;
        const char* menus;
        int rows;
        QSize client;
    } cases[] = {
        {"Form2", "Questions", "Title RecNo Example",
         "mQuestions:&Questions[mQAdd:&Add mQEdit:&Edit mQDelete:&Delete] "
         "mWindows:&Windows[mWExamples:&Examples mWSolutions:&Solutions mWLinks:&Links]",
         8, Twips::size(5295, 2700)},
        {"Form3", "Solutions", "Title RecNo Status",
         "mSolutions:&Solutions[mSAdd:&Add mSEdit:&Edit mSDelete:&Delete] "
         "mWindows:&Windows[mWExamples:&Examples mWQuestions:&Questions mWLinks:&Links]",
         8, Twips::size(5295, 2685)},
        {"Form4", "Links", "Qst Exp Sol True?",
         "mLinks:&Links[mLAddEdit:&Add/Edit mLDelete:&Delete] "
         "mWindows:&Windows[mWExamples:&Examples mWSolutions:&Solutions mWQuestions:&Questions]",
         10, Twips::size(3840, 3405)},
    };
    for (const Case& c : cases) {
        QWidget* w = form(c.form);
        ASSERT_NE(nullptr, w) << c.form;
        EXPECT_EQ(c.caption, w->windowTitle().toStdString());
        EXPECT_TRUE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
        // The size is taken from the inner "client" widget, because the window itself also has to
        // hold its menu bar.
        EXPECT_EQ(c.client, find("client", w)->size());
        std::string labels;
        // Asking for the labels by name fixes their order in the string. Questions and Solutions
        // have three labels and Links has four, so a name that is not found is simply skipped.
        for (const char* n : {"Label1", "Label2", "Label3", "Label4"}) {
            if (auto* l = w->findChild<QLabel*>(n)) {
                labels += (labels.empty() ? "" : " ") + l->text().toStdString();
            }
        }
        EXPECT_EQ(c.labels, labels);
        std::string menus;
        // The second letter of the expected text picks the window's own menu: "mQ" gives
        // mQuestions, "mS" gives mSolutions, and the rest means mLinks. The Windows menu follows
        // in each case.
        for (QMenu* m : {w->findChild<QMenu*>(c.menus[1] == 'Q'   ? "mQuestions"
                                              : c.menus[1] == 'S' ? "mSolutions"
                                                                  : "mLinks"),
                         w->findChild<QMenu*>("mWindows")}) {
            menus += (menus.empty() ? "" : " ") + m->objectName().toStdString() + ":" +
                     m->title().toStdString() + "[";
            std::string items;
            for (QAction* a : m->actions()) {
                items += (items.empty() ? "" : " ") + a->objectName().toStdString() + ":" +
                         a->text().toStdString();
            }
            menus += items + "]";
        }
        EXPECT_EQ(c.menus, menus);
        EXPECT_EQ(c.rows, grid(w)->rowCount());
    }
    // Three questions fill three of the eight rows, leaving five "-". The last column is 0 because
    // no question has an example chosen yet, and the highlight starts on the first row.
    EXPECT_EQ("Bark/" + num("Bark") + "/0*, Cones/" + num("Cones") + "/0, Leaf/" + num("Leaf") +
                  "/0, -, -, -, -, -",
              cells(form("Form2")));
    // Five solutions leave three blank rows. Before a run their state is shown as "?".
    EXPECT_EQ("Beech/" + num("Beech") + "/?*, Cypress/" + num("Cypress") + "/?, Maple/" +
                  num("Maple") + "/?, Oak/" + num("Oak") + "/?, Pine/" + num("Pine") +
                  "/?, -, -, -",
              cells(form("Form3")));
    // Links by question, then example.
    EXPECT_EQ(num("Leaf") + "/" + num("needle") + "/" + num("Pine") + "/?*",
              cells(form("Form4")).substr(0, cells(form("Form4")).find(',')));
    // Opening the windows must not have put up a message; take() hands back what was prompted.
    EXPECT_EQ("", prompter.take());
}

// Focus given to the grid must end on the scroll bar, which is where the other tests send their
// arrow and page keys.
TEST_F(ListWindowsTest, TabOrderPassesTheGridOnToItsScrollBar) {
    openTreeKey();
    trigger("mWSolutions");
    QWidget* w = form("Form3");
    activate(w);
    grid(w)->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(find("VScroll1", w), QApplication::focusWidget());
}

// Follows the highlight, the first row shown and the scroll bar's value through arrow keys, clicks
// and a page step, over twelve questions in a grid of eight rows.
TEST_F(ListWindowsTest, EveryMoveInTheQuestionsWindowPutsTheQuestionOnDisplay) {
    addQuestions(9);  // Bark, Cones, Leaf, Q01 .. Q09
    openTreeKey();
    trigger("mWQuestions");
    QWidget* w = form("Form2");
    activate(w);
    // Activation alone has put the first question on display; no key or click was needed.
    EXPECT_EQ("Bark", title());
    auto* scroll = find<QScrollBar>("VScroll1", w);
    for (const char* expected : {"Cones", "Leaf", "Q01", "Q02", "Q03"}) {
        // Each press moves one record. Five presses go from Bark (position 0) to Q03 (position 5),
        // still within the first eight rows, so the grid has not scrolled.
        QTest::keyClick(scroll, Qt::Key_Down);
        EXPECT_EQ(expected, title());
    }
    // The top row is still Bark, so row 1 is Cones, at position 1.
    clickRow(1, w);
    EXPECT_EQ("Cones", title());
    // Page down from row 1: the highlight to row 7, then the rows scroll by
    // two, to the tenth question.
    QTest::keyClick(scroll, Qt::Key_PageDown);
    // A page is eight records: position 1 + 8 = 9, which is Q07. To bring it into the last row, 7,
    // the grid starts at position 2, which is Leaf.
    EXPECT_EQ("Q07", title());
    EXPECT_EQ("Leaf", grid(w)->cellText(0, 0).toStdString());
    clickRow(3, w);  // the sixth question
    EXPECT_EQ("Q03", title());
    // The bar's value is the position of the highlighted record and not of the top row: top
    // position 2 plus row 3 is 5.
    EXPECT_EQ(5, scroll->value());

    // Closed and shown again: at the first question, and every one reachable.
    w->close();
    EXPECT_EQ("CLOSED", setting("QuestWindow"));
    trigger("mWQuestions");
    w = form("Form2");
    ASSERT_NE(nullptr, w);
    EXPECT_EQ("OPEN", setting("QuestWindow"));
    scroll = find<QScrollBar>("VScroll1", w);
    EXPECT_EQ(0, scroll->value());
    EXPECT_EQ("Bark", grid(w)->cellText(grid(w)->selectedRow(), 0).toStdString());
    // Twenty presses are more than the eleven needed, so this also checks that the highlight stops
    // at the last record. Position 11 is 12 - 1, and it sits in the bottom row.
    for (int i = 0; i < 20; ++i) QTest::keyClick(scroll, Qt::Key_Down);
    EXPECT_EQ(11, scroll->value());
    EXPECT_EQ("Q09", title());
    EXPECT_EQ("Q09", grid(w)->cellText(7, 0).toStdString());
}

// Moves the highlight, goes to the main window and comes back, to show that activation by itself
// writes the title.
TEST_F(ListWindowsTest, ActivatingTheSolutionsWindowPutsItsSolutionOnDisplay) {
    openTreeKey();
    trigger("mWSolutions");
    QWidget* w = form("Form3");
    QTest::keyClick(find<QScrollBar>("VScroll1", w), Qt::Key_Down);
    activate(window.get());
    EXPECT_EQ("Cypress", title());
    // The title already reads "Cypress", so it is wiped first; otherwise the next check would pass
    // even if activation did nothing.
    find<QLineEdit>("Text1")->clear();
    activate(w);
    EXPECT_EQ("Cypress", title());
    EXPECT_EQ("mSAdd,mSEdit,mSDelete", enabledItems("mSolutions", w));
}

// Takes one run from Start to Stop with all three list windows open, comparing their menus and
// state columns at each stage.
TEST_F(ListWindowsTest, StatesShowAsWordsAndTheRunDisablesTheWindowsOwnMenus) {
    openTreeKey();
    for (const char* item : {"mWLinks", "mWSolutions", "mWQuestions"}) trigger(item);
    click("Command1");
    // The three results are joined, so an empty string means that none of the windows' own menus
    // is enabled during the run.
    EXPECT_EQ("", enabled({"mQuestions"}, form("Form2")) + enabled({"mSolutions"}, form("Form3")) +
                      enabled({"mLinks"}, form("Form4")));
    // The Windows menu stays usable in a run, so the user can still move between windows.
    EXPECT_EQ("mWindows", enabled({"mWindows"}, form("Form4")));
    click("Command3(1)");  // Leaf: needle, only Pine left
    // Needle rules out four of the five solutions, and the one left turns from "?" to "True". The
    // highlight stays on the first row through the refill.
    EXPECT_EQ("Beech/" + num("Beech") + "/False*, Cypress/" + num("Cypress") + "/False, Maple/" +
                  num("Maple") + "/False, Oak/" + num("Oak") + "/False, Pine/" + num("Pine") +
                  "/True, -, -, -",
              cells(form("Form3")));
    EXPECT_EQ("Bark", title());
    click("Command3(4)");  // skip Bark
    const std::string links = cells(form("Form4"));
    const std::string barkPine = num("Bark") + "/" + num("rough") + "/" + num("Pine") + "/Skip";
    // The link is searched for in the whole text, since its row depends on record numbers the test
    // does not fix. On failure the complete grid is printed.
    EXPECT_NE(std::string::npos, links.find(barkPine)) << links;
    // Row 2 is Leaf, after Bark and Cones, and column 2 now holds the record number of the example
    // chosen for it.
    EXPECT_EQ(std::to_string(key.rn("needle")), grid(form("Form2"))->cellText(2, 2).toStdString());
    click("Command1");  // Stop
    EXPECT_EQ("mQuestions mSolutions mLinks", enabled({"mQuestions"}, form("Form2")) + " " +
                                                  enabled({"mSolutions"}, form("Form3")) + " " +
                                                  enabled({"mLinks"}, form("Form4")));
}

// States outlive Stop and are cleared by the next Start, so a window left open has to be refilled
// at that moment or it would go on showing the previous run.
TEST_F(ListWindowsTest, StartRefillsTheOpenWindowsThatShowedTheLastRun) {
    openTreeKey();
    trigger("mWSolutions");
    click("Command1");
    click("Command3(1)");
    click("Command1");  // Stop: the run's states stay
    // Cutting at the first comma leaves just the first row, Beech, which needle has ruled out.
    EXPECT_EQ("Beech/" + num("Beech") + "/False*",
              cells(form("Form3")).substr(0, cells(form("Form3")).find(',')));
    click("Command1");  // Start again resets them
    EXPECT_EQ("Beech/" + num("Beech") + "/?*",
              cells(form("Form3")).substr(0, cells(form("Form3")).find(',')));
}

// Covers the two cases in which a window keeps its old contents after an answer: it is minimized,
// or AutoUpdateForms is off.
TEST_F(ListWindowsTest, AutoUpdateFormsRefillsAnOpenWindowAndNotAMinimizedOne) {
    openTreeKey();
    trigger("mWQuestions");
    trigger("mWSolutions");
    form("Form2")->showMinimized();
    // Minimizing writes the state to the settings at once, without waiting for the window or the
    // key to close.
    EXPECT_EQ("ICON", setting("QuestWindow"));
    click("Command1");
    click("Command3(1)");  // Leaf: needle
    // Leaf has been answered, yet its example column still reads 0 because the minimized window
    // was skipped. Solutions, open at the time, shows the new state of Pine in row 4.
    EXPECT_EQ("0", grid(form("Form2"))->cellText(2, 2).toStdString());
    EXPECT_EQ("True", grid(form("Form3"))->cellText(4, 2).toStdString());

    // With the switch off no window is refilled.
    trigger("mWQuestions");
    EXPECT_EQ("OPEN", setting("QuestWindow"));
    set("AutoUpdateForms", "OFF");
    ASSERT_EQ("Bark", title());
    click("Command3(0)");  // Bark: rough
    // The answer itself is recorded; the switch holds back the display and not the run. The grid
    // cell for Bark therefore still reads 0 below.
    EXPECT_EQ(key.rn("rough"), answerOf("Bark"));
    EXPECT_EQ("Bark", grid(form("Form2"))->cellText(0, 0).toStdString());
    EXPECT_EQ("0", grid(form("Form2"))->cellText(0, 2).toStdString());
}

// A newly created key has no questions, so there is nothing to edit, delete, highlight or scroll
// to.
TEST_F(ListWindowsTest, NoQuestionsLeavesOnlyAddAndADisabledGrid) {
    // The chooser hands out queued file names in place of a dialog, so the name must be queued
    // before the menu item is triggered.
    chooser.answers.push_back((dir / "empty.mdb").string());
    trigger("mFNew");
    ASSERT_TRUE(window->keyOpen());
    trigger("mWQuestions");
    QWidget* w = form("Form2");
    EXPECT_EQ("mQAdd", enabledItems("mQuestions", w));
    EXPECT_FALSE(grid(w)->isEnabled());
    EXPECT_FALSE(find("VScroll1", w)->isEnabled());
    EXPECT_EQ("-, -, -, -, -, -, -, -", cells(w));
    activate(w);  // nothing to put on display
    EXPECT_EQ("", title());
}

// First refuses a delete, then accepts two, which takes the list from two links to none.
TEST_F(ListWindowsTest, DeletingALinkAsksAndTheLastLeavesAnEmptyDisabledList) {
    {
        auto db = keydb::KeyDatabase::open(key.file());
        // Keeps the links numbered min and min + 1. That makes two as long as those numbers follow
        // each other, which the first count below confirms.
        db->exec("delete from link where recno > (select min(recno) + 1 from link)");
    }
    openTreeKey();
    trigger("mWLinks");
    QWidget* w = form("Form4");
    prompter.confirmAnswer = false;
    trigger("mLDelete", w);
    // The question was asked, but the refusal left both links in place.
    EXPECT_EQ("Delete? Destroy record", prompter.take());
    EXPECT_EQ(2, window->database()->scalar("select count(*) from link"));
    prompter.confirmAnswer = true;
    trigger("mLDelete", w);
    trigger("mLDelete", w);
    // take() also empties the record of prompts, so this text holds the two later questions and
    // not the refused one.
    EXPECT_EQ("Delete? Destroy record | Delete? Destroy record", prompter.take());
    EXPECT_EQ(0, window->database()->scalar("select count(*) from link"));
    EXPECT_EQ("-, -, -, -, -, -, -, -, -, -", cells(w));
    EXPECT_FALSE(grid(w)->isEnabled());
    EXPECT_FALSE(find("VScroll1", w)->isEnabled());
    EXPECT_EQ("mLAddEdit", enabledItems("mLinks", w));
}

// Deleting a solution must reach further than its own list: to the main window's title, the open
// Links window and the link table.
TEST_F(ListWindowsTest, DeletingASolutionAsksThenRemovesItAndItsLinksEverywhere) {
    openTreeKey();
    trigger("mWLinks");
    trigger("mWSolutions");
    QWidget* w = form("Form3");
    trigger("mSDelete", w);  // Beech, the first
    EXPECT_EQ("Delete? Destroy record and all sub records?", prompter.take());
    // The next solution moves up into the first row, takes the highlight and is put on display in
    // the main window.
    EXPECT_EQ("Cypress/" + num("Cypress") + "/?*", cells(w).substr(0, cells(w).find(',')));
    EXPECT_EQ("Cypress", title());
    // The third column of Links is the solution. These ten rows are what the window shows; the
    // count below covers the rest of the table.
    for (int r = 0; r < 10; ++r) {
        EXPECT_NE(num("Beech"), grid(form("Form4"))->cellText(r, 2).toStdString()) << r;
    }
    EXPECT_EQ(12, window->database()->scalar("select count(*) from link"));
    // The busy pointer must have been released once the delete is over.
    EXPECT_FALSE(media::isBusy());
}

// --- the layout rules ---------------------------------------------------

TEST_F(ListWindowsTest, UsersCloseKeepsAWindowClosedAcrossReopeningTheKey) {
    set("QuestWindow", "OPEN");
    // Opening the key is enough to bring up a window stored as "OPEN"; no menu item is triggered.
    openTreeKey();
    QWidget* w = form("Form2");
    ASSERT_NE(nullptr, w);
    w->move(Twips::point(1500, 900));
    // The user's close comes before the key is closed, and closing the key must leave the stored
    // "CLOSED" as it is.
    w->close();
    trigger("mFClose");
    EXPECT_EQ("CLOSED", setting("QuestWindow"));
    // Positions are stored in twips but windows stand on whole pixels. The expected value makes
    // the same trip to pixels and back, so rounding cannot upset the comparison.
    EXPECT_EQ(Twips::pointFromPixels(Twips::point(1500, 900)),
              QPoint(std::stoi(setting("QuestLeft")), std::stoi(setting("QuestTop"))));
    openTreeKey();
    EXPECT_EQ(nullptr, form("Form2"));
}

TEST_F(ListWindowsTest, AMinimizedWindowComesBackMinimizedAtItsStoredPlace) {
    set("SolutWindow", "OPEN");
    set("SolutTop", "1200");
    set("SolutLeft", "2400");
    openTreeKey();
    // The stored place must stay the one from before minimizing, as the check after closing the
    // key shows.
    form("Form3")->showMinimized();
    trigger("mFClose");
    EXPECT_EQ(nullptr, form("Form3"));
    // Closing the key unloads the window, but the state stays "ICON" and not "CLOSED"; that word
    // is for a window the user closed.
    EXPECT_EQ("ICON 1200 2400",
              setting("SolutWindow") + " " + setting("SolutTop") + " " + setting("SolutLeft"));
    openTreeKey();
    QWidget* w = form("Form3");
    ASSERT_NE(nullptr, w);
    EXPECT_TRUE(w->isMinimized());
    // Windows, Solutions restores it, to the front, and says "OPEN".
    trigger("mWSolutions");
    EXPECT_FALSE(w->isMinimized());
    EXPECT_EQ("OPEN", setting("SolutWindow"));
    // point() takes left before top, so the stored Top 1200 and Left 2400 appear here in reverse.
    EXPECT_EQ(Twips::point(2400, 1200), w->pos());
}

TEST_F(ListWindowsTest, AnOpenWindowReopensWhereItStoodAfterExitAndRestart) {
    set("LinkWindow", "OPEN");
    openTreeKey();
    form("Form4")->move(Twips::point(3000, 1500));
    // The place is read back after the move, so the later comparison is with where the window
    // really stood.
    const QPoint at = form("Form4")->pos();
    trigger("mFExit");
    EXPECT_EQ(nullptr, form("Form4"));
    // The main window was given a reference to the settings object, so it has to go before that
    // object is replaced.
    window.reset();

    // A restart of the window set over the file just written.
    settings = std::make_unique<settings::SettingsFile>(dir / "tarsel.ini", prompter);
    window = std::make_unique<ui::MainWindow>(*settings, prompter, chooser);
    window->load();
    window->show();
    EXPECT_EQ(nullptr, form("Form4"));  // nothing before a key is open
    EXPECT_EQ("OPEN", setting("LinkWindow"));
    openTreeKey();
    ASSERT_NE(nullptr, form("Form4"));
    EXPECT_EQ(at, form("Form4")->pos());
    EXPECT_TRUE(form("Form4")->isVisible());
    EXPECT_EQ("", prompter.take());
}

// The state words are matched exactly, upper case included: "OPEN" shows, "ICON" minimizes, and
// "open" does neither.
TEST_F(ListWindowsTest, ReopeningFollowsTheExactStateWordsInOrder) {
    set("LinkWindow", "OPEN");
    set("SolutWindow", "ICON");
    set("QuestWindow", "open");  // matches none of the words
    openTreeKey();
    EXPECT_TRUE(form("Form4")->isVisible());
    EXPECT_TRUE(form("Form3")->isMinimized());
    EXPECT_EQ(nullptr, form("Form2"));
    trigger("mWQuestions");
    // Even the menu item does not open a window whose stored word is unknown. The word is left as
    // it was and no message appears.
    EXPECT_EQ(nullptr, form("Form2"));
    EXPECT_EQ("open", setting("QuestWindow"));
    EXPECT_EQ("", prompter.take());
}

// Bad stored positions are handled quietly: text in place of a number brings no message, and a
// number far off the screen is pulled back.
TEST_F(ListWindowsTest, APositionThatIsNoNumberOrOffTheScreenLeavesTheWindowInSight) {
    set("QuestTop", "abc");
    openTreeKey();
    trigger("mWQuestions");
    EXPECT_EQ("", prompter.take());
    const QPoint designed = form("Form2")->pos();
    form("Form2")->close();
    set("QuestTop", "600");
    set("QuestLeft", "99999999");
    trigger("mWQuestions");
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Some overlap with the screen is enough here; the exact left edge is not prescribed.
    EXPECT_TRUE(screen.intersects(form("Form2")->frameGeometry()))
        << form("Form2")->pos().x() << " designed " << designed.x();
    // Top was a usable value, so it is kept at 600 twips although Left had to be corrected.
    EXPECT_EQ(Twips::toPixelsY(600), form("Form2")->pos().y());
}

TEST_F(ListWindowsTest, AMainWindowStoredWhollyOffTheScreenComesBackOntoIt) {
    // The window is destroyed before the file is rewritten, so nothing it might store on the way
    // out can replace the edited text.
    window.reset();
    std::string text = settingsText(dir.path());
    // Twelve is the length of "SpecLeft=900". That text has to be in the settings, as replace()
    // throws when find() comes back with npos.
    text.replace(text.find("SpecLeft=900"), 12, "SpecLeft=-99999999");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the settings are read from it.
    std::ofstream(dir / "tarsel.ini") << text;
    settings = std::make_unique<settings::SettingsFile>(dir / "tarsel.ini", prompter);
    window = std::make_unique<ui::MainWindow>(*settings, prompter, chooser);
    window->load();
    window->show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.intersects(window->frameGeometry())) << window->pos().x();
    EXPECT_EQ(Twips::toPixelsY(600), window->pos().y());
    EXPECT_EQ("", prompter.take());
}

TEST_F(ListWindowsTest, ExamplesInAListWindowsWindowsMenuShowsTheMainWindow) {
    openTreeKey();
    trigger("mWLinks");
    window->showMinimized();
    // The second argument names the window whose menu is used; without it the item would be looked
    // up in the main window.
    trigger("mWExamples", form("Form4"));
    EXPECT_FALSE(window->isMinimized());
    // And the list window's own Windows items reach the other windows.
    trigger("mWQuestions", form("Form4"));
    EXPECT_NE(nullptr, form("Form2"));
    EXPECT_EQ("OPEN", setting("QuestWindow"));
}

// --- a whole run on the sample key ----------------------------------------

#ifdef TARSEL_SAMPLE_KEY
TEST_F(ListWindowsTest, ARunOnTheSampleKeyRefreshesTheWindowsAfterEachAnswer) {
    // The run writes its states into the key, so it works on a copy in the test's own directory.
    const std::filesystem::path sample = dir / "sample.mdb";
    std::filesystem::copy_file(TARSEL_SAMPLE_KEY, sample);
    set("LinkWindow", "OPEN");
    set("SolutWindow", "OPEN");
    set("QuestWindow", "OPEN");
    set("WarnNoQuestions", "OFF");
    chooser.answers.push_back(sample.string());
    trigger("mFOpen");
    ASSERT_TRUE(window->keyOpen());
    ui::ListWindow* questions = form("Form2");
    ui::ListWindow* solutions = form("Form3");
    ui::ListWindow* links = form("Form4");
    ASSERT_TRUE(questions && solutions && links);
    keydb::KeyDatabase& db = *window->database();
    // Every row each window shows against the states the key holds now.
    auto mismatches = [&] {
        std::string out;
        for (int r = 0; r < 8; ++r) {
            for (ui::ListWindow* w : {questions, solutions}) {
                const QString rn = grid(w)->cellText(r, 1);
                // A blank record number marks a row beyond the end of the list, which has nothing
                // to compare.
                if (rn.isEmpty()) continue;
                // The same column serves both lists: for a question it is the chosen example's
                // record number, for a solution a state code to be turned into a word.
                const std::int64_t answ1 =
                    db.scalar("select answ1 from info where recno = ?", {rn.toLongLong()});
                const QString want =
                    w == questions ? QString::number(answ1) : ui::solutionStateWord(answ1);
                if (grid(w)->cellText(r, 2) != want) out += " " + w->objectName().toStdString();
            }
        }
        for (int r = 0; r < 10; ++r) {
            if (grid(links)->cellText(r, 0).isEmpty()) continue;
            // Links shows no record number of its own, so a link is found again by its question,
            // example and solution together.
            const std::int64_t tof = db.scalar(
                "select tof from link where qst = ? and sub = ? and sol = ?",
                {grid(links)->cellText(r, 0).toLongLong(), grid(links)->cellText(r, 1).toLongLong(),
                 grid(links)->cellText(r, 2).toLongLong()});
            if (grid(links)->cellText(r, 3) != ui::linkStateWord(tof)) out += " Form4";
        }
        return out;
    };
    // Some solutions and links must be shown for the check to mean anything.
    ASSERT_FALSE(grid(solutions)->cellText(7, 0).isEmpty());
    ASSERT_FALSE(grid(links)->cellText(9, 0).isEmpty());

    click("Command1");
    EXPECT_EQ("", mismatches()) << "after Start";
    // The target: the solution listed last; answer each proposed question
    // with the example it shows.
    keydb::RecordList& solutionList = *solutions->list();
    // The first column of a list row holds the record number. std::get throws if it is of another
    // type, which would fail the test here.
    const std::int64_t target =
        std::get<std::int64_t>(solutionList.rowAt(solutionList.recordCount() - 1).at(0));
    int answers = 0;
    // Ends when no question is proposed any more, and after twenty answers at the latest.
    while (window->shownRecord() != 0 && window->shownKind() == keydb::RecordKind::Question &&
           answers < 20) {
        const std::int64_t q = window->shownRecord();
        // Picks the lowest-numbered example linking this question to the target, so no answer
        // given here can rule the target out. A result of 0 means there is no such link and stops
        // the test.
        const std::int64_t s = db.scalar(
            "select sub from link where qst = ? and sol = ? order by sub limit 1", {q, target});
        ASSERT_NE(0, s) << "question " << q;
        const std::int64_t before = window->shownRecord();
        // The example is marked directly by record number, so it need not be on the page of three
        // that the main window shows.
        window->command([&] { window->markDB(q, s); });
        ++answers;
        // The windows were refilled from the run's states: the key is
        // written behind, not before they showed them.
        EXPECT_TRUE(window->runSession()->writePending()) << "after answer " << answers;
        EXPECT_EQ("", mismatches()) << "after answer " << answers;
        if (window->shownRecord() == before) break;  // nothing new proposed
    }
    EXPECT_GT(answers, 1);
    EXPECT_EQ("", prompter.take());
    // Every eliminated solution reads "False"; the one left does not.
    EXPECT_EQ(1, db.scalar("select count(*) from info where which = 0 and answ1 <> 2"));
    // The count above has shown that one solution is left, so this query can return no other
    // record.
    EXPECT_EQ(target, db.scalar("select recno from info where which = 0 and answ1 <> 2"));
    activate(solutions);  // the keys go to the active window
    // One press more than the highlight needs from the first row, so it ends on the last record,
    // the target, wherever it stood before.
    for (int pos = 0; pos < solutions->list()->recordCount(); ++pos) {
        QTest::keyClick(find<QScrollBar>("VScroll1", solutions), Qt::Key_Down);
    }
    const int last = grid(solutions)->selectedRow();
    EXPECT_EQ(std::to_string(target), grid(solutions)->cellText(last, 1).toStdString());
    EXPECT_NE("False", grid(solutions)->cellText(last, 2).toStdString());
    // Checks the rows above the target on this page; the count in the database has already covered
    // the solutions scrolled out of view.
    for (int r = 0; r < last; ++r) {
        EXPECT_EQ("False", grid(solutions)->cellText(r, 2).toStdString()) << r;
    }
}
#endif

}  // namespace
}  // namespace tarsel::testing
