// The paged list helpers on their own: a grid of R rows over the questions of
// a key, kept in step with its scroll bar by clicks, page keys and arrows.
#include "ui/paged_list.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QWidget>
#include <cstdio>

#include "common/temp_dir.h"
#include "keydb/key_database.h"
#include "keydb/record_list.h"
#include "ui/paged_grid.h"
#include "ui/twips.h"

namespace tarsel::ui {
namespace {

using keydb::KeyDatabase;
using keydb::RecordList;

// A window with one paged list of `rows` rows over `count` questions named
// Q01, Q02, ... (the question list, in title order), wired the way every
// owner wires it: a click runs gridClickSync, a moved window refills.
class PagedHarness {
public:
    // The order matters: the questions are inserted before the list is opened over them, and the
    // signals are connected before resetPaging() and the first fill(). With a count of 0 the
    // insert loop does not run and the list is empty.
    PagedHarness(int count, int rows) {
        m_db = KeyDatabase::create(m_dir / "key.mdb");
        for (int i = 1; i <= count; ++i) {
            char title[16];
            // Two padded digits keep title order equal to number order, as "Q02" sorts before
            // "Q10". That holds up to 99 questions; "Q100" would sort before "Q11".
            std::snprintf(title, sizeof title, "Q%02d", i);
            m_db->exec("insert into info (which, title) values (-1, ?)", {std::string(title)});
        }
        m_list = RecordList::openQuery(*m_db, "qstset");

        m_window.resize(400, 400);
        m_grid = new PagedGrid(&m_window);
        m_grid->setGeometry(Twips::rect(0, 0, 3000, 240 * rows));
        m_scroll = new QScrollBar(&m_window);
        m_scroll->setGeometry(Twips::rect(3000, 0, 255, 240 * rows));
        m_paged = new PagedList(m_grid, m_scroll, &m_window);
        const int widths[] = {3000};
        m_paged->setupGrid(rows, 1, widths);
        m_paged->setList(m_list.get());
        QObject::connect(m_grid, &PagedGrid::cellClicked, m_paged, &PagedList::gridClickSync);
        // The refill runs only when the window of rows has moved. A highlight that moves within
        // the rows on show leaves the texts as they are.
        QObject::connect(m_paged, &PagedList::scrolled, m_paged, [this](bool moved) {
            if (moved) fill();
        });
        m_paged->resetPaging();
        fill();
        m_window.show();
    }

    void fill() {
        // The callback gets a row number but reads the title from the list's current record, so it
        // relies on PagedList::fill having put the list on that row's record before the call.
        m_paged->fill([this](int row) {
            m_grid->setCellText(row, 0, QString::fromStdString(m_list->textField("title")));
        });
    }

    // The rows as shown, "-" for an empty row.
    std::string rows() const {
        std::string out;
        for (int r = 0; r < m_grid->rowCount(); ++r) {
            if (r > 0) out += ' ';
            const QString text = m_grid->cellText(r, 0);
            out += text.isEmpty() ? "-" : text.toStdString();
        }
        return out;
    }

    // "row N: title @value": the highlighted row, the current record, the
    // scroll bar's value.
    std::string current() const {
        // The three parts come from three objects: the row from the grid, the title from the
        // record list and the value from the scroll bar. If one falls out of step the string shows
        // it. Rows and values count from 0, so "row 7: Q09 @8" is the ninth question in the eighth
        // row.
        return "row " + std::to_string(m_grid->selectedRow()) + ": " + m_list->textField("title") +
               " @" + std::to_string(m_scroll->value());
    }

