// The Title Entry, Example Entry and Link Solution to Questions dialogs and
// the editing commands that open them, found and driven by object name: what
// OK writes, that Cancel, Escape and clicking another window write nothing,
// the text limits, the blank picture, the linking marks, the Branch window's
// menu; and a key built from nothing through the windows alone, then
// identified.
#include <QBuffer>
#include <QImage>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstring>

#include "keydb/key_check.h"
#include "keydb/record_maintenance.h"
#include "media/picture_transfer.h"
#include "ui/entry_dialog.h"
#include "ui/example_entry.h"
#include "ui/list_window.h"
#include "ui/twips.h"
#include "ui/window_place.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

// Drives the real windows with menu, key and mouse events and then reads the SQLite tables
// directly, so the tests compare what a dialog shows with what it stored. Widgets are looked up by
// object name, and a null lookup stands for a closed window. Commands are followed by event
// processing, because opening, closing and activation finish in the event loop. The tests choose
// the record a command works on by activating a list window and, where needed, clicking a row,
// then activating the window that owns the command. Tests that need special data change the key
// file through a separate handle before the window opens it.
class EntryDialogsTest : public MainWindowTest {
protected:
    // The open window (dialog, list window, Branch window) named `name`.
    QWidget* form(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != QLatin1String(name) || !w->isVisible()) continue;
            // A dialog that reports itself finished counts as closed even while it is still a
            // visible top-level widget. Without this a lookup straight after OK or Cancel could
            // return the old dialog.
            if (auto* d = qobject_cast<ui::EntryDialog*>(w); d != nullptr && d->isFinished()) {
                continue;
            }
            return w;
        }
        return nullptr;
    }
    // Opens a list window by a command of the main window and looks it up at once. A miss is
    // recorded as a failure but still returned as null, so a caller that goes on to use the result
    // has to stop there itself.
    QWidget* listWindow(const char* item, const char* name) {
        trigger(item);
        QWidget* w = form(name);
        EXPECT_NE(nullptr, w) << name;
        return w;
    }
    // Activation is how the tests switch the record on display: bringing the Questions window
    // forward puts its current question into the main window. The events are processed afterwards
    // so that this has happened before the next check. A failed ASSERT leaves this helper only,
    // not the calling test.
    void activate(QWidget* w) {
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QApplication::processEvents();
    }
    // Handling one event can post others, for example a close that leads to an activation change,
    // so a single pass may not be enough. This does not wait for timers that are not yet due.
    void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }
    // The dialog the last command opened, as the active window.
    QWidget* opened(const char* name) {
        settle();
        QWidget* d = form(name);
        // ASSERT_NE can be used only in functions that return void, so this one records the
        // failure with EXPECT_NE and hands the null back. Callers that go on to use the dialog
        // assert on it themselves.
        EXPECT_NE(nullptr, d) << name;
        if (d != nullptr) {
            EXPECT_TRUE(QTest::qWaitForWindowActive(d)) << name;
        }
        return d;
    }
    // The values in v are bound to the ? marks in order. The query runs on the window's own
    // connection, so a key must be open; tests that have closed the key open the file again
    // themselves.
    std::int64_t scalar(const std::string& sql, std::vector<keydb::SqlValue> v = {}) {
        return window->database()->scalar(sql, v);
    }
    // A table name cannot be bound to a ? mark, so it is joined into the statement text.
    std::int64_t count(const std::string& table) { return scalar("select count(*) from " + table); }
    // tmp1 is the working table of the linking dialog. SQLite lists tables made with TEMP in a
    // different catalogue, so a hit here means an ordinary table in the key file, which would stay
    // there if the dialog did not drop it.
    bool tmp1Exists() {
        return scalar("select count(*) from sqlite_master where name = 'tmp1'") > 0;
    }

    // Types a title into the Title Entry dialog and presses Enter.
    void enterTitle(QWidget* list, const char* addItem, const std::string& t) {
        trigger(addItem, list);
        QWidget* d = opened("Form6");
        ASSERT_NE(nullptr, d);
        auto* box = find<QLineEdit>("Text1", d);
        QTest::keyClicks(box, QString::fromStdString(t));
        QTest::keyClick(box, Qt::Key_Return);
        settle();
        ASSERT_EQ(nullptr, form("Form6"));
    }
    // Types an example's text into the Example Entry dialog opened by
    // `item` and clicks OK.
    void enterExample(const char* item, QWidget* in, const std::string& text) {
        trigger(item, in);
        QWidget* d = opened("Form5");
        ASSERT_NE(nullptr, d);
        QTest::keyClicks(find<QPlainTextEdit>("Text1", d), QString::fromStdString(text));
        click("Command1", d);
        settle();
        ASSERT_EQ(nullptr, form("Form5"));
    }
    // The row of grid `in` whose first cell is `text`, or -1.
    int rowOf(const std::string& text, QWidget* in = nullptr) {
        // With no window given, this searches the main window's grid. The search covers just the
        // rows the grid holds at the moment and the first match wins, so a record scrolled out of
        // the grid gives -1 too.
        ui::PagedGrid* g = grid(in);
        for (int r = 0; r < g->rowCount(); ++r) {
            if (g->cellText(r, 0).toStdString() == text) return r;
        }
        return -1;
    }
    // The linking dialog's rows as "mark title text", joined with ", ".
    std::string marks(QWidget* d) {
        ui::PagedGrid* g = grid(d);
        std::string out;
        for (int r = 0; r < g->rowCount(); ++r) {
            // Rows without a mark are the unused ones at the end of a short list and are left out.
            // A star follows the highlighted row, so "F Bark rough*, T Bark smooth" means rough is
            // unlinked and current, and smooth is linked.
            if (g->cellText(r, 0).isEmpty()) continue;
            out += (out.empty() ? "" : ", ") + g->cellText(r, 0).toStdString() + " " +
                   g->cellText(r, 1).toStdString() + " " + g->cellText(r, 2).toStdString();
            if (r == g->selectedRow()) out += "*";
        }
        return out;
    }
    // The example texts linked to a solution, sorted by text so that the result does not depend on
    // the order in which the links were written. For the fixture's Beech it gives "entire no
    // smooth".
    std::string linksOf(const std::string& solution) {
        std::string out;
        auto c = window->database()->select(
            "select subi.text from link join subi on subi.recno = link.sub where link.sol = ? "
            "order by subi.text",
            {key.rn(solution)});
        while (c.next()) out += (out.empty() ? "" : " ") + c.text(0);
        return out;
    }
};

