// The window-layout rules over a settings file in memory: what each rule
// reads and writes, and what it asks the window to do.
#include "settings/window_layout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <utility>

#include "common/temp_dir.h"

namespace {

using namespace tarsel::settings;
using tarsel::testing::TempDir;

class Messages : public SettingsMessages {
public:
    void showMessage(const std::string& text, const std::string& title) override {
        log += (log.empty() ? "" : " | ") + title + ": " + text;
    }
    std::string take() { return std::exchange(log, {}); }
    std::string log;
};

class WindowLayoutTest : public ::testing::Test {
protected:
    // A settings file holding `lines`.
    void load(const std::string& lines) {
        // The temporary stream closes at the end of the statement, so the lines are on disk before
        // the read below.
        std::ofstream(dir / "tarsel.ini") << lines;
        file = std::make_unique<SettingsFile>(dir / "tarsel.ini", messages);
        ASSERT_TRUE(file->read());
        layout = std::make_unique<WindowLayout>(*file);
    }
    // The value of a key without going through getVar's messages.
    std::string value(const std::string& key) {
        // Clears the whole log, not just what getVar added, so messages from earlier calls go as
        // well.
        const std::string v = file->getVar(key);
        messages.take();
        return v;
    }
    // Gives state, top and left as one text, "OPEN 600,9600" for kQuestions, so that a single
    // comparison covers all three keys.
    std::string questions() {
        return value("QuestWindow") + " " + value("QuestTop") + "," + value("QuestLeft");
    }