    void click(int row) {
        // An item view takes its mouse events on the viewport, and visualRect() gives coordinates
        // of that viewport.
        const QRect cell = m_grid->visualRect(m_grid->model()->index(row, 0));
        QTest::mouseClick(m_grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // A press on one row, a drag and the release on another.
    void drag(int from, int to) {
        auto at = [this](int row) {
            return m_grid->visualRect(m_grid->model()->index(row, 0)).center();
        };
        QTest::mousePress(m_grid->viewport(), Qt::LeftButton, {}, at(from));
        QTest::mouseMove(m_grid->viewport(), at(to));
        QTest::mouseRelease(m_grid->viewport(), Qt::LeftButton, {}, at(to));
    }
    // Keys go straight to the scroll bar, which is also where the grid sends the focus.
    void key(Qt::Key k) { QTest::keyClick(m_scroll, k); }

    PagedGrid* grid() { return m_grid; }
    QScrollBar* scroll() { return m_scroll; }
    PagedList& paged() { return *m_paged; }
    QWidget& window() { return m_window; }

private:
    // Members are destroyed in reverse order, so this order counts: the window goes first with its
    // child widgets, then the list, then the database it reads, and last the directory that holds
    // the database file.
    testing::TempDir m_dir;
    std::unique_ptr<KeyDatabase> m_db;
    std::unique_ptr<RecordList> m_list;
    QWidget m_window;
    PagedGrid* m_grid;
    QScrollBar* m_scroll;
    PagedList* m_paged;
};

TEST(PagedList, FiveRecordsInEightRowsLeaveTheLastRowsEmpty) {
    PagedHarness h(5, 8);
    EXPECT_EQ("Q01 Q02 Q03 Q04 Q05 - - -", h.rows());
    EXPECT_EQ("row 0: Q01 @0", h.current());
    // The maximum is the index of the last record, 5 - 1 = 4, while the page step is the number of
    // rows, filled or not.
    EXPECT_EQ(4, h.paged().maximum());
    EXPECT_EQ(4, h.scroll()->maximum());
    EXPECT_EQ(8, h.scroll()->pageStep());
    EXPECT_TRUE(h.grid()->isEnabled());
    EXPECT_TRUE(h.scroll()->isEnabled());
}

TEST(PagedList, AClickBelowTheLastRecordMovesToTheLastRecord) {
    PagedHarness h(5, 8);
    // Row 7 is blank, since the five records fill rows 0 to 4. The highlight, the tag and the
    // record all have to fall back to row 4.
    h.click(7);
    EXPECT_EQ("row 4: Q05 @4", h.current());
    EXPECT_EQ(4, h.grid()->tag());
    EXPECT_EQ("Q01 Q02 Q03 Q04 Q05 - - -", h.rows());
}

TEST(PagedList, AClickOnARowMakesItsRecordCurrent) {
    PagedHarness h(5, 3);
    h.click(2);
    EXPECT_EQ("row 2: Q03 @2", h.current());
    h.click(0);
    EXPECT_EQ("row 0: Q01 @0", h.current());
    h.click(0);  // the current row again: nothing moves
    EXPECT_EQ("row 0: Q01 @0", h.current());
}

TEST(PagedList, APressReleasedOnAnotherRowIsNoClickAndLeavesTheHighlight) {
    struct Case {
        int from, to;
    };
    for (const Case& c : {Case{0, 2}, Case{2, 0}, Case{1, 2}}) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        // A new harness for each case makes every drag start from the same state, row 0 on Q01.
        PagedHarness h(5, 3);
        h.drag(c.from, c.to);
        EXPECT_EQ("row 0: Q01 @0", h.current());
        EXPECT_EQ(0, h.grid()->tag());
        h.key(Qt::Key_Down);  // highlight and current record still in step
        EXPECT_EQ("row 1: Q02 @1", h.current());
        EXPECT_EQ("Q01 Q02 Q03", h.rows());
    }
}

TEST(PagedList, PageDownMovesTheHighlightThenTheRows) {
    PagedHarness h(20, 8);
    // The page step of 8 takes the value from 0 to 8. Seven of those steps bring the highlight to
    // the last row and the eighth scrolls the rows by one, so Q02 is on top.
    h.key(Qt::Key_PageDown);
    EXPECT_EQ("row 7: Q09 @8", h.current());
    EXPECT_EQ("Q02 Q03 Q04 Q05 Q06 Q07 Q08 Q09", h.rows());
    // The highlight is already on the last row, so all eight steps scroll and the top goes from
    // Q02 to Q10.
    h.key(Qt::Key_PageDown);
    EXPECT_EQ("row 7: Q17 @16", h.current());
    EXPECT_EQ("Q10 Q11 Q12 Q13 Q14 Q15 Q16 Q17", h.rows());
    h.key(Qt::Key_PageDown);  // only three records are left: the value stops at the last
    EXPECT_EQ("row 7: Q20 @19", h.current());
    EXPECT_EQ("Q13 Q14 Q15 Q16 Q17 Q18 Q19 Q20", h.rows());
}

TEST(PagedList, ArrowsAndPageUpMoveBackWithinTheRowsAndThenTheRows) {
    PagedHarness h(20, 8);
    // A jump of the value follows the same rule as the keys: seven steps move the highlight down
    // to row 7 and the other three scroll, which puts Q04 on top.
    h.scroll()->setValue(10);
    EXPECT_EQ("row 7: Q11 @10", h.current());
    EXPECT_EQ("Q04 Q05 Q06 Q07 Q08 Q09 Q10 Q11", h.rows());
    h.key(Qt::Key_Up);
    EXPECT_EQ("row 6: Q10 @9", h.current());
    h.key(Qt::Key_PageUp);  // six steps up the rows, two more scroll them
    EXPECT_EQ("row 0: Q02 @1", h.current());
    EXPECT_EQ("Q02 Q03 Q04 Q05 Q06 Q07 Q08 Q09", h.rows());
    h.key(Qt::Key_Home);
    EXPECT_EQ("row 0: Q01 @0", h.current());
    EXPECT_EQ("Q01 Q02 Q03 Q04 Q05 Q06 Q07 Q08", h.rows());
}

TEST(PagedList, ResetStartsAgainAtTheFirstRecord) {
    PagedHarness h(20, 8);
    h.scroll()->setValue(15);
    h.paged().resetPaging();
    h.fill();
    EXPECT_EQ("row 0: Q01 @0", h.current());
    EXPECT_EQ("Q01 Q02 Q03 Q04 Q05 Q06 Q07 Q08", h.rows());
    // One more step after the reset shows that counting goes on from the first record and not from
    // the old value 15.
    h.key(Qt::Key_Down);
    EXPECT_EQ("row 1: Q02 @1", h.current());
}

TEST(PagedList, AnEmptyListShowsBlankAndDisabled) {
    PagedHarness h(0, 3);
    EXPECT_EQ("- - -", h.rows());
    // The rule "count minus one" gives -1 here, so a maximum of 0 would mean one record and not
    // none.
    EXPECT_EQ(-1, h.paged().maximum());
    EXPECT_FALSE(h.paged().hasRows());
    EXPECT_FALSE(h.grid()->isEnabled());
    EXPECT_FALSE(h.scroll()->isEnabled());
    EXPECT_FALSE(h.paged().topMark().has_value());
}

TEST(PagedList, TheGridPassesTheFocusToItsScrollBar) {
    PagedHarness h(5, 3);
    h.window().activateWindow();
    // hasFocus() is true only in the active window, and activation arrives later from the window
    // system, so the test waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&h.window()));
    h.grid()->setFocus();
    EXPECT_TRUE(h.scroll()->hasFocus());
}

TEST(PagedList, SetupGridSizesColumnsAndRowsLessOnePixel) {
    QWidget parent;
    auto* grid = new PagedGrid(&parent);
    grid->setGeometry(Twips::rect(0, 0, 4420, 4320));
    auto* scroll = new QScrollBar(&parent);
    // `paged` is declared after `parent` and so is destroyed first, while the grid and the scroll
    // bar it was given still exist as children of `parent`.
    PagedList paged(grid, scroll);
    const int widths[] = {2175, 1440, 800};
    paged.setupGrid(3, 3, widths);
    EXPECT_EQ(3, grid->rowCount());
    EXPECT_EQ(3, grid->columnCount());
    EXPECT_EQ(Twips::toPixelsX(2175 - Twips::perPixelX()), grid->columnWidth(0));
    EXPECT_EQ(Twips::toPixelsX(1440 - Twips::perPixelX()), grid->columnWidth(1));
    EXPECT_EQ(Twips::toPixelsX(800 - Twips::perPixelX()), grid->columnWidth(2));
    // The expected height starts from the grid's real height in pixels, turned back into twips and
    // divided by the three rows. The division rounds down and one pixel comes off, so three rows
    // still fit into the viewport, as the last check confirms.
    const int rowTwips = Twips::fromPixelsY(grid->height()) / 3 - Twips::perPixelY();
    for (int r = 0; r < 3; ++r) EXPECT_EQ(Twips::toPixelsY(rowTwips), grid->rowHeight(r));
    EXPECT_LE(3 * grid->rowHeight(0), grid->viewport()->height());
}

}  // namespace
}  // namespace tarsel::ui