TEST_F(EntryDialogsTest, TitleEntryAddsEditsAndCancelsWithItsDesignedLayout) {
    openTreeKey();
    QWidget* questions = listWindow("mWQuestions", "Form2");

    // Edit shows the current question's title; Escape and Cancel write
    // nothing.
    trigger("mQEdit", questions);
    QWidget* d = opened("Form6");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("Title Entry", d->windowTitle().toStdString());
    EXPECT_EQ(ui::Twips::size(3960, 1140), find<QWidget>("client", d)->size());
    // The three hints are combined, so the expectation holds only when none of them is set.
    EXPECT_FALSE(d->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                     Qt::WindowSystemMenuHint));
    auto* box = find<QLineEdit>("Text1", d);
    EXPECT_EQ("Bark", box->text().toStdString());  // questions in title order
    EXPECT_EQ(keydb::kMaxTitleLength, box->maxLength());
    EXPECT_EQ(ui::Twips::rect(1800, 600, 975, 375), button("Command1", d)->geometry());
    EXPECT_EQ(box, QApplication::focusWidget());
    QTest::keyClicks(box, "x");
    click("Command2", d);
    settle();
    EXPECT_EQ(nullptr, form("Form6"));
    trigger("mQEdit", questions);
    QTest::keyClicks(find<QLineEdit>("Text1", opened("Form6")), "y");
    QTest::keyClick(form("Form6"), Qt::Key_Escape);
    settle();
    EXPECT_EQ(nullptr, form("Form6"));
    // In LIKE the underscore stands for exactly one character. The pattern therefore catches both
    // Barkx and Barky, the titles the two abandoned edits would have left, but not the untouched
    // Bark.
    EXPECT_EQ(0, scalar("select count(*) from info where title like 'Bark_'"));

    // Edit, then Enter: retitled; the dialog stored where it stood.
    trigger("mQEdit", questions);
    d = opened("Form6");
    d->move(ui::Twips::toPixelsX(1200), ui::Twips::toPixelsY(900));
    // The position is read back from the dialog, not taken as 1200 and 900, because the conversion
    // to whole pixels can round. It has to be read before Enter closes the dialog.
    const settings::TwipsPosition at = ui::twipsPositionOf(d);
    box = find<QLineEdit>("Text1", d);
    // Selecting everything first makes the typed text replace the old title instead of adding to
    // it.
    box->selectAll();
    QTest::keyClicks(box, "Bark texture");
    QTest::keyClick(box, Qt::Key_Return);
    settle();
    EXPECT_EQ(nullptr, form("Form6"));
    EXPECT_EQ(1, scalar("select count(*) from info where recno = ? and title = 'Bark texture'",
                        {key.rn("Bark")}));
    EXPECT_EQ(std::to_string(at.top) + " " + std::to_string(at.left),
              settings->getVar("QSInpTop") + " " + settings->getVar("QSInpLeft"));

    // Add: a new question with no answer, 40 characters at most; the list
    // stands at its first record again.
    enterTitle(questions, "mQAdd", std::string(45, 'A'));
    // The box keeps 40 of the 45 letters typed and drops the last five. A nonzero which marks a
    // question, while solutions have zero.
    EXPECT_EQ(1, scalar("select count(*) from info where which and title = ? and answ1 = 0",
                        {std::string(40, 'A')}));
    // Forty times A sorts before Bark, so the new question is also the first record in title
    // order, and row 0 shows it.
    EXPECT_EQ(0, grid(questions)->selectedRow());
    EXPECT_EQ(std::string(40, 'A'), grid(questions)->cellText(0, 0).toStdString());

    // The Solutions window adds a solution.
    QWidget* solutions = listWindow("mWSolutions", "Form3");
    enterTitle(solutions, "mSAdd", "Alder");
    EXPECT_EQ(1, scalar("select count(*) from info where not which and title = 'Alder'"));
}

