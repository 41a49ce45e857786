// File > Import...: a DELTA data set, an SDD file or a CSV matrix becomes a
// new key that the window opens, the report shown in a window of its own;
// a file that is no such data shows the error and leaves no key.
#include <QPlainTextEdit>
#include <QTimer>
#include <fstream>

#include "media/busy_pointer.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

// The three sources are tiny, so each count in the reports can be worked out by hand. Every import
// runs through the menu command, with the chooser's queued answers standing in for the user.
TEST_F(MainWindowTest, ImportMakesAKeyFromEachFormatAndOpensIt) {
    std::filesystem::create_directories(dir / "delta");
    std::ofstream(dir / "delta" / "chars")
        << "*CHARACTER LIST\n#1. leaf/ 1. simple/ 2. compound/\n";
    // Oak takes state 1 and Ash state 2 of the one character: 2 solutions, 1 question, 2 examples,
    // 2 links.
    std::ofstream(dir / "delta" / "items") << "*ITEM DESCRIPTIONS\n# Oak/ 1,1\n# Ash/ 1,2\n";
    // Ash has no Bark value, and an empty cell makes neither example nor link. Leaf gives simple
    // and compound, Bark gives rough: 3 examples, and 3 links from the three filled cells.
    std::ofstream(dir / "trees.csv") << "Tree;Leaf;Bark\nOak;simple;rough\nAsh;compound;\n";
    // One character with one state and no described items, hence 0 solutions and 0 links. It also
    // checks the singular wording, "1 question" and "1 example".
    std::ofstream(dir / "trees.data")
        << "<Datasets xmlns=\"http://rs.tdwg.org/UBIF/2006/\"><Dataset><Characters>"
           "<CategoricalCharacter id=\"c1\"><Representation><Label>leaf</Label></Representation>"
           "<States><StateDefinition id=\"s1\"><Representation><Label>simple</Label>"
           "</Representation></StateDefinition></States></CategoricalCharacter></Characters>"
           "</Dataset></Datasets>";
    struct Case {
        std::string chosen;
        const char* key;
        const char* report;
    };
    for (const Case& c : {
             Case{(dir / "delta" / "items").string(), "delta.mdb",
                  "Import: Made 2 solutions, 1 question, 2 examples and 2 links.\n"
                  "Everything in the data became part of the key.\n"},
             Case{(dir / "trees.csv").string(), "csv.mdb",
                  "Import: Made 2 solutions, 2 questions, 3 examples and 3 links.\n"
                  "Everything in the data became part of the key.\n"},
             Case{(dir / "trees.data").string(), "sdd.mdb",
                  "Import: Made 0 solutions, 1 question, 1 example and 0 links.\n"
                  "Everything in the data became part of the key.\n"},
         }) {
        SCOPED_TRACE(c.key);
        // Requests pile up over the cases, so they are cleared to make indexes 0 and 1 below
        // belong to this import.
        chooser.requests.clear();
        // Answers are used in order: first the data to read, then the key file to create.
        chooser.answers = {c.chosen, (dir / c.key).string()};
        trigger("mFImport");
        EXPECT_EQ(c.report, prompter.take());
        ASSERT_EQ(2u, chooser.requests.size());
        EXPECT_EQ("Import", chooser.requests[0].title);
        EXPECT_EQ("Import into New Database", chooser.requests[1].title);
        EXPECT_EQ("mdb", chooser.requests[1].defaultExtension);
        EXPECT_EQ((dir / c.key).string(), window->keyPath());
        EXPECT_EQ("mFClose,mFExit", enabledItems("mFile"));
        EXPECT_FALSE(media::isBusy());
        // With a key open the File menu offers just Close and Exit, so the next import, and the
        // Open after the loop, need this key closed first.
        trigger("mFClose");
    }
    // The DELTA key's links let a run start.
    chooser.answers = {(dir / "delta.mdb").string()};
    trigger("mFOpen");
    EXPECT_EQ("Command1", runButtons());
}

// The file has the right root element but no characters or items to import. Both dialogs are
// answered, so the failure comes with a target already named, and the test can check that no
// new.mdb stays behind.
TEST_F(MainWindowTest, ImportOfAFileThatIsNoKeyDataShowsTheErrorAndMakesNoKey) {
    std::ofstream(dir / "keys.xml") << "<Datasets xmlns=\"http://rs.tdwg.org/UBIF/2006/\"><Dataset>"
                                       "<IdentificationKeys/></Dataset></Datasets>";
    chooser.answers = {(dir / "keys.xml").string(), (dir / "new.mdb").string()};
    trigger("mFImport");
    const std::string box = prompter.take();
    // rfind with position 0 can match at the start alone, so 0 means the text begins with "Error:
    // ".
    EXPECT_EQ(0u, box.rfind("Error: ", 0)) << box;
    EXPECT_NE(std::string::npos, box.find("holds only identification keys")) << box;
    EXPECT_FALSE(std::filesystem::exists(dir / "new.mdb"));
    EXPECT_FALSE(window->keyOpen());
    EXPECT_FALSE(media::isBusy());
    // Cancelling either dialog ends the command silently.
    chooser.answers = {std::nullopt};
    trigger("mFImport");
    // Here the second dialog is the one cancelled. The source is the same bad file, so the empty
    // text checked below also shows that its error is not reported before a target is chosen.
    chooser.answers = {(dir / "keys.xml").string(), std::nullopt};
    trigger("mFImport");
    EXPECT_EQ("", prompter.take());
    EXPECT_FALSE(window->keyOpen());
}

// The program's own report window: its text can be selected and copied.
TEST(ReportWindowTest, ShowsTheTextReadOnlyAndSelectable) {
    ui::QtPrompter prompter;
    bool seen = false;
    // The timer is queued before report() because the checks must run while that call is showing
    // its window. Closing the window lets the call return, and seen proves that the checks ran at
    // all.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "ReportBox" || !w->isVisible()) continue;
            auto* text = w->findChild<QPlainTextEdit*>("ReportText");
            ASSERT_NE(nullptr, text);
            EXPECT_EQ("skipped 1: text characters", text->toPlainText().toStdString());
            EXPECT_TRUE(text->isReadOnly());
            // Read-only does not by itself promise selection by keyboard, so that flag is tested
            // separately, masked because others may be set with it.
            EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByKeyboard);
            EXPECT_EQ("Import", w->windowTitle().toStdString());
            seen = true;
            w->close();
        }
    });
    prompter.report("skipped 1: text characters", "Import");
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace tarsel::testing
