// The File menu's key-file commands through the main window: the dialogs'
// settings, cancelling, the after-open step and its caption, Close, the
// utilities and their messages, and the exit sequence.
#include <unistd.h>

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <fstream>
#include <sstream>

#include "common/no_write_permission.h"
#include "media/busy_pointer.h"
#include "media/help_viewer.h"
#include "ui/twips.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

// Binary mode keeps line ends as stored, which the byte comparisons and the "\r\n" searches below
// rely on. A file that cannot be opened gives an empty string, not an error.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// No answer is queued, so every dialog counts as cancelled and what remains to check is the
// request each command made.
TEST_F(MainWindowTest, EveryFileDialogAsksForAKeyFileInDbFiles) {
    struct Case {
        const char* item;
        const char* title;
        const char* button = "";  // "": the dialog's own "Open"
    };
    for (const Case& c :
         {Case{"mFNew", "New Database", "Create"}, Case{"mFOpen", "Open Database"},
          Case{"mFUCompact", "Compact Database"}, Case{"mFURepair", "Repair Database"}}) {
        SCOPED_TRACE(c.item);
        chooser.requests.clear();
        trigger(c.item);  // cancelled: nothing happens, nothing is shown
        // One request each: Compact and Repair work on the chosen file itself and ask for no
        // second name.
        ASSERT_EQ(1u, chooser.requests.size());
        const ui::FileRequest& r = chooser.requests[0];
        EXPECT_EQ(c.title, r.title);
        EXPECT_EQ(c.button, r.acceptButton);
        EXPECT_EQ("Access DB|*.mdb|All Files|*.*", r.filter);
        EXPECT_EQ("mdb", r.defaultExtension);
        EXPECT_EQ(dir.path().string(), r.startDirectory);
        EXPECT_EQ("", prompter.take());
        EXPECT_FALSE(window->keyOpen());
        // This is the caption without a key, trailing space included. With a key, a second space
        // and the path in brackets follow.
        EXPECT_EQ("Examples ", window->windowTitle().toStdString());
    }
    EXPECT_FALSE(media::isBusy());
}

TEST_F(MainWindowTest, TheKeyFilterOffersMdbFilesAndAllFiles) {
    // Each "name|pattern" pair becomes one Qt filter, joined by ";;". The pattern "*.*" turns into
    // "*", which also matches names without a dot.
    EXPECT_EQ("Access DB (*.mdb);;All Files (*)", ui::qtNameFilters(ui::kKeyFileFilter));
}

