/*
 * Shows the records of a list in a small grid and keeps a label filled with the picture of the
 * list's current record. setList supplies the records, reset takes paging back to its start, and
 * fill then writes the rows and sets the row buttons. Cells, current() and the picture are all
 * read at the record list's own position, which the paging helper moves, so no method here takes a
 * record number. connectExampleControls separately routes clicks and scrolling to callbacks that
 * the window supplies.
 */
#include "ui/example_list.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "media/picture.h"
#include "ui/paged_grid.h"

namespace tarsel::ui {

ExampleList::ExampleList(PagedGrid* grid, QScrollBar* scroller,
                         std::array<QPushButton*, kRows> rowButtons, QLabel* picture,
                         QObject* parent)
    : QObject(parent),
      m_grid(grid),
      m_rowButtons(rowButtons),
      m_picture(picture),
      m_paged(grid, scroller, this) {
    // The flag is ignored, so the picture is refreshed even when the signal reports no move; only
    // the grid refill depends on it.
    connect(&m_paged, &PagedList::scrolled, this, [this](bool) { updatePicture(); });
}

void ExampleList::setupGrid() { m_paged.setupGrid(kRows, kColumns, kWidthsTwips); }

void ExampleList::setList(std::unique_ptr<keydb::RecordList> list) {
    // The pager gets the new pointer before the assignment below frees the old list, so it never
    // borrows a deleted one. It must also be read before the move, which leaves list null.
    m_paged.setList(list.get());
    m_list = std::move(list);
}

void ExampleList::closeList() {
    m_paged.setList(nullptr);
    m_list.reset();
}

void ExampleList::reset() {
    m_paged.clearTopMark();
    m_paged.resetPaging();
}

// Reads the record the list stands on and does not move it; row only says where in the grid the
// values go.
void ExampleList::writeRow(int row) {
    m_grid->setCellText(row, 0, QString::fromStdString(m_list->textField("text")));
    m_grid->setCellPicture(row, 1, media::cellPictureFromBlob(m_list->blobField("pict")));
    // With lnkgo 7 the third column says "branch"; with lnkgo 0 and recno 12 it says "12".
    const std::int64_t lnkgo = m_list->intField("lnkgo");
    m_grid->setCellText(row, 2,
                        lnkgo > 0 ? QString("branch") : QString::number(m_list->intField("recno")));
}

void ExampleList::fill(bool enableRowButtons, bool runActive) {
    // Enabling and disabling hang on separate flags: with both false the buttons keep their state.
    m_paged.fill(
        [&](int row) {
            if (enableRowButtons && row < kRows) m_rowButtons[row]->setEnabled(true);
            writeRow(row);
        },
        [&](int row) {
            if (runActive && row < kRows) m_rowButtons[row]->setEnabled(false);
        });
    updatePicture();
}

std::optional<Example> ExampleList::current() const {
    // The checks run before any field is read, because a missing list or a negative position has
    // no record to read from.
    if (m_list == nullptr || !m_paged.hasRows() || m_list->position() < 0) return std::nullopt;
    Example e;
    e.recno = m_list->intField("recno");
    e.subno = m_list->intField("subno");
    e.lnkgo = m_list->intField("lnkgo");
    e.lnkno = m_list->intField("lnkno");
    e.text = m_list->textField("text");
    return e;
}

bool ExampleList::currentRowShowsRecord() const {
    return m_paged.hasRows() && m_grid->currentRow() >= 0 &&
           m_grid->currentRow() < m_paged.rowsShown();
}

void ExampleList::updatePicture() {
    if (m_picture == nullptr) return;
    // Stays a null pixmap when there is no current record, which empties the label instead of
    // leaving the previous picture in it.
    QPixmap picture;
    if (m_list != nullptr && m_paged.hasRows() && m_list->position() >= 0) {
        picture = media::pictureFromBlob(m_list->blobField("pict"));
    }
    m_picture->setPixmap(picture);
}

void connectExampleControls(QObject* context, ExampleList& examples, PagedGrid* grid,
                            const std::array<QPushButton*, 5>& command3,
                            ExampleControlActions actions) {
    // The callbacks are shared by the lambdas, so they outlive this call. examples is captured by
    // reference and must outlive the connections.
    auto a = std::make_shared<ExampleControlActions>(std::move(actions));
    for (int i = 0; i < 3; ++i) {
        QObject::connect(command3[i], &QPushButton::clicked, context,
                         [a, i] { a->command([a, i] { a->pickRow(i); }); });
    }
    QObject::connect(command3[3], &QPushButton::clicked, context, [a] { a->command(a->clear); });
    QObject::connect(command3[4], &QPushButton::clicked, context, [a] { a->command(a->skip); });
    QObject::connect(grid, &PagedGrid::cellClicked, context, [a] { a->command(a->pickExample); });
    QObject::connect(grid, &PagedGrid::cellDoubleClicked, context, [a, &examples] {
        // During a run the double-click's first click has picked the row
        // already: it answered, or opened the branch (and the next question
        // may stand there now). The double-click adds nothing to it.
        if (a->runActive()) return;
        a->command([a, &examples] {
            // The double-clicked row is current already when its click came
            // first; make sure of it.
            examples.paged().gridClickSync();
            const auto e = examples.current();
            if (e && e->lnkgo > 0) a->openBranch();
        });
    });
    QObject::connect(&examples.paged(), &PagedList::scrolled, context, [a](bool moved) {
        if (moved) a->command(a->fillGrid);
    });
}

}  // namespace tarsel::ui
