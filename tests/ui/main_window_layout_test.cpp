// The main window and the Branch window as designed: their controls with
// their names, captions, places and first states, their tab order; the main
// window's menus and the state of its commands before any key is open.
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <fstream>
#include <iterator>
#include <regex>

#include "ui/fit_text.h"
#include "ui/twips.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

using ui::Twips;

// One expected control. Measurements are in twips, relative to the parent widget, and are turned
// into pixels when compared.
struct Control {
    const char* name;
    const char* caption;
    int left, top, width, height;
    // Compared with isEnabled(), which is also false when a parent is disabled.
    bool enabled;
};

// A window as designed: its object name, caption, client area in twips, its
// controls (enabled as they stand when it has just been opened outside a run)
// and its tab stops in order.
struct Form {
    const char* name;
    const char* caption;
    int clientWidth, clientHeight;
    std::vector<Control> controls;
    // Compared in neighbouring pairs, so where Tab leads from the last entry is not checked.
    std::vector<const char*> tabOrder;
};

// The main window with no key open, and a Branch window opened outside a run
// on an example whose branch holds two examples.
const Form kForms[] = {
    {"Form1",
     "Examples ",
     5100,
     5445,
     {
         {"Label1", "Title:", 240, 120, 495, 255, true},
         {"Text1", "", 840, 120, 3135, 285, false},
         {"Grid1", "", 270, 480, 4420, 4320, false},
         {"VScroll1", "", 4680, 480, 255, 4320, false},
         {"Label4", "A", 60, 480, 135, 195, true},
         {"Label5", "B", 60, 1920, 135, 195, true},
         {"Label6", "C", 60, 3360, 135, 195, true},
         {"Command1", "S&tart", 240, 4860, 735, 375, false},
         {"Label2", "", 1020, 4860, 990, 255, true},
         {"Label3", "", 1020, 5100, 1035, 255, true},
         {"Command3(0)", "&A", 2220, 4860, 375, 375, false},
         {"Command3(1)", "&B", 2640, 4860, 375, 375, false},
         {"Command3(2)", "&C", 3060, 4860, 375, 375, false},
         {"Command3(3)", "&?", 3480, 4860, 375, 375, false},
         {"Command3(4)", "S&kip", 3900, 4860, 495, 375, false},
         {"Command2", "B&est", 4440, 4860, 495, 375, false},
     },
     {"Grid1", "VScroll1", "Command1", "Command3(0)", "Command3(1)", "Command3(2)", "Command3(3)",
      "Command3(4)", "Command2", "Text1"}},
    {"Form7",
     "Branch",
     4995,
     5055,
     {
         {"Grid1", "", 240, 120, 4425, 4320, true},
         {"VScroll1", "", 4640, 120, 255, 4320, true},
         {"Label4", "A", 60, 120, 135, 195, true},
         {"Label5", "B", 60, 1560, 135, 195, true},
         {"Label6", "C", 60, 3000, 135, 195, true},
         {"Command3(0)", "&A", 2400, 4500, 375, 375, false},
         {"Command3(1)", "&B", 2820, 4500, 375, 375, false},
         {"Command3(2)", "&C", 3240, 4500, 375, 375, false},
         {"Command3(3)", "&?", 3660, 4500, 375, 375, false},
         {"Command3(4)", "S&kip", 4080, 4500, 555, 375, false},
     },
     {"Grid1", "VScroll1", "Command3(4)", "Command3(0)", "Command3(1)", "Command3(2)",
      "Command3(3)"}},
};

// Gives the text a control shows, whatever its class. Grids and scroll bars have none and yield an
// empty string, which matches the "" in their table entries.
QString caption(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* t = qobject_cast<QLineEdit*>(w)) return t->text();
    return {};
}

// Fixture for the tests that walk kForms. Form1 has to stay first in that table: opening Form7
// opens a key and loads a question into the main window, after which Form1 would no longer be in
// its first state.
class LayoutTest : public MainWindowTest {
protected:
    // The window of form f, opened as kForms describes it.
    QWidget* open(const Form& f) {
        if (std::string(f.name) == "Form1") return window.get();
        openTreeKey();
        // A Branch window is opened from an example, so the question Leaf is loaded first and its
        // first row double-clicked.
        window->initGrid(key.rn("Leaf"), "Leaf", keydb::RecordKind::Question);
        doubleClickRow(0);  // broad: entire, lobed
        // value(0) gives nullptr when no Branch window came up, which the callers check for.
        return window->branchWindows().value(0);
    }
};