    // Declared in order of dependence: file is built from dir and messages, layout from file.
    // Members are destroyed in reverse, so the dependent ones go first.
    TempDir dir;
    Messages messages;
    std::unique_ptr<SettingsFile> file;
    std::unique_ptr<WindowLayout> layout;
};

constexpr const char* kQuestions = "QuestWindow=OPEN\nQuestTop=600\nQuestLeft=9600\n";

// The file holds 600,9600 and the window reports 120,240, so the numbers in a row show whether the
// position was stored. A close by the user stores CLOSED and the position whatever the state was;
// one by the program keeps the state and stores the position just for the exact word OPEN; any
// other reason stores nothing.
TEST_F(WindowLayoutTest, CloseRuleStoresByReasonAndState) {
    struct Case {
        const char* state;
        CloseReason reason;
        const char* after;  // state, top, left afterwards
    } cases[] = {
        {"OPEN", CloseReason::User, "CLOSED 120,240"},
        {"ICON", CloseReason::User, "CLOSED 120,240"},
        {"CLOSED", CloseReason::User, "CLOSED 120,240"},
        {"OPEN", CloseReason::Program, "OPEN 120,240"},
        {"ICON", CloseReason::Program, "ICON 600,9600"},
        {"CLOSED", CloseReason::Program, "CLOSED 600,9600"},
        {"open", CloseReason::Program, "open 600,9600"},
        {"OPEN", CloseReason::Other, "OPEN 600,9600"},
        {"ICON", CloseReason::Other, "ICON 600,9600"},
    };
    for (const Case& c : cases) {
        load(std::string("QuestWindow=") + c.state + "\nQuestTop=600\nQuestLeft=9600\n");
        layout->closeRule(kQuestionsWindowKeys, c.reason, {120, 240});
        EXPECT_EQ(c.after, questions()) << c.state << " " << static_cast<int>(c.reason);
        EXPECT_EQ("", messages.take());
    }
}

TEST_F(WindowLayoutTest, UnloadByProgramOfAnOpenWindowChangesNothingWhenItHasNotMoved) {
    load(kQuestions);
    // The position passed equals the stored one, so storing it is no change and the exit write
    // would leave the file alone.
    layout->closeRule(kQuestionsWindowKeys, CloseReason::Program, {600, 9600});
    EXPECT_FALSE(file->iniModified());
}

TEST_F(WindowLayoutTest, ResizeRule) {
    load(kQuestions);
    layout->resizeRule(kQuestionsWindowKeys, SizeState::Minimized);
    EXPECT_EQ("ICON", value("QuestWindow"));
    // Maximizing comes straight after minimizing so that ICON staying in place shows that it
    // stores nothing; starting from OPEN, that could not be told from storing OPEN.
    layout->resizeRule(kQuestionsWindowKeys, SizeState::Maximized);
    EXPECT_EQ("ICON", value("QuestWindow"));
    layout->resizeRule(kQuestionsWindowKeys, SizeState::Normal);
    EXPECT_EQ("OPEN", value("QuestWindow"));
}

// The state must match a whole word: " OPEN x" is read as "OPEN x" without its leading space and,
// although it contains OPEN, leads to no action.
TEST_F(WindowLayoutTest, ShowReopenAndRefreshFollowTheStateWord) {
    struct Case {
        const char* state;
        ShowAction show;
        const char* afterShow;
        ReopenAction reopen;
        bool refresh;
    } cases[] = {
        {"OPEN", ShowAction::BringToFront, "OPEN", ReopenAction::Show, true},
        {"CLOSED", ShowAction::Load, "OPEN", ReopenAction::LeaveClosed, false},
        {"ICON", ShowAction::Restore, "OPEN", ReopenAction::ShowMinimized, false},
        // Lower case matches none of the three words, and says nothing.
        {"open", ShowAction::Nothing, "open", ReopenAction::LeaveClosed, false},
        {" OPEN x", ShowAction::Nothing, "OPEN x", ReopenAction::LeaveClosed, false},
    };
    for (const Case& c : cases) {
        load(std::string("QuestWindow=") + c.state + "\n");
        EXPECT_EQ(c.reopen, layout->reopenRule(kQuestionsWindowKeys)) << c.state;
        EXPECT_EQ(c.refresh, layout->refreshRule(kQuestionsWindowKeys)) << c.state;
        // Called last because it changes the file: CLOSED and ICON become OPEN, and the reopen and
        // refresh rules would then answer for an open window.
        EXPECT_EQ(c.show, layout->showRule(kQuestionsWindowKeys)) << c.state;
        EXPECT_EQ(c.afterShow, value("QuestWindow")) << c.state;
        EXPECT_EQ("", messages.take()) << c.state;
    }
}

// Two questions give two messages, so the missing key is looked up anew each time and not
// remembered.
TEST_F(WindowLayoutTest, MissingStateKeyIsNoneAndSaysSoEachTime) {
    load("QuestTop=600\n");
    EXPECT_EQ(ShowAction::Nothing, layout->showRule(kQuestionsWindowKeys));
    EXPECT_EQ(ReopenAction::LeaveClosed, layout->reopenRule(kQuestionsWindowKeys));
    EXPECT_EQ("tarsel.ini: Variable not found | tarsel.ini: Variable not found", messages.take());
}

// Numbers are rounded and may have leading zeros: 100.6 gives 101 and 0500 gives 500. A missing or
// empty half counts as 0 and the other half is still used, but a half that is not a plain number,
// such as abc or 1e3, discards the whole position even when the other half is valid.
TEST_F(WindowLayoutTest, StoredPositionReadsNumbersAndRefusesText) {
    struct Case {
        const char* lines;
        std::optional<TwipsPosition> at;
        const char* messages;
    } cases[] = {
        {"SolutTop=6600\nSolutLeft=-60\n", TwipsPosition{6600, -60}, ""},
        {"SolutTop=100.6\nSolutLeft=0500\n", TwipsPosition{101, 500}, ""},
        // Missing or empty: 0, after the settings file's message.
        {"SolutLeft=300\n", TwipsPosition{0, 300}, "tarsel.ini: Variable not found"},
        {"SolutTop=\nSolutLeft=300\n", TwipsPosition{0, 300}, "tarsel.ini: Error at line 1"},
        // Not a number: the designed place, with no message of its own.
        {"SolutTop=abc\nSolutLeft=300\n", std::nullopt, ""},
        {"SolutTop=300\nSolutLeft=1e3\n", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        load(c.lines);
        EXPECT_EQ(c.at, layout->storedPosition(kSolutionsWindowKeys.position)) << c.lines;
        EXPECT_EQ(c.messages, messages.take()) << c.lines;
    }
}

TEST_F(WindowLayoutTest, StorePositionWritesTopThenLeft) {
    load("LinkInpLeft=1\nLinkInpTop=2\n");
    // The position is given as top, then left. The file lists left first, so this also shows that
    // the values land by key and the lines keep their order.
    layout->storePosition(kLinkEntryKeys, {-60, 4200});
    EXPECT_EQ((std::vector<std::string>{"LinkInpLeft=4200", "LinkInpTop=-60"}), file->iniLines());
}

// A frame that overlaps no screen is moved into the first one, even when the second is nearer, and
// each coordinate is shifted just as far as needed. Width 300 on a 1024 screen allows a left of at
// most 1024 - 300 = 724, and height 200 a top of at most 768 - 200 = 568. For the 2000 wide frame
// that limit is negative, so 0 wins and its top left corner stays visible.
TEST(KeepOnScreen, OnlyAWindowWhollyOffEveryScreenIsBroughtBack) {
    const ScreenRect primary{0, 0, 1024, 768};
    const ScreenRect right{1024, 0, 800, 600};
    const std::vector<ScreenRect> both{primary, right};
    struct Case {
        ScreenRect frame;
        ScreenRect expected;
    } cases[] = {
        {{100, 100, 300, 200}, {100, 100, 300, 200}},      // inside
        {{-250, -150, 300, 200}, {-250, -150, 300, 200}},  // partly off: left alone
        {{1500, 100, 300, 200}, {1500, 100, 300, 200}},    // on the second screen
        {{5000, 100, 300, 200}, {724, 100, 300, 200}},     // far right of both
        {{1200, 700, 300, 200}, {724, 568, 300, 200}},     // below the second screen
        {{-900, -900, 300, 200}, {0, 0, 300, 200}},
        {{3000, 3000, 2000, 2000}, {0, 0, 2000, 2000}},  // larger than the screen
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, keepOnScreen(c.frame, both)) << c.frame.left << "," << c.frame.top;
    }
    // With no screens there is nothing to move the frame to, so it comes back unchanged.
    EXPECT_EQ((ScreenRect{5000, 0, 10, 10}), keepOnScreen({5000, 0, 10, 10}, {}));
}

}  // namespace
