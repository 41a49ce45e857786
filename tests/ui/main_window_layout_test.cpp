// The main window as designed: its controls with their names, captions,
// places and first states, its menus, its tab order, and the state of its
// commands before any key is open.
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "ui/twips.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

using ui::Twips;

struct Control {
    const char* name;
    const char* caption;
    int left, top, width, height;
    bool enabled;
};

constexpr Control kControls[] = {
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
};

QString caption(QWidget* w) {
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* t = qobject_cast<QLineEdit*>(w)) return t->text();
    return {};
}

TEST_F(MainWindowTest, EveryControlStandsWhereItIsDesigned) {
    for (const Control& c : kControls) {
        SCOPED_TRACE(c.name);
        QWidget* w = find(c.name);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(c.caption, caption(w).toStdString());
        EXPECT_EQ(Twips::rect(c.left, c.top, c.width, c.height), w->geometry());
        EXPECT_EQ(c.enabled, w->isEnabled());
        EXPECT_TRUE(w->isVisible());
    }
    EXPECT_FALSE(find("Picture1")->isVisible());
}

TEST_F(MainWindowTest, TheWindowHasItsCaptionAndFixedClientArea) {
    EXPECT_EQ("Form1", window->objectName().toStdString());
    EXPECT_EQ("Examples ", window->windowTitle().toStdString());
    EXPECT_EQ(Twips::size(5100, 5445), window->centralWidget()->size());
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST_F(MainWindowTest, TheGridHasThreeRowsBesideTheLabelsAndThreeColumns) {
    ui::PagedGrid* g = grid();
    EXPECT_EQ(3, g->rowCount());
    EXPECT_EQ(3, g->columnCount());
    EXPECT_EQ(Twips::toPixelsX(2175 - Twips::perPixelX()), g->columnWidth(0));
    EXPECT_EQ(Twips::toPixelsX(1440 - Twips::perPixelX()), g->columnWidth(1));
    EXPECT_EQ(Twips::toPixelsX(800 - Twips::perPixelX()), g->columnWidth(2));
    EXPECT_EQ(Twips::toPixelsY(1440 - Twips::perPixelY()), g->rowHeight(0));
}

TEST_F(MainWindowTest, TheTabOrderRunsFromTheGridToTheTitle) {
    const char* order[] = {"Grid1",       "VScroll1",    "Command1",    "Command3(0)",
                           "Command3(1)", "Command3(2)", "Command3(3)", "Command3(4)",
                           "Command2",    "Text1"};
    auto nextTabStop = [](QWidget* w) {
        do {
            w = w->nextInFocusChain();
        } while (!(w->focusPolicy() & Qt::TabFocus));
        return w->objectName().toStdString();
    };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        EXPECT_EQ(order[i + 1], nextTabStop(find(order[i]))) << order[i];
    }
}

TEST_F(MainWindowTest, TheMenusHaveTheirNamesAndCaptionsInBarOrder) {
    auto describe = [](QMenu* menu, auto& self) -> std::string {
        std::string out;
        for (QAction* a : menu->actions()) {
            if (!out.empty()) out += " ";
            out += a->objectName().toStdString() + "=" + a->text().toStdString();
            if (a->menu() != nullptr) out += "(" + self(a->menu(), self) + ")";
            EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
        }
        return out;
    };
    std::vector<std::string> bar;
    for (QAction* a : window->menuBar()->actions()) {
        bar.push_back(a->objectName().toStdString() + "=" + a->text().toStdString() + "(" +
                      describe(a->menu(), describe) + ")");
    }
    EXPECT_EQ((std::vector<std::string>{
                  "mFile=&File(mFNew=&New mFOpen=&Open mFClose=&Close "
                  "mFUtilities=&Utilities(mFUCompact=&Compact mFURepair=&Repair) mFExit=E&xit)",
                  "mSpecifics=&Examples(mSAdd=&Add mSEdit=&Edit mSDelete=&Delete "
                  "mSBranch=&Branch)",
                  "mWindows=&Windows(mWQuestions=&Questions mWSolutions=&Solutions "
                  "mWLinks=&Links)",
                  "mHelp=&Help(mHHelp=&Help mHAbout=&About Tarsel)",
              }),
              bar);
}

TEST_F(MainWindowTest, WithNoKeyOpenOnlyNewOpenUtilitiesExitAndHelpWork) {
    EXPECT_EQ("mFNew,mFOpen,mFUtilities,mFExit", enabledItems("mFile"));
    EXPECT_EQ("mFile mHelp", enabled({"mFile", "mSpecifics", "mWindows", "mHelp"}));
    EXPECT_EQ("", runButtons());
    EXPECT_EQ("", enabled({"Grid1", "VScroll1"}));
    EXPECT_EQ("-*, -, -", rows());
}

TEST_F(MainWindowTest, LoadPlacesTheWindowAtItsStoredPosition) {
    EXPECT_EQ(Twips::point(900, 600), window->pos());
}

}  // namespace
}  // namespace tarsel::testing