// Looks each control up by name and compares text, place and enabled state in one pass, with form
// and control named in the trace.
TEST_F(LayoutTest, EveryControlStandsWhereItIsDesigned) {
    for (const Form& f : kForms) {
        QWidget* form = open(f);
        ASSERT_NE(nullptr, form) << f.name;
        for (const Control& c : f.controls) {
            SCOPED_TRACE(std::string(f.name) + " " + c.name);
            QWidget* w = find(c.name, form);
            ASSERT_NE(nullptr, w);
            // Both windows have a Grid1, a VScroll1 and the same buttons, so this makes sure that
            // the control found belongs to the window under test.
            EXPECT_EQ(form, w->window());
            EXPECT_EQ(c.caption, caption(w).toStdString());
            EXPECT_EQ(Twips::rect(c.left, c.top, c.width, c.height), w->geometry());
            EXPECT_EQ(c.enabled, w->isEnabled());
            EXPECT_TRUE(w->isVisible());
        }
        // Picture1 exists in both windows but must stay hidden here, which is why it is not in the
        // tables.
        EXPECT_FALSE(find("Picture1", form)->isVisible()) << f.name;
    }
}

TEST_F(LayoutTest, TheWindowsHaveTheirCaptionsAndFixedClientAreas) {
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        QWidget* form = open(f);
        ASSERT_NE(nullptr, form);
        auto* main = qobject_cast<QMainWindow*>(form);
        ASSERT_NE(nullptr, main);
        EXPECT_EQ(f.name, form->objectName().toStdString());
        EXPECT_EQ(f.caption, form->windowTitle().toStdString());
        EXPECT_EQ(Twips::size(f.clientWidth, f.clientHeight), main->centralWidget()->size());
        // Equal minimum and maximum sizes are what stop the user from resizing the window.
        EXPECT_EQ(form->minimumSize(), form->maximumSize());
        EXPECT_FALSE(form->windowFlags() & Qt::WindowMinimizeButtonHint);
        EXPECT_FALSE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    }
}

TEST_F(LayoutTest, TheGridsHaveThreeRowsBesideTheLabelsAndThreeColumns) {
    for (const Form& f : kForms) {
        SCOPED_TRACE(f.name);
        ui::PagedGrid* g = grid(open(f));
        ASSERT_NE(nullptr, g);
        EXPECT_EQ(3, g->rowCount());
        EXPECT_EQ(3, g->columnCount());
        // perPixelX() is one pixel expressed in twips, so each column is one pixel narrower than
        // its round figure. At 15 twips to the pixel, 2175 - 15 = 2160 gives 144 pixels.
        EXPECT_EQ(Twips::toPixelsX(2175 - Twips::perPixelX()), g->columnWidth(0));
        EXPECT_EQ(Twips::toPixelsX(1440 - Twips::perPixelX()), g->columnWidth(1));
        EXPECT_EQ(Twips::toPixelsX(800 - Twips::perPixelX()), g->columnWidth(2));
        // Rows lose one pixel in the same way, measured vertically.
        EXPECT_EQ(Twips::toPixelsY(1440 - Twips::perPixelY()), g->rowHeight(0));
    }
}

TEST_F(LayoutTest, TheTabOrderRunsAsDesigned) {
    // Walks Qt's focus chain directly instead of sending Tab keys. The chain includes disabled
    // widgets, which matters because most of the main window's controls are disabled while no key
    // is open.
    auto nextTabStop = [](QWidget* w) {
        // Steps at least once, then goes on past widgets that do not take Tab focus. The chain is
        // a ring, so starting from a tab stop the loop must end, at worst back where it began.
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus));
        return w->objectName().toStdString();
    };
    for (const Form& f : kForms) {
        QWidget* form = open(f);
        ASSERT_NE(nullptr, form) << f.name;
        // Written as i + 1 < size() because the size is unsigned: size() - 1 would wrap round for
        // an empty list.
        for (std::size_t i = 0; i + 1 < f.tabOrder.size(); ++i) {
            EXPECT_EQ(f.tabOrder[i + 1], nextTabStop(find(f.tabOrder[i], form)))
                << f.name << " " << f.tabOrder[i];
        }
    }
}

