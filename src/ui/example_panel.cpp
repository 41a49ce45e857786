/*
 * Builds a window's example controls, fills the grid from a record list and turns clicks and keys
 * into calls on the host. User actions run inside the host's command wrapper; a pick first brings
 * the list to the grid's current row, then answers or opens a branch. show is the full path for a
 * new list: hand it to the pager, reset paging, fill the rows. The pager and the fields read here
 * share the list's position, so the list must stay alive as long as the pager holds its pointer.
 */
#include "ui/example_panel.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <utility>

#include "media/busy_pointer.h"
#include "media/picture.h"
#include "ui/form_layout.h"
#include "ui/paged_grid.h"

namespace tarsel::ui {

namespace {

// Three rows of kRowHeight: 3 * 1440 = 4320. Change one and the letters no longer line up with the
// grid rows.
constexpr int kPanelHeight = 4320;
constexpr int kRowHeight = 1440;
constexpr int kButtonSize = 375;
// A button of 375 at a pitch of 420 leaves a gap of 45 before the next one.
constexpr int kButtonPitch = 420;

}  // namespace

// The order matters: the pager and the connections use the widgets, so these are built first, and
// the grid is set up before its first fill.
ExamplePanel::ExamplePanel(QWidget* client, const ExamplePanelLayout& layout, ExampleHost& host)
    : m_host(host) {
    m_grid = place<PagedGrid>(client, "Grid1", layout.gridLeft, layout.top, layout.gridWidth,
                              kPanelHeight);
    m_scroll =
        place<QScrollBar>(client, "VScroll1", layout.scrollLeft, layout.top, 255, kPanelHeight);
    const char* letters[] = {"A", "B", "C"};
    const char* letterNames[] = {"Label4", "Label5", "Label6"};
    for (int row = 0; row < kRows; ++row) {
        label(client, letterNames[row], letters[row], 60, layout.top + row * kRowHeight, 135, 195);
    }
    const char* buttonNames[] = {"Command3(0)", "Command3(1)", "Command3(2)", "Command3(3)",
                                 "Command3(4)"};
    const char* captions[] = {"&A", "&B", "&C", "&?", "S&kip"};
    std::array<QPushButton*, 5> b{};
    for (int i = 0; i < 5; ++i) {
        // Only the last button takes its width from the layout, as its caption is a word and not a
        // letter.
        b[i] = button(client, buttonNames[i], captions[i], layout.buttonsLeft + i * kButtonPitch,
                      layout.buttonsTop, i == 4 ? layout.skipWidth : kButtonSize, kButtonSize);
    }
    m_rowButtons = {b[0], b[1], b[2]};
    m_clearButton = b[3];
    m_skipButton = b[4];
    m_pictureHolder = place<QLabel>(client, "Picture1", 0, 0, 1215, 1215);
    m_pictureHolder->setStyleSheet("background: white");
    m_pictureHolder->hide();

    m_paged = std::make_unique<PagedList>(m_grid, m_scroll);
    // Connected before connectControls adds its own scrolled handler, so on a scroll this one runs
    // first; a refill then updates the picture again.
    connect(m_paged.get(), &PagedList::scrolled, this, [this](bool) { updatePicture(); });
    connectControls();

    m_paged->setupGrid(kRows, kColumns, kWidthsTwips);
    m_paged->clearTopMark();
    m_paged->resetPaging();
    // Calls fill with fixed flags instead of fillGrid, so this first fill does not ask the host,
    // whose own construction may not be finished.
    fill(false, false);
}

std::array<QPushButton*, 5> ExamplePanel::buttons() const {
    return {m_rowButtons[0], m_rowButtons[1], m_rowButtons[2], m_clearButton, m_skipButton};
}

// Needs the buttons, the grid, the scroll bar and the pager to exist already. Called once, from
// the constructor; a second call would make each click act twice.
void ExamplePanel::connectControls() {
    for (int row = 0; row < kRows; ++row) {
        connect(m_rowButtons[row], &QPushButton::clicked, this,
                [this, row] { m_host.command([this, row] { pickRow(row); }); });
    }
    connect(m_clearButton, &QPushButton::clicked, this,
            [this] { m_host.command([this] { m_host.clearQuestion(); }); });
    connect(m_skipButton, &QPushButton::clicked, this,
            [this] { m_host.command([this] { m_host.skipQuestion(); }); });
    connect(m_grid, &PagedGrid::cellClicked, this,
            [this] { m_host.command([this] { pickExample(); }); });
    connect(m_grid, &PagedGrid::cellDoubleClicked, this, [this] {
        // During a run the double-click's first click has picked the row
        // already: it answered, or opened the branch (and the next question
        // may stand there now). The double-click adds nothing to it.
        if (m_host.runActive()) return;
        m_host.command([this] {
            // The double-clicked row is current already when its click came
            // first; make sure of it.
            m_paged->gridClickSync();
            // Read after the sync, so it is the double-clicked example. An example with lnkgo 0
            // opens nothing here, since outside a run there is no question to answer.
            const auto e = current();
            if (e && e->lnkgo > 0) m_host.openBranch();
        });
    });
    // Without a move the rows on show are still right, so the refill is skipped.
    connect(m_paged.get(), &PagedList::scrolled, this, [this](bool moved) {
        if (moved) m_host.command([this] { fillGrid(); });
    });

    // The keys that move the current example act wherever the focus is in
    // the window, as Enter does: on a button the arrows would only move the
    // focus, and Enter would then answer with a row the user did not mean.
    const std::pair<Qt::Key, QAbstractSlider::SliderAction> moves[] = {
        {Qt::Key_Up, QAbstractSlider::SliderSingleStepSub},
        {Qt::Key_Down, QAbstractSlider::SliderSingleStepAdd},
        {Qt::Key_PageUp, QAbstractSlider::SliderPageStepSub},
        {Qt::Key_PageDown, QAbstractSlider::SliderPageStepAdd},
        {Qt::Key_Home, QAbstractSlider::SliderToMinimum},
        {Qt::Key_End, QAbstractSlider::SliderToMaximum},
    };
    for (const auto& [key, move] : moves) {
        // The grid owns the shortcut, and the window context below is that of the grid's window.
        auto* shortcut = new QShortcut(QKeySequence(key), m_grid);
        shortcut->setContext(Qt::WindowShortcut);
        // move is captured by value because the table it comes from is gone when this method
        // returns.
        connect(shortcut, &QShortcut::activated, this, [this, move] {
            // triggerAction also works on a disabled scroll bar, so an empty list has to be ruled
            // out here.
            if (m_scroll->isEnabled()) m_scroll->triggerAction(move);
        });
    }
}

void ExamplePanel::show(std::unique_ptr<keydb::RecordList> list) {
    // The pager switches to the new list before the old one is freed by the assignment below.
    m_paged->setList(list.get());
    m_list = std::move(list);
    m_paged->clearTopMark();
    m_paged->resetPaging();
    fillGrid();
}

// An empty list takes the same path as a full one, so the rows, the buttons and the picture are
// all brought up to date.
void ExamplePanel::clear() { show(nullptr); }

void ExamplePanel::closeList() {
    // The pager lets go first, then the list is freed. No fill follows, so the grid keeps its old
    // cells until the next one.
    m_paged->setList(nullptr);
    m_list.reset();
}

void ExamplePanel::reload() {
    m_paged->clearTopMark();
    // Requeried before resetPaging, so that paging starts from the new rows. The grid is not
    // filled here; the caller follows with fillGrid.
    if (m_list != nullptr) m_list->requery();
    m_paged->resetPaging();
}

// Takes its values from the list's current record, so it is only right inside the pager's fill,
// which has placed the list for this row.
void ExamplePanel::writeRow(int row) {
    m_grid->setCellText(row, 0, QString::fromStdString(m_list->textField("text")));
    m_grid->setCellPicture(row, 1, media::cellPictureFromBlob(m_list->blobField("pict")));
    const std::int64_t lnkgo = m_list->intField("lnkgo");
    m_grid->setCellText(row, 2,
                        lnkgo > 0 ? QString("branch") : QString::number(m_list->intField("recno")));
}

// The host is asked at each fill, so the buttons follow a run that has started or stopped since
// the last one.
void ExamplePanel::fillGrid() { fill(m_host.rowsAnswer(), m_host.runActive()); }

void ExamplePanel::fill(bool enableRowButtons, bool runActive) {
    m_paged->fill(
        [&](int row) {
            // The row test keeps the index inside the array of three buttons.
            if (enableRowButtons && row < kRows) m_rowButtons[row]->setEnabled(true);
            writeRow(row);
        },
        [&](int row) {
            if (runActive && row < kRows) m_rowButtons[row]->setEnabled(false);
        });
    updatePicture();
}

std::optional<Example> ExamplePanel::current() const {
    if (m_list == nullptr || !m_paged->hasRows() || m_list->position() < 0) return std::nullopt;
    return keydb::exampleRow(*m_list);
}

std::vector<unsigned char> ExamplePanel::currentPicture() const {
    // The same conditions as in current(), so both are empty together when there is no current
    // record.
    if (m_list == nullptr || !m_paged->hasRows() || m_list->position() < 0) return {};
    return m_list->blobField("pict");
}

// With two rows shown, grid rows 0 and 1 pass and row 2 does not; a grid without a current row
// gives a negative number and fails too.
bool ExamplePanel::currentRowShowsRecord() const {
    return m_paged->hasRows() && m_grid->currentRow() >= 0 &&
           m_grid->currentRow() < m_paged->rowsShown();
}

void ExamplePanel::updatePicture() {
    QPixmap picture;
    if (m_list != nullptr && m_paged->hasRows() && m_list->position() >= 0) {
        picture = media::pictureFromBlob(m_list->blobField("pict"));
    }
    m_pictureHolder->setPixmap(picture);
}

void ExamplePanel::pickExample() {
    // A click on an empty row below the last example only moves the
    // highlight; it answers nothing.
    const bool onExample = currentRowShowsRecord();
    // Comes after the row test above, so the pick is judged by the row as the user left it, and
    // before current(), which reads the list's position.
    m_paged->gridClickSync();
    const media::BusyPointer busy;
    // Outside a run a pick ends here: it has moved the current example and nothing more.
    if (m_host.runActive() && m_paged->hasRows() && onExample) {
        if (const auto e = current()) {
            // A branch takes precedence: lnkgo 5 opens it and gives no answer, lnkgo 0 answers
            // with the example.
            if (e->lnkgo > 0) {
                m_host.openBranch();
            } else {
                m_host.answer(*e);
            }
        }
    }
}

void ExamplePanel::pickRow(int row) {
    // Makes the button equal to a click on its row. With two examples shown, C selects row 2,
    // which holds no record, so nothing is answered.
    m_grid->setCurrentCell(row, 0);
    pickExample();
}

}  // namespace tarsel::ui