TEST_F(EntryDialogsTest, ASaveTheKeyRefusesIsShownAndTheDialogCloses) {
    openTreeKey();
    QWidget* questions = listWindow("mWQuestions", "Form2");
    activate(questions);  // Bark on display
    activate(window.get());
    ASSERT_EQ(0, rowOf("rough"));
    trigger("mSEdit");
    QWidget* d = opened("Form5");
    ASSERT_NE(nullptr, d);
    QTest::keyClicks(find<QPlainTextEdit>("Text1", d), " and grey");
    // The example goes while the dialog is open (as another program might
    // do it): the key refuses the edit.
    window->database()->exec("delete from subi where recno = ?", {key.rn("rough")});
    // Empties the recorded prompts, so that the next take() returns only what the click on OK
    // produces.
    prompter.take();
    click("Command1", d);
    settle();
    EXPECT_EQ(nullptr, form("Form5"));
    // rfind with position 0 can match only at the very start, so it gives 0 when the message
    // begins with "Error: " and npos otherwise, also for an empty message. The wording after the
    // prefix is left open.
    EXPECT_EQ(0, prompter.take().rfind("Error: ", 0));
    EXPECT_EQ(0, scalar("select count(*) from subi where text like '%grey'"));

    // Escape cancels the Example Entry dialog too.
    trigger("mSAdd", window->findChild<QMenu*>("mSpecifics"));
    d = opened("Form5");
    ASSERT_NE(nullptr, d);
    QTest::keyClicks(find<QPlainTextEdit>("Text1", d), "ridged");
    QTest::keyClick(find<QPlainTextEdit>("Text1", d), Qt::Key_Escape);
    settle();
    EXPECT_EQ(nullptr, form("Form5"));
    EXPECT_EQ(0, scalar("select count(*) from subi where text = 'ridged'"));
}

TEST_F(EntryDialogsTest, ExampleEntryClosesUnsavedWhenAnotherWindowIsClicked) {
    openTreeKey();
    QWidget* questions = listWindow("mWQuestions", "Form2");
    activate(questions);  // Bark on display
    ASSERT_EQ("Bark", title());
    const std::int64_t examples = count("subi");

    activate(window.get());
    trigger("mSAdd", window->findChild<QMenu*>("mSpecifics"));
    QWidget* d = opened("Form5");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("Example Entry", d->windowTitle().toStdString());
    EXPECT_EQ(ui::Twips::size(4275, 2085), find<QWidget>("client", d)->size());
    EXPECT_EQ(ui::Twips::rect(2280, 120, 1440, 1440), find<QWidget>("Picture1", d)->geometry());
    auto* text = find<QPlainTextEdit>("Text1", d);
    QTest::keyClicks(text, "mossy");
    // A box opened over the dialog does not close it.
    auto* box = new QMessageBox(QMessageBox::Information, "Error", "x", QMessageBox::Ok, d);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // exec() blocks in an event loop of its own, so the accept has to be scheduled before it. The
    // timer has the box as its context object and so cannot fire after the box has been deleted.
    QTimer::singleShot(50, box, &QMessageBox::accept);
    box->exec();
    settle();
    EXPECT_NE(nullptr, form("Form5"));

    activate(window.get());
    settle();
    EXPECT_EQ(nullptr, form("Form5"));
    EXPECT_EQ(examples, count("subi"));
    EXPECT_TRUE(window->isActiveWindow());
}