// Runs twice, in the system font and at 14 points, and measures the captions of the main window
// and of the windows opened from it.
TEST_F(LayoutTest, EveryCaptionFitsItsControlAlsoInALargeSystemFont) {
    const QFont systemFont = QApplication::font();
    for (double points : {systemFont.pointSizeF(), 14.0}) {
        SCOPED_TRACE(std::to_string(points) + " points");
        QFont font = systemFont;
        font.setPointSizeF(points);
        // Set before the window is built, so that its controls are created under the font being
        // tested.
        QApplication::setFont(font);
        // The new window is constructed before the assignment destroys the previous one, so for a
        // moment both exist on the same settings.
        window = std::make_unique<ui::MainWindow>(*settings, prompter, chooser);
        window->load();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        startRun();            // counts, "S&top"
        click("Command3(0)");  // broad: a Branch window
        trigger("mHAbout");
        // Hidden controls and those without text are left out, as they have no caption to cut off.
        QList<QWidget*> captioned;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (!caption(w).isEmpty() && w->isVisible()) captioned.append(w);
        }
        // These two checks prove that the Branch and About windows really opened, so their
        // captions were there to be collected.
        ASSERT_FALSE(window->branchWindows().isEmpty());
        ASSERT_NE(nullptr, window->findChild<QWidget*>("Form9"));
        for (QWidget* w : captioned) {
            SCOPED_TRACE(w->window()->objectName().toStdString() + " " +
                         w->objectName().toStdString());
            auto* b = qobject_cast<QAbstractButton*>(w);
            // A button's frame takes some of its width, so its room comes from captionRoom();
            // other controls are measured against their full width.
            const int room = b != nullptr ? ui::captionRoom(b) : w->width();
            EXPECT_LE(ui::captionWidth(w->font(), caption(w)), room) << caption(w).toStdString();
        }
        EXPECT_EQ("Sol = 5", find<QLabel>("Label2")->text().toStdString());
    }
    // The font belongs to the whole application, so it is put back for the tests that follow.
    QApplication::setFont(systemFont);
}

TEST_F(MainWindowTest, TheMenusHaveTheirNamesAndCaptionsInBarOrder) {
    // Writes a menu as "name=caption" items, with a submenu in brackets after its item. A lambda
    // cannot name itself, so it is handed itself as self, and the return type is spelled out to
    // make the recursion possible.
    auto describe = [](QMenu* menu, auto& self) -> std::string {
        std::string out;
        for (QAction* a : menu->actions()) {
            if (!out.empty()) out += " ";
            out += a->objectName().toStdString() + "=" + a->text().toStdString();
            if (a->menu() != nullptr) {
                out += "(";
                out += self(a->menu(), self);
                out += ")";
            }
            // Only the run's Undo and Redo carry shortcuts: Ctrl+Z, Ctrl+Shift+Z.
            const std::string name = a->objectName().toStdString();
            const std::string keys = a->shortcut().toString().toStdString();
            // Checked while the text is built, so items inside submenus are covered too. An item
            // without a shortcut gives an empty string.
            EXPECT_EQ(name == "mEUndo"   ? "Ctrl+Z"
                      : name == "mERedo" ? "Ctrl+Shift+Z"
                                         : "",
                      keys)
                << name;
        }
        return out;
    };
    std::vector<std::string> bar;
    for (QAction* a : window->menuBar()->actions()) {
        bar.push_back(a->objectName().toStdString() + "=" + a->text().toStdString() + "(" +
                      describe(a->menu(), describe) + ")");
    }
    EXPECT_EQ((std::vector<std::string>{
                  "mFile=&File(mFNew=&New mFOpen=&Open mFImport=&Import... mFClose=&Close "
                  "mFUtilities=&Utilities(mFUCompact=&Compact mFURepair=&Repair) mFExit=E&xit)",
                  "mEdit=E&dit(mEUndo=&Undo mERedo=&Redo)",
                  "mSpecifics=&Examples(mSAdd=&Add mSEdit=&Edit mSDelete=&Delete "
                  "mSBranch=&Branch)",
                  "mWindows=&Windows(mWQuestions=&Questions mWSolutions=&Solutions "
                  "mWLinks=&Links)",
                  "mHelp=&Help(mHHelp=&Help mHAbout=&About Tarsel)",
              }),
              bar);
}