// A damaged key file: the engine's message says where the program mends it.
TEST_F(MainWindowTest, ADamagedKeysMessagePointsToRepair) {
    {
        // Opening for both reading and writing keeps the old contents. Bytes 0 to 99 stay intact
        // and 100 to 299 are overwritten, so the file still looks like a database. The block
        // closes the stream, which flushes it, before the window opens the key.
        std::fstream f(key.path(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(100);  // the first page's table of the schema, after the file header
        f << std::string(200, '\x55');
    }
    chooser.answers.push_back(key.path());
    trigger("mFOpen");
    const std::string box = prompter.take();
    EXPECT_NE(std::string::npos, box.find("malformed")) << box;
    EXPECT_NE(std::string::npos, box.find("File > Utilities > Repair can mend the key file"))
        << box;
    EXPECT_FALSE(window->keyOpen());
}

// A new key counts as open, with its path and file in place, but has nothing to identify yet.
TEST_F(MainWindowTest, NewCreatesAnEmptyKeyThatCannotStartARun) {
    const std::string path = (dir / "new.mdb").string();
    chooser.answers.push_back(path);
    trigger("mFNew");
    EXPECT_EQ("", prompter.take());
    EXPECT_EQ(path, window->keyPath());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ("", runButtons());  // no link, no Start
    // enabled() returns the names from the list that are enabled. mWindows comes on with the key,
    // while mSpecifics stays off.
    EXPECT_EQ("mFile mWindows mHelp", enabled({"mFile", "mSpecifics", "mWindows", "mHelp"}));
    EXPECT_FALSE(media::isBusy());
}

// The name chosen belongs to a key that already exists, so New must refuse it and leave the window
// as it was before the command.
TEST_F(MainWindowTest, NewOnAnExistingFileShowsTheErrorAndOpensNothing) {
    chooser.answers.push_back(key.path());
    trigger("mFNew");
    const std::string box = prompter.take();
    EXPECT_EQ(0u, box.rfind("Error: ", 0)) << box;
    EXPECT_FALSE(window->keyOpen());
    EXPECT_EQ("", window->keyPath());
    EXPECT_EQ("Examples ", window->windowTitle().toStdString());
    // The full list for the state without a key, which shows that the failed command did not leave
    // the menus half switched.
    EXPECT_EQ("mFNew,mFOpen,mFImport,mFUtilities,mFExit", enabledItems("mFile"));
    EXPECT_FALSE(media::isBusy());
}

TEST_F(MainWindowTest, OpeningAFileThatIsNoKeyShowsTheErrorAndOpensNothing) {
    std::ofstream(dir / "notes.mdb") << "not a database";
    chooser.answers.push_back((dir / "notes.mdb").string());
    trigger("mFOpen");
    EXPECT_EQ(0u, prompter.take().rfind("Error: ", 0));
    EXPECT_FALSE(window->keyOpen());
    EXPECT_EQ("", runButtons());
    EXPECT_FALSE(media::isBusy());
}

// Up to 32 characters are shown whole. A longer path is cut to its last 32, then to the first "/"
// among them. The first case has 48 characters: the last 32 are
// "uild/release/data/keys/trees.mdb", and dropping "uild" leaves the text from "/release" on.
TEST(KeyCaption, TheLast32CharactersOfTheKeyPathFromASeparatorOnAfterAnEllipsis) {
    // With a "/" before it, this makes exactly 32 characters, so "x/" and this name is one over
    // the limit and the cut falls right on the separator.
    const std::string name31(31, 'n');
    const std::string name40(40, 'n');
    const struct {
        std::string path;
        std::string shown;
    } cases[] = {
        {"/work/firstuse/build/release/data/keys/trees.mdb", "…/release/data/keys/trees.mdb"},
        {"/tmp/s.mdb", "/tmp/s.mdb"},
        {"/tmp/" + std::string(27, 'n'), "/tmp/" + std::string(27, 'n')},  // 32: all of it
        {"x/" + name31, "…/" + name31},                                    // the cut at a "/"
        {"/d/" + name40, "…" + std::string(32, 'n')},                      // no "/" among them
    };
    for (const auto& c : cases) {
        EXPECT_EQ("Examples  (" + c.shown + ")", ui::MainWindow::keyCaption(c.path).toStdString())
            << c.path;
    }
}

TEST_F(MainWindowTest, TheCaptionShowsTheLast32CharactersOfTheKeyPath) {
    // A path of 40 characters, then one of fewer than 32.
    const std::string base = dir.path().string();
    const std::string name = "k.mdb";
    // Guards the unsigned subtraction below, which would wrap round if the base directory were too
    // long, and leaves at least two characters for the subdirectory's name.
    ASSERT_LT(base.size() + 3 + name.size(), 40u);
    // The 2 stands for the two separators. With a base of 20 characters the name gets 13: 20 + 1 +
    // 13 + 1 + 5 = 40.
    const std::filesystem::path sub = dir / std::string(40 - base.size() - 2 - name.size(), 'x');
    std::filesystem::create_directory(sub);
    const std::filesystem::path file = sub / name;
    std::filesystem::copy_file(key.file(), file);
    const std::string p = file.string();
    ASSERT_EQ(40u, p.size());
    chooser.answers.push_back(p);
    trigger("mFOpen");
    // How a path is shortened is checked in the KeyCaption test; this one checks that the window
    // applies it to the opened key.
    EXPECT_EQ(ui::MainWindow::keyCaption(p), window->windowTitle());

    trigger("mFClose");
    EXPECT_EQ("Examples ", window->windowTitle().toStdString());
    // The fixture's directory may itself be too long for a short path, so one is made directly
    // under /tmp. The process number keeps test programs running at the same time apart.
    const std::filesystem::path shortDir = "/tmp/tk" + std::to_string(::getpid());
    std::filesystem::create_directory(shortDir);
    const std::string shortPath = (shortDir / "s.mdb").string();
    ASSERT_LT(shortPath.size(), 32u);
    std::filesystem::copy_file(key.file(), shortPath);
    chooser.answers.push_back(shortPath);
    trigger("mFOpen");
    EXPECT_EQ("Examples  (" + shortPath + ")", window->windowTitle().toStdString());
    // The key is closed before its directory is removed, so that the window does not hold a file
    // that is gone.
    trigger("mFClose");
    std::filesystem::remove_all(shortDir);
}

TEST_F(MainWindowTest, CloseEmptiesTheWindowAndReturnsToTheNoKeyState) {
    openTreeKey();
    // Fills the title and the grid first; otherwise the checks for an emptied window would prove
    // nothing.
    window->initGrid(key.rn("Leaf"), "Leaf", keydb::RecordKind::Question);
    trigger("mFClose");
    EXPECT_FALSE(window->keyOpen());
    EXPECT_EQ("", title());
    EXPECT_EQ("-*, -, -", rows());
    EXPECT_EQ("", runButtons());
    EXPECT_EQ("", enabled({"Grid1", "VScroll1"}));
    EXPECT_EQ("mFile mHelp", enabled({"mFile", "mSpecifics", "mWindows", "mHelp"}));
    EXPECT_EQ("mFNew,mFOpen,mFImport,mFUtilities,mFExit", enabledItems("mFile"));
    // The key is free again: another program may open it.
    EXPECT_NO_THROW(keydb::KeyDatabase::open(key.file()));
}

// Both utilities run with no key open in the window and take their file from the dialog. "fixed"
// is the wording for a repair that lost nothing.
TEST_F(MainWindowTest, CompactAndRepairReportOnTheChosenFile) {
    chooser.answers.push_back(key.path());
    trigger("mFUCompact");
    EXPECT_EQ("Compact DB: " + key.path() + " compacted", prompter.take());
    chooser.answers.push_back(key.path());
    trigger("mFURepair");
    EXPECT_EQ("Repair DB: " + key.path() + " fixed", prompter.take());
    openTreeKey();  // still a sound key
    EXPECT_EQ("Command1", runButtons());
}

// Compact, Repair and a Close that still writes the run's states take seconds
// on a large key: the hourglass shows, and the window repaints under it (a
// timer due at once fires there), before the work starts; the box that
// follows has the normal pointer.
TEST_F(MainWindowTest, LongKeyFileWorkShowsTheHourglassFirst) {
    for (const char* item : {"mFUCompact", "mFURepair", "mFClose"}) {
        SCOPED_TRACE(item);
        // Close needs an open key with a finished run behind it, whereas the utilities take a file
        // from the dialog with no key open.
        if (std::string(item) == "mFClose") {
            startRun();
            click("Command1");  // Stop: the run's states are still to be written
        } else {
            chooser.answers.push_back(key.path());
        }
        bool busyWhileWaiting = false;
        // Queued after the run is set up, so that events handled there cannot use it up. It fires
        // when trigger() lets events through, and sees a busy pointer if the hourglass was set
        // before that. Nothing handles events between trigger() and the check, so a command that
        // skipped this step would leave the flag false.
        QTimer::singleShot(0, [&] { busyWhileWaiting = media::isBusy(); });
        trigger(item);
        EXPECT_TRUE(busyWhileWaiting);
        // Close has nothing to report while the utilities name their file, so the check common to
        // all three is that no error appears.
        EXPECT_EQ(std::string::npos, prompter.take().find("Error"));
        EXPECT_FALSE(media::isBusy());
        EXPECT_FALSE(window->keyOpen());
    }
}

// The run is read from the key in the first idle moment after Open, so that
// the first Start does not read it; a key changed through the window after
// that is read again at Start.
TEST_F(MainWindowTest, TheRunIsReadRightAfterOpenWhileTheUserReads) {
    openTreeKey();
    // Open itself must not read the run. This holds as long as no events are handled between
    // opening and this line.
    ASSERT_FALSE(window->runSession()->prepared());
    // Stands for the first idle moment of the event loop, in which the waiting read takes place.
    QApplication::processEvents();
    EXPECT_TRUE(window->runSession()->prepared());
    EXPECT_FALSE(media::isBusy());
    EXPECT_EQ("", prompter.take());
    // Takes the question Cones out of all three tables, through the window's own database, after
    // the run has already been read.
    for (const char* sql : {"delete from link where qst = ?", "delete from subi where subno = ?",
                            "delete from info where recno = ?"})
        window->database()->exec(sql, {key.rn("Cones")});
    click("Command1");
    EXPECT_TRUE(window->runActive());
    // The counts must come from the changed key. A Start that reused the earlier reading would
    // still include Cones.
    EXPECT_EQ("Sol = 5 Qst = 2", counts());
}

TEST_F(MainWindowTest, RepairOfADamagedKeySaysWhatItKeptAndLost) {
    {
        // Removing a stored query damages the key without touching its data rows, so the repair
        // can be expected to keep all of them. The block ends this connection before Repair works
        // on the file.
        auto db = keydb::KeyDatabase::open(key.file());
        db->exec("delete from stored_queries where name = 'lnkset'");
    }
    // Opens the key anew for each count and lets it go at once, so no connection lingers. The
    // counts are taken after the repair and so describe the mended file.
    const auto count = [&](const char* table) {
        return std::to_string(keydb::KeyDatabase::open(key.file())
                                  ->scalar(std::string("select count(*) from ") + table));
    };
    chooser.answers.push_back(key.path());
    trigger("mFURepair");
    EXPECT_EQ("Repair DB: " + key.path() + " fixed\n\ninfo: " + count("info") +
                  " rows kept, 0 lost\nsubi: " + count("subi") +
                  " rows kept, 0 lost\nlink: " + count("link") +
                  " rows kept, 0 lost\nThe damaged file is kept as " + key.path() + ".damaged",
              prompter.take());
}

// A repair that had to drop rows says so, rather than "fixed".
TEST_F(MainWindowTest, ARepairThatLostRowsDoesNotReadAsFixed) {
    {
        auto db = keydb::KeyDatabase::open(key.file());
        // The row can be read perfectly well but points to nothing, which separates rows removed
        // by the repair from rows lost to damage.
        db->exec("insert into link (qst, sub, sol) values (1, 999, 3)");  // a missing example
    }
    chooser.answers.push_back(key.path());
    trigger("mFURepair");
    const std::string message = prompter.take();
    // The newline in the expected start shows that details follow the first sentence, and position
    // 0 rules out any text before it.
    EXPECT_EQ(0u,
              message.rfind(
                  "Repair DB: " + key.path() + " repaired, but not everything could be saved\n", 0))
        << message;
    // The search begins at " lost," and so leaves the number of lost rows open, but the number
    // removed must be exactly the one row inserted above.
    EXPECT_NE(std::string::npos,
              message.find(" lost, 1 removed (they referred to rows that are gone)"))
        << message;
}

TEST_F(MainWindowTest, ClosingTheKeyDuringARunEndsTheRun) {
    startRun();
    ASSERT_TRUE(window->runActive());
    // closeKey() is called directly instead of through the menu, but inside command(), whose true
    // result tells that it went through without an error.
    EXPECT_TRUE(window->command([&] { window->closeKey(); }));
    EXPECT_FALSE(window->keyOpen());
    EXPECT_FALSE(window->runActive());
    // The same button starts and stops a run, so its caption has to go back to Start along with
    // the run state.
    EXPECT_EQ("S&tart", find<QPushButton>("Command1")->text().toStdString());
    EXPECT_EQ("", runButtons());
    EXPECT_EQ("", find<QLabel>("Label2")->text().toStdString());
    // Opening the key again shows that the ended run does not come back with it: Start is the one
    // run button on offer.
    openTreeKey();
    EXPECT_FALSE(window->runActive());
    EXPECT_EQ("Command1", runButtons());
}

TEST_F(MainWindowTest, CompactRefusedByAKeyInUseShowsTheError) {
    // Not used again, but it must live to the end of the test: this open connection is what makes
    // the key count as in use.
    auto other = keydb::KeyDatabase::open(key.file());
    const std::string before = readFile(key.file());
    chooser.answers.push_back(key.path());
    trigger("mFUCompact");
    EXPECT_EQ(0u, prompter.take().rfind("Error: ", 0));
    // A refused Compact must leave every byte of the key as it was.
    EXPECT_EQ(before, readFile(key.file()));
}

// The window is not moved, so the settings file must keep its exact bytes. The opposite case, a
// moved window, is tested by ExitWritesTheNewPositionInTwips.
TEST_F(MainWindowTest, ExitClosesTheKeyAndStoresThePositionOnlyWhenItMoved) {
    openTreeKey();
    const std::string before = readFile(dir / "tarsel.ini");
    window->close();  // placed where SpecTop/SpecLeft say: nothing to write
    EXPECT_FALSE(window->keyOpen());
    EXPECT_EQ(before, readFile(dir / "tarsel.ini"));
}

TEST_F(MainWindowTest, ACloseArrivingInsideACommandWaitsForTheCommandsEnd) {
    // Every command that lets pending window events through, with a close of
    // the main window waiting among those events.
    struct Case {
        const char* button;
        bool inRun;
        // Empty stands for 0, no answer stored. In the last case the click answers Leaf with
        // "needle", and that answer must be in the file although a close was waiting.
        const char* leafAnswer;  // Leaf's answ1 afterwards, as the example's name
    };
    for (const Case& c : {Case{"Command1", false, ""}, Case{"Command1", true, ""},
                          Case{"Command2", true, ""}, Case{"Command3(3)", true, ""},
                          Case{"Command3(4)", true, ""}, Case{"Command3(1)", true, "needle"}}) {
        SCOPED_TRACE(std::string(c.button) + (c.inRun ? " in a run" : ""));
        // Each case ends with its window closed, so the next needs a new one. Settings, prompter
        // and chooser are shared by all of them.
        window = std::make_unique<ui::MainWindow>(*settings, prompter, chooser);
        window->load();
        window->show();
        // The close event goes to the native window, which exists once the window has been shown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        if (c.inRun) {
            startRun();
        } else {
            openTreeKey();
        }
        // Posting only queues the event, so it arrives when the clicked command lets events
        // through. Qt owns a posted event and deletes it.
        QCoreApplication::postEvent(window->windowHandle(), new QCloseEvent);
        click(c.button);
        QApplication::processEvents();  // what the event loop does next
        EXPECT_EQ("", prompter.take());
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(window->keyOpen());
        // Reads the answer back from the file through a separate connection, after the window has
        // given up its own.
        const auto db = keydb::KeyDatabase::open(key.file());
        const std::int64_t expected = *c.leafAnswer != 0 ? key.rn(c.leafAnswer) : 0;
        EXPECT_EQ(expected, db->scalar("select answ1 from info where recno = ?", {key.rn("Leaf")}));
    }
}

TEST_F(MainWindowTest, ExitWritesTheNewPositionInTwips) {
    // The point is x, then y: 1500 must come back as SpecLeft and 2400 as SpecTop.
    window->move(ui::Twips::point(1500, 2400));
    trigger("mFExit");
    const std::string ini = readFile(dir / "tarsel.ini");
    // The expected number goes through pixels and back as the window's position does. Where a
    // pixel is 15 twips, 2400 becomes 160 pixels and 2400 again; where the division leaves a
    // remainder, the stored value is the rounded one. The line end in the search keeps a longer
    // number from matching.
    EXPECT_NE(std::string::npos,
              ini.find("SpecTop=" +
                       std::to_string(ui::Twips::fromPixelsY(ui::Twips::toPixelsY(2400))) + "\r\n"))
        << ini;
    EXPECT_NE(std::string::npos,
              ini.find("SpecLeft=" +
                       std::to_string(ui::Twips::fromPixelsX(ui::Twips::toPixelsX(1500))) + "\r\n"))
        << ini;
}

TEST_F(MainWindowTest, HelpOpensTheHelpFileAtItsContents) {
    EXPECT_EQ(QString(TARSEL_SOURCE_DATA_DIR "/tarsel.hlp"), media::HelpViewer::associatedFile());
    trigger("mHHelp");
    EXPECT_EQ("", prompter.take());
    QTextBrowser* help = media::HelpViewer::window();
    ASSERT_NE(nullptr, help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_TRUE(help->toPlainText().contains("Contents"));
    EXPECT_TRUE(help->toPlainText().contains("identification"));
    // Removes the help window so that it does not stay on into later tests.
    delete help;
}

TEST_F(MainWindowTest, HelpWithoutItsFileShowsTheSystemsText) {
    // The window holds a reference to the settings object, so it has to go before that object is
    // replaced.
    window.reset();
    // Opening the stream empties the old file. This line is then its whole content, pointing to a
    // directory that does not exist.
    std::ofstream(dir / "tarsel.ini") << "tarselDir=" + (dir / "nowhere").string() + "\n";
    settings = std::make_unique<settings::SettingsFile>(dir / "tarsel.ini", prompter);
    window = std::make_unique<ui::MainWindow>(*settings, prompter, chooser);
    window->load();  // SpecTop is missing
    // Discards what load() said about the missing setting, so that the next take() holds the Help
    // command's message alone.
    prompter.take();
    trigger("mHHelp");
    EXPECT_EQ("Error: No such file or directory", prompter.take());
}

// Same setup as the menu test above, but help is asked for by key, which must end in the same
// message.
TEST_F(MainWindowTest, F1WithoutTheHelpFileShowsTheSystemsText) {
    window.reset();
    std::ofstream(dir / "tarsel.ini") << "tarselDir=" + (dir / "nowhere").string() + "\n";
    settings = std::make_unique<settings::SettingsFile>(dir / "tarsel.ini", prompter);
    window = std::make_unique<ui::MainWindow>(*settings, prompter, chooser);
    window->load();  // SpecTop is missing
    prompter.take();
    window->show();
    window->activateWindow();
    // Qt matches a window's shortcuts against the active window, so the key is pressed after
    // activation has been confirmed.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_F1);
    EXPECT_EQ("Error: No such file or directory", prompter.take());
}

TEST_F(MainWindowTest, TheAboutBoxClosesWhenItIsNoLongerActive) {
    trigger("mHAbout");
    QWidget* about = window->findChild<QWidget*>("Form9");
    ASSERT_NE(nullptr, about);
    EXPECT_EQ("About Tarsel", about->windowTitle().toStdString());
    // Sizes are given in twips; at 15 to the pixel this is 251 by 77.
    EXPECT_EQ(ui::Twips::size(3765, 1155), about->size());
    EXPECT_EQ("Tarsel Version 1 ", find<QLabel>("Label1", about)->text().toStdString());
    // The box has to become active first, or there would be no activation to lose further down.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == about; }));
    // QPointer turns null when its object is destroyed, so the wait below asks for the box to be
    // deleted, not merely hidden. The plain pointer would dangle by then.
    QPointer<QWidget> box(about);
    window->activateWindow();  // the user clicks the main window
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }));
}