// A click on the main window's menu bar while an Example Entry opened from a
// Branch window holds typed text: the window manager activates the main
// window, which closes the Branch window and with it the dialog, unsaved;
// nothing of the dialog runs after it has gone with its Branch window.
TEST_F(EntryDialogsTest, ClickingTheMainWindowCancelsTheDialogOfABranchWindow) {
    openTreeKey();
    activate(listWindow("mWQuestions", "Form2"));  // Bark
    activate(window.get());
    trigger("mSBranch");
    settle();
    ASSERT_EQ(1, window->branchWindows().size());
    ui::BranchWindow* b = window->branchWindows()[0];
    activate(b);
    const std::int64_t examples = count("subi");
    trigger("mBAdd", b);
    QWidget* d = opened("Form5");
    ASSERT_NE(nullptr, d);
    QTest::keyClicks(find<QPlainTextEdit>("Text1", d), "x");

    QMenuBar* bar = window->menuBar();
    window->activateWindow();  // as the window manager does on the press
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == window.get(); }));
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(bar->actions()[0]).center());
    settle();
    // The click may have opened a menu, and an open popup takes the mouse and keyboard input meant
    // for other windows. It is closed before the checks and the next command.
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    settle();
    EXPECT_EQ(nullptr, form("Form5"));
    EXPECT_EQ(nullptr, form("Form7"));
    EXPECT_EQ(examples, count("subi"));
    // The next command deletes the closed Branch window; the program goes on.
    trigger("mSBranch");
    settle();
    EXPECT_EQ(1, window->branchWindows().size());
    EXPECT_EQ("", prompter.take());
}

TEST_F(EntryDialogsTest, ExampleEntryTakesAt250CharactersAndKeepsOrBlanksThePicture) {
    // rough gets a real picture; smooth has none (the blank).
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const keydb::Blob picture(png.begin(), png.end());
    // OK stores the drawing area's image: the picture at its top left, the
    // rest white.
    QImage area(96, 96, QImage::Format_RGB32);
    // The drawing area is 1440 twips square. With 1440 twips to the inch that is 96 pixels a side
    // at 96 pixels per inch, hence the size of the expected image.
    area.fill(Qt::white);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) area.setPixel(x, y, qRgb(255, 0, 0));
    }
    // The comparison below is byte for byte, and two encoders can turn the same pixels into
    // different bytes. The expected value is therefore made with the program's own pictureBytes.
    const QByteArray areaPng = media::pictureBytes(area);
    const keydb::Blob areaPicture(areaPng.begin(), areaPng.end());
    {
        // The inner block ends this handle's life before openTreeKey opens the same file. Both
        // edits keep the text and change only the picture; the empty one for smooth is what the
        // dialog shows as blank.
        auto db = keydb::KeyDatabase::open(key.file());
        keydb::editExample(*db, key.rn("rough"), "rough", picture);
        keydb::editExample(*db, key.rn("smooth"), "smooth", {});
    }
    openTreeKey();
    activate(listWindow("mWQuestions", "Form2"));  // Bark
    activate(window.get());

    // One example with what the dialog should say about its picture and the bytes expected in pict
    // after OK. The stored bytes differ from the ones put in: rough's 40 by 30 picture comes back
    // as the whole drawing area, and smooth's empty one as blankPicture().
    struct Case {
        const char* example;
        bool showsPicture;
        keydb::Blob stored;
    };
    for (const Case& c :
         {Case{"rough", true, areaPicture}, Case{"smooth", false, keydb::blankPicture()}}) {
        SCOPED_TRACE(c.example);
        clickRow(rowOf(c.example));
        trigger("mSEdit");
        auto* d = qobject_cast<ui::ExampleEntry*>(opened("Form5"));
        ASSERT_NE(nullptr, d);
        auto* text = find<QPlainTextEdit>("Text1", d);
        EXPECT_EQ(c.example, text->toPlainText().toStdString());
        EXPECT_EQ(c.showsPicture, d->showsPicture());
        QTest::keyClicks(text, QString(260, 'z'));
        EXPECT_EQ(ui::ExampleEntry::kMaxText, text->toPlainText().size());
        click("Command1", d);
        settle();
        // The typed letters follow the existing text until 250 characters are reached: rough keeps
        // 245 of the 260 and smooth 244.
        const std::string stored =
            std::string(c.example) + std::string(250 - std::strlen(c.example), 'z');
        auto cur = window->database()->select("select text, pict from subi where recno = ?",
                                              {key.rn(c.example)});
        ASSERT_TRUE(cur.next());
        EXPECT_EQ(stored, cur.text(0));
        EXPECT_EQ(c.stored, cur.blob(1));
    }
}