// Commands that need a key must be off at the start, both in the menus and on the run buttons.
TEST_F(MainWindowTest, WithNoKeyOpenOnlyNewOpenUtilitiesExitAndHelpWork) {
    EXPECT_EQ("mFNew,mFOpen,mFImport,mFUtilities,mFExit", enabledItems("mFile"));
    EXPECT_EQ("mFile mHelp", enabled({"mFile", "mSpecifics", "mWindows", "mHelp"}));
    EXPECT_EQ("", runButtons());
    EXPECT_EQ("", enabled({"Grid1", "VScroll1"}));
    // Three blank rows with the first one marked: unlike cells() for the list windows, rows()
    // marks the selected row even when it is blank.
    EXPECT_EQ("-*, -, -", rows());
}

TEST_F(MainWindowTest, LoadPlacesTheWindowAtItsStoredPosition) {
    // The fixture's settings hold a left edge of 900 and a top of 600 twips; point() takes them in
    // that order.
    EXPECT_EQ(Twips::point(900, 600), window->pos());
}

TEST_F(MainWindowTest, ALongTitleShowsItsStartAndTheWholeTitleAsToolTip) {
    openTreeKey();
    const std::string title = "Head: shape of the cuticular process on the second segment";
    window->initGrid(key.rn("Leaf"), title, keydb::RecordKind::Question);
    auto* box = find<QLineEdit>("Text1");
    // A precondition: if the font made the title fit the box, the checks below would prove
    // nothing.
    ASSERT_GT(box->fontMetrics().horizontalAdvance(box->text()), box->width()) << "not long";
    // A cursor at 0 keeps the start of the title in view; left at the end, it would scroll the box
    // to the last words.
    EXPECT_EQ(0, box->cursorPosition());
    EXPECT_EQ(title, box->toolTip().toStdString());
    // A second, short title shows that the tool tip is replaced and does not keep the long text.
    window->initGrid(key.rn("Bark"), "Bark", keydb::RecordKind::Question);
    EXPECT_EQ("Bark", box->toolTip().toStdString());
}

// The help describes every command of the main window's menus and of the
// list windows' and Branch windows' menus: each item's caption (without its
// access key and dots) stands in bold in the help file.
TEST_F(MainWindowTest, TheHelpFileDescribesEveryMenuCommand) {
    std::ifstream in(TARSEL_SOURCE_DATA_DIR "/tarsel.hlp");
    // Reads the whole file at once. The extra brackets round the first argument keep the line from
    // being parsed as a function declaration.
    const std::string help((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A help file that could not be opened also reads as empty and is caught here.
    ASSERT_FALSE(help.empty());
    openTreeKey();
    window->initGrid(key.rn("Leaf"), "Leaf", keydb::RecordKind::Question);
    doubleClickRow(0);  // a Branch window, for its menu
    for (const char* list : {"mWQuestions", "mWSolutions", "mWLinks"}) trigger(list);
    std::string missing;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Hidden top-level widgets, such as menus that are not popped up, are passed over; the
        // menus are reached through the visible windows that own them.
        if (!top->isVisible()) continue;
        for (const QMenu* menu : top->findChildren<QMenu*>()) {
            for (const QAction* a : menu->actions()) {
                // An item that opens a submenu is no command itself; its entries are found through
                // the submenu's own QMenu.
                if (a->isSeparator() || a->menu() != nullptr) continue;
                // Example: "&Import..." becomes "Import", the form in which the help names it.
                const std::string caption =
                    a->text().remove('&').remove("...").remove('?').toStdString();
                // [^<]* keeps the match inside one bold passage, and \b asks for whole words, so
                // "Add" is not satisfied by "Address". The caption goes in unescaped, so it must
                // not contain characters special to a regular expression.
                const std::regex bold("<b>[^<]*\\b" + caption + "\\b[^<]*</b>");
                if (!std::regex_search(help, bold)) missing += " " + caption;
            }
        }
    }
    // The missing captions are collected first, so one failure lists them together.
    EXPECT_EQ("", missing);
}

}  // namespace
}  // namespace tarsel::testing