// A key the user cannot write (here its folder, as an installed sample key's)
// opens for looking and identifying: the caption says so, nothing edits it,
// an identification runs to the end in memory, and the folder is left as it
// was, without even a lock file.
TEST_F(MainWindowTest, AReadOnlySampleKeyOpensForLookingAndRunsAnIdentificationToTheEnd) {
    const std::filesystem::path shared = dir / "shared";
    std::filesystem::create_directory(shared);
    const std::filesystem::path sample = shared / "trees.mdb";
    std::filesystem::copy_file(TARSEL_SAMPLE_KEY, sample);
    const auto before = std::filesystem::file_size(sample);
    // Made after the copy, which still had to write into the folder. The object stays in scope to
    // the end, so the whole session runs under it.
    const NoWritePermission mark(shared);
    chooser.answers.push_back(sample.string());
    trigger("mFOpen");
    ASSERT_TRUE(window->keyOpen()) << prompter.take();
    // The second argument selects the read-only wording of the caption.
    EXPECT_EQ(ui::MainWindow::keyCaption(sample.string(), true), window->windowTitle());
    EXPECT_TRUE(window->windowTitle().startsWith("Examples  (read-only: "))
        << window->windowTitle().toStdString();
    keydb::KeyDatabase& db = *window->database();
    const std::int64_t fruit = db.scalar("select recno from info where title = 'Fruit'");
    window->initGrid(fruit, "Fruit", keydb::RecordKind::Question);
    // With a question shown, Branch is the one item left in this menu.
    EXPECT_EQ("mSBranch", enabledItems("mSpecifics"));
    trigger("mWQuestions");
    QWidget* questions = nullptr;
    // The questions list is a window of its own, so it is looked for among the top-level widgets.
    // Being visible is part of the test, since hidden ones are listed too.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "Form2" && w->isVisible()) questions = w;
    ASSERT_NE(nullptr, questions);
    EXPECT_EQ("", enabled({"mQuestions"}, questions));

    // Every proposed question answered as the solution listed last is
    // described, until it alone is left.
    click("Command1");
    // In info, which = 0 selects the solutions; descending order by title puts the last one first.
    const std::int64_t target =
        db.scalar("select recno from info where which = 0 order by title desc limit 1");
    // The limit of 20 keeps a run that makes no progress from looping for ever. The loop also ends
    // once the record shown is no longer a question.
    for (int answers = 0; answers < 20 && window->shownKind() == keydb::RecordKind::Question;
         ++answers) {
        const std::int64_t q = window->shownRecord();
        // Takes the example that links this question to the target. Where there are several, the
        // lowest number is used, so each pass is repeatable.
        const std::int64_t s = db.scalar(
            "select sub from link where qst = ? and sol = ? order by sub limit 1", {q, target});
        ASSERT_NE(0, s) << "question " << q;
        window->command([&] { window->markDB(q, s); });
        // The space after the 1 matters: without it "Sol = 10" would match too.
        if (counts().starts_with("Sol = 1 ")) break;
    }
    // Solutions ruled out by the answers carry 2 in answ1, so the one without it must be the
    // target. The query uses the window's own connection, because the run's states are held in
    // memory.
    EXPECT_EQ(target, db.scalar("select recno from info where which = 0 and answ1 <> 2"));
    EXPECT_TRUE(counts().starts_with("Sol = 1 ")) << counts();
    click("Command1");  // Stop
    trigger("mFClose");
    EXPECT_FALSE(window->keyOpen());
    EXPECT_EQ("", prompter.take());
    // Listed after Close, when anything the session had put beside the key would show up as a
    // second name.
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(shared))
        files.push_back(e.path().filename().string());
    EXPECT_EQ((std::vector<std::string>{"trees.mdb"}), files);
    EXPECT_EQ(before, std::filesystem::file_size(sample));
}

}  // namespace
}  // namespace tarsel::testing