TEST_F(EntryDialogsTest, DeletingAnExampleTakesItsBranchAndLinksAfterAsking) {
    openTreeKey();
    QWidget* links = listWindow("mWLinks", "Form4");
    QWidget* questions = listWindow("mWQuestions", "Form2");
    clickRow(2, questions);  // Leaf
    activate(window.get());
    ASSERT_EQ("Leaf", title());
    const std::int64_t examples = count("subi");

    // No row is clicked here, so the delete command acts on the first row, and this confirms that
    // it is broad.
    ASSERT_EQ(0, rowOf("broad"));
    prompter.confirmAnswer = false;
    trigger("mSDelete");
    EXPECT_EQ("Delete? Destroy record and links?", prompter.take());
    EXPECT_EQ(examples, count("subi"));

    prompter.confirmAnswer = true;
    trigger("mSDelete");
    EXPECT_EQ("Delete? Destroy record and links?", prompter.take());
    // broad, entire, lobed, palmate, pinnate; the links of Oak, Maple, Beech.
    EXPECT_EQ(examples - 5, count("subi"));
    // The fixture has 15 links. The three that pointed into the deleted branch go with it, which
    // leaves 12.
    EXPECT_EQ(12, count("link"));
    EXPECT_EQ(-1, rowOf("broad"));
    EXPECT_FALSE(tmp1Exists());
    // The scroll bar counts records from zero, so its maximum is one less than their number: 11
    // for 12 links.
    EXPECT_EQ(12, qobject_cast<ui::ListWindow*>(links)->paged().maximum() + 1);
}

TEST_F(EntryDialogsTest, ABranchOnAnExampleWithoutOneGrowsThroughItsMenu) {
    openTreeKey();
    activate(listWindow("mWQuestions", "Form2"));  // Bark
    activate(window.get());
    ASSERT_EQ(0, rowOf("rough"));
    trigger("mSBranch");
    settle();
    QList<ui::BranchWindow*> open = window->branchWindows();
    ASSERT_EQ(1, open.size());
    ui::BranchWindow* b = open[0];
    EXPECT_EQ("-*, -, -", rows(b));
    // In an empty branch there is no current example, so Edit, Delete and Branch are unavailable.
    // They appear once the first example has been added.
    EXPECT_EQ("mBAdd,mBClose,mBTop", enabledItems("mBranch", b));

    enterExample("mBAdd", b, "deeply furrowed");
    // The first example added turns rough into a branch: its lnkgo is set to its own recno. The
    // new example points back with the same number in lnkno, carries the question's recno in
    // subno, and has lnkgo 0 because it has no branch itself.
    EXPECT_EQ(key.rn("rough"), scalar("select lnkgo from subi where recno = ?", {key.rn("rough")}));
    auto c = window->database()->select(
        "select subno, lnkgo from subi where lnkno = ? and text = 'deeply furrowed'",
        {key.rn("rough")});
    ASSERT_TRUE(c.next());
    EXPECT_EQ(key.rn("Bark"), c.integer(0));
    EXPECT_EQ(0, c.integer(1));
    EXPECT_EQ(
        "deeply furrowed/" + std::to_string(scalar("select max(recno) from subi")) + "*, -, -",
        rows(b));
    // The main window shows rough as a branch now.
    EXPECT_EQ("branch", grid()->cellText(0, 2).toStdString());
    EXPECT_EQ("mBAdd,mBEdit,mBDelete,mBBranch,mBClose,mBTop", enabledItems("mBranch", b));

    // Edit in the branch; a second and a third window; Top closes them all.
    trigger("mBEdit", b);
    QWidget* d = opened("Form5");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("deeply furrowed", find<QPlainTextEdit>("Text1", d)->toPlainText().toStdString());
    click("Command2", d);
    settle();
    trigger("mBBranch", b);
    settle();
    ASSERT_EQ(2, window->branchWindows().size());
    ui::BranchWindow* b2 = window->branchWindows()[1];
    // Each further Branch window opens 300 twips right of and below the one it came from, which is
    // 20 pixels at 96 pixels per inch.
    EXPECT_EQ(b->pos() + ui::Twips::point(300, 300), b2->pos());
    // The second branch starts empty and Branch needs a current example, so one is added before
    // the third window can be opened.
    enterExample("mBAdd", b2, "shallow");
    trigger("mBBranch", b2);
    settle();
    ASSERT_EQ(3, window->branchWindows().size());
    trigger("mBClose", window->branchWindows()[2]);
    settle();
    EXPECT_EQ(2, window->branchWindows().size());
    // Close took away just the third window. Top, although given in the second, also closes the
    // first.
    trigger("mBTop", b2);
    settle();
    EXPECT_TRUE(window->branchWindows().isEmpty());
}

TEST_F(EntryDialogsTest, TheBranchMenuStaysAvailableDuringARun) {
    startRun();  // Leaf proposed
    ASSERT_EQ("Leaf", title());
    // The number in Command3(n) is the grid row of the answer. Because broad has a branch, the
    // click opens a Branch window and does not answer the question.
    click(("Command3(" + std::to_string(rowOf("broad")) + ")").c_str());
    settle();
    ASSERT_EQ(1, window->branchWindows().size());
    ui::BranchWindow* b = window->branchWindows()[0];
    EXPECT_EQ("mBAdd,mBEdit,mBDelete,mBBranch,mBClose,mBTop", enabledItems("mBranch", b));
    enterExample("mBAdd", b, "doubly lobed");
    EXPECT_EQ(1, scalar("select count(*) from subi where text = 'doubly lobed'"));
    EXPECT_NE(-1, rowOf("doubly lobed", b));
    // The run goes on over the changed key.
    click(("Command3(" + std::to_string(rowOf("entire", b)) + ")").c_str(), b);
    settle();
    EXPECT_EQ("Sol = 1 Qst = 2", counts());
    // The stored state has to agree with the count on display: dropped solutions carry 2 in answ1,
    // and one solution is left without it.
    EXPECT_EQ(1, scalar("select count(*) from info where not which and answ1 <> 2"));
}

TEST_F(EntryDialogsTest, ClosingTheKeyWithTheLinkingDialogOpenDropsItsWorkingTable) {
    openTreeKey();
    QWidget* links = listWindow("mWLinks", "Form4");
    trigger("mLAddEdit", links);
    QWidget* d = opened("Form8");
    ASSERT_NE(nullptr, d);
    clickRow(0, d);
    window->command([this] { window->closeKey(); });
    settle();
    EXPECT_EQ(nullptr, form("Form8"));
    // The window has let go of its connection, so the file is opened afresh. This also shows that
    // the switched mark reached neither the link table nor a leftover tmp1.
    auto db = keydb::KeyDatabase::open(key.file());
    EXPECT_EQ(0, db->scalar("select count(*) from sqlite_master where name = 'tmp1'"));
    EXPECT_EQ(15, db->scalar("select count(*) from link"));
}

TEST_F(EntryDialogsTest, TheLinkingDialogSwitchesMarksAndOkReplacesTheLinks) {
    openTreeKey();
    QWidget* links = listWindow("mWLinks", "Form4");
    QWidget* solutions = listWindow("mWSolutions", "Form3");
    clickRow(0, solutions);  // Beech: entire, smooth, no
    // A run leaves link states behind.
    click("Command1");
    ASSERT_EQ("Leaf", title());
    click(("Command3(" + std::to_string(rowOf("needle")) + ")").c_str());
    click("Command1");
    prompter.take();
    // Makes sure the run really left nonzero states behind. Without them the check for zero after
    // OK would pass without proving anything.
    ASSERT_GT(scalar("select count(*) from link where tof <> 0"), 0);

    activate(links);
    trigger("mLAddEdit", links);
    QWidget* d = opened("Form8");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("Link Solution to Questions", d->windowTitle().toStdString());
    EXPECT_EQ(ui::Twips::size(6495, 4875), find<QWidget>("client", d)->size());
    EXPECT_EQ("Beech", find<QLineEdit>("Text1", d)->text().toStdString());
    EXPECT_TRUE(tmp1Exists());
    ui::PagedGrid* g = grid(d);
    EXPECT_EQ(3, g->rowCount());
    EXPECT_EQ(4, g->columnCount());
    EXPECT_EQ("F Bark rough*, T Bark smooth, T Cones no", marks(d));
    EXPECT_EQ(std::to_string(key.rn("rough")), g->cellText(0, 3).toStdString());

    // Enter switches the highlighted row, a click the clicked one; marks
    // further down are reached with the scroll bar.
    QTest::keyClick(d, Qt::Key_Return);
    clickRow(1, d);
    clickRow(2, d);
    // Enter turned rough on, and the clicks turned smooth and no off. The highlight follows the
    // last click.
    EXPECT_EQ("T Bark rough, F Bark smooth, F Cones no*", marks(d));
    // Positions count from zero in the order of question title, then example text: rough, smooth,
    // no, yes, entire, needle. Setting 5 therefore makes Leaf needle the current row, which Enter
    // then switches.
    find<QScrollBar>("VScroll1", d)->setValue(5);
    QTest::keyClick(d, Qt::Key_Return);
    EXPECT_NE(std::string::npos, marks(d).find("T Leaf needle*")) << marks(d);
    EXPECT_EQ("entire no smooth", linksOf("Beech"));  // nothing written yet

    click("Command1", d);
    settle();
    EXPECT_EQ(nullptr, form("Form8"));
    // Beech began with entire, no and smooth. Two marks went off, two went on and entire was not
    // touched, so it again has three links and the total stays at 15.
    EXPECT_EQ("entire needle rough", linksOf("Beech"));
    EXPECT_FALSE(tmp1Exists());
    // The rewrite also clears the states the earlier run left in tof, for the links of other
    // solutions as well.
    EXPECT_EQ(0, scalar("select count(*) from link where tof <> 0"));
    EXPECT_EQ(15, qobject_cast<ui::ListWindow*>(links)->paged().maximum() + 1);
    EXPECT_EQ("Command1", runButtons());
    EXPECT_EQ("", prompter.take());
}

TEST_F(EntryDialogsTest, CancellingOrLeavingTheLinkingDialogChangesNoLink) {
    openTreeKey();
    QWidget* links = listWindow("mWLinks", "Form4");
    const std::string before = linksOf("Beech");
    // Pass 0 uses Cancel, pass 1 Escape and pass 2 the activation of the main window. The Links
    // window is activated at the start of each pass, since the previous one may have left another
    // window in front.
    for (int leave = 0; leave < 3; ++leave) {
        SCOPED_TRACE(leave);
        activate(links);
        trigger("mLAddEdit", links);
        QWidget* d = opened("Form8");
        ASSERT_NE(nullptr, d);
        clickRow(0, d);
        QTest::keyClick(d, Qt::Key_Return);
        if (leave == 0) click("Command2", d);
        if (leave == 1) QTest::keyClick(d, Qt::Key_Escape);
        if (leave == 2) activate(window.get());
        settle();
        EXPECT_EQ(nullptr, form("Form8"));
        EXPECT_EQ(before, linksOf("Beech"));
        EXPECT_FALSE(tmp1Exists());
    }
}

TEST_F(EntryDialogsTest, OkWithoutAChangeMakesStartAvailable) {
    {
        auto db = keydb::KeyDatabase::open(key.file());
        db->exec("delete from link");
    }
    openTreeKey();
    // runButtons lists the available run buttons. With no links it is empty, and "Command1" alone
    // means that Start can be used.
    EXPECT_EQ("", runButtons());
    QWidget* links = listWindow("mWLinks", "Form4");
    trigger("mLAddEdit", links);
    QWidget* d = opened("Form8");
    ASSERT_NE(nullptr, d);
    EXPECT_EQ("F Bark rough*, F Bark smooth, F Cones no", marks(d));
    click("Command1", d);
    settle();
    EXPECT_EQ(0, count("link"));
    EXPECT_EQ("Command1", runButtons());
}

TEST_F(EntryDialogsTest, TheLinkingDialogSaysWhenThereIsNothingToLink) {
    { auto db = keydb::KeyDatabase::create(dir / "empty.mdb"); }
    chooser.answers.push_back((dir / "empty.mdb").string());
    trigger("mFOpen");
    ASSERT_TRUE(window->keyOpen());
    QWidget* links = listWindow("mWLinks", "Form4");
    trigger("mLAddEdit", links);
    settle();
    // Both kinds of record are missing here and the message names solutions, so those are checked
    // first. Questions are reported once a solution exists.
    EXPECT_EQ("Error: No solutions", prompter.take());
    EXPECT_EQ(nullptr, form("Form8"));

    QWidget* solutions = listWindow("mWSolutions", "Form3");
    enterTitle(solutions, "mSAdd", "Alder");
    trigger("mLAddEdit", links);
    settle();
    EXPECT_EQ("Error: No questions", prompter.take());
    EXPECT_EQ(nullptr, form("Form8"));
    EXPECT_FALSE(tmp1Exists());
}

// A key built from nothing through the windows alone, then identified.
TEST_F(EntryDialogsTest, AKeyBuiltThroughTheWindowsIsIdentified) {
    const auto file = dir / "built.mdb";
    chooser.answers.push_back(file.string());
    trigger("mFNew");
    ASSERT_TRUE(window->keyOpen()) << prompter.take();
    EXPECT_EQ("", runButtons());

    // Two questions, Leaf with a branch under "broad".
    QWidget* questions = listWindow("mWQuestions", "Form2");
    enterTitle(questions, "mQAdd", "Leaf");
    enterTitle(questions, "mQAdd", "Size");
    activate(questions);
    clickRow(0, questions);
    ASSERT_EQ("Leaf", title());
    activate(window.get());
    enterExample("mSAdd", window->findChild<QMenu*>("mSpecifics"), "broad");
    enterExample("mSAdd", window->findChild<QMenu*>("mSpecifics"), "needle");
    ASSERT_EQ(0, rowOf("broad"));
    trigger("mSBranch");
    settle();
    ASSERT_EQ(1, window->branchWindows().size());
    ui::BranchWindow* b = window->branchWindows()[0];
    enterExample("mBAdd", b, "lobed");
    enterExample("mBAdd", b, "entire");
    // entire was added after lobed but stands first, because the branch is shown in text order.
    EXPECT_EQ("entire", grid(b)->cellText(0, 0).toStdString());
    trigger("mBTop", b);
    settle();
    activate(questions);
    clickRow(1, questions);
    ASSERT_EQ("Size", title());
    activate(window.get());
    enterExample("mSAdd", window->findChild<QMenu*>("mSpecifics"), "big");
    enterExample("mSAdd", window->findChild<QMenu*>("mSpecifics"), "small");

    // Three solutions, each linked to one example of each question.
    QWidget* solutions = listWindow("mWSolutions", "Form3");
    for (const char* s : {"Ash", "Birch", "Cedar"}) enterTitle(solutions, "mSAdd", s);
    QWidget* links = listWindow("mWLinks", "Form4");
    // The rows: Leaf entire, Leaf lobed, Leaf needle, Size big, Size small.
    const std::vector<std::vector<int>> marked = {{2, 3}, {0, 4}, {1, 3}};
    for (int s = 0; s < 3; ++s) {
        // The linking dialog works on the current solution of the Solutions window, so the row is
        // clicked there before the Links window is brought forward to open it.
        activate(solutions);
        clickRow(s, solutions);
        activate(links);
        trigger("mLAddEdit", links);
        QWidget* d = opened("Form8");
        ASSERT_NE(nullptr, d);
        for (int row : marked[s]) {
            // Moving the scroll bar makes that row current, and Enter then switches its mark from
            // F to T. For row 0 the value does not change, which is fine because the dialog opens
            // with row 0 highlighted.
            find<QScrollBar>("VScroll1", d)->setValue(row);
            QTest::keyClick(d, Qt::Key_Return);
        }
        click("Command1", d);
        settle();
        ASSERT_EQ(nullptr, form("Form8"));
    }
    EXPECT_EQ(6, count("link"));
    EXPECT_EQ(6, qobject_cast<ui::ListWindow*>(links)->paged().maximum() + 1);
    EXPECT_EQ("Command1", runButtons());

    // Identify Cedar: lobed (in the branch under broad) and big.
    activate(window.get());
    click("Command1");
    settle();
    // The loop does not fix which question is proposed first, so each step answers whichever is on
    // display. Two steps cover both questions.
    for (int step = 0; step < 2; ++step) {
        if (title() == "Leaf") {
            click(("Command3(" + std::to_string(rowOf("broad")) + ")").c_str());
            settle();
            ASSERT_EQ(1, window->branchWindows().size());
            ui::BranchWindow* branch = window->branchWindows()[0];
            click(("Command3(" + std::to_string(rowOf("lobed", branch)) + ")").c_str(), branch);
        } else {
            ASSERT_EQ("Size", title());
            click(("Command3(" + std::to_string(rowOf("big")) + ")").c_str());
        }
        settle();
    }
    // lobed alone drops Ash, which has needle, and Birch, which has entire. big fits Ash and
    // Cedar, so Cedar is left in either order.
    EXPECT_EQ("Sol = 1 Qst = 0", counts());
    EXPECT_EQ("Error: No more questions", prompter.take());
    ui::PagedGrid* s = grid(solutions);
    EXPECT_EQ("Ash False, Birch False, Cedar True",
              s->cellText(0, 0).toStdString() + " " + s->cellText(0, 2).toStdString() + ", " +
                  s->cellText(1, 0).toStdString() + " " + s->cellText(1, 2).toStdString() + ", " +
                  s->cellText(2, 0).toStdString() + " " + s->cellText(2, 2).toStdString());
    click("Command1");

    trigger("mFClose");
    ASSERT_FALSE(window->keyOpen());
    // Opening the file again checks what was really stored, not what the windows held in memory.
    // checkKey returns a list of problems, and an empty one means that it found none.
    auto db = keydb::KeyDatabase::open(file);
    EXPECT_TRUE(keydb::checkKey(*db).empty());
    EXPECT_EQ("", prompter.take());
}

}  // namespace
}  // namespace tarsel::testing
