/*
 * Edits the links of one solution in a working copy. load() opens a LinkingSession, takes a record
 * list from it and lends that list to the pager as a raw pointer. A click or Enter reaches
 * toggleCurrent(), which switches one mark in the session and fills the grid again. Both ways out
 * release the list before they end the session: ok() writes the marks, cancelled() drops them.
 */
#include "ui/link_entry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <array>

#include "keydb/record_list.h"
#include "media/busy_pointer.h"
#include "ui/form_layout.h"
#include "ui/links_window.h"
#include "ui/list_window_set.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/paged_list.h"
#include "ui/prompter.h"

namespace tarsel::ui {

namespace {

constexpr int kRows = 3;
// Together 5950 twips against the grid's 5970, so these three columns take up its whole visible
// width.
constexpr std::array<int, 3> kWidthsTwips = {400, 3375, 2175};

}  // namespace

LinkEntry::LinkEntry(MainWindow& main, LinksWindow& asker)
    : EntryDialog(main, &asker, "Form8", "Link Solution to Questions", 6495, 4875,
                  settings::kLinkEntryKeys),
      m_links(&asker) {
    QWidget* c = client();
    QLabel* label1 = label(c, "Label1", "Solution:", 120, 120, 615, 255);
    m_solution = place<QLineEdit>(c, "Text1", 840, 120, 3375, 285);
    m_solution->setEnabled(false);
    // Display only, but as readable as any text.
    QPalette readable = m_solution->palette();
    readable.setColor(QPalette::Disabled, QPalette::Text,
                      readable.color(QPalette::Active, QPalette::Text));
    m_solution->setPalette(readable);
    m_grid = place<PagedGrid>(c, "Grid1", 120, 480, 5970, 3645);
    m_scroll = place<QScrollBar>(c, "VScroll1", 6090, 480, 255, 3640);
    m_ok = button(c, "Command1", "OK", 4440, 4320, 855, 375);
    m_cancel = button(c, "Command2", "Cancel", 5520, 4320, 855, 375);
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
    (void)label1;
    chainTabOrder({m_grid, m_solution, m_scroll, m_ok, m_cancel});

    m_paged = std::make_unique<PagedList>(m_grid, m_scroll);
    m_paged->setupGrid(kRows, static_cast<int>(kWidthsTwips.size()), kWidthsTwips);
    // A fourth column (the example's record number) of the default width
    // lies beyond the visible part of the grid.
    m_grid->setColumnCount(4);
    for (int r = 0; r < kRows; ++r) m_grid->setItem(r, 3, new QTableWidgetItem);

    connect(m_paged.get(), &PagedList::scrolled, this, [this](bool moved) {
        if (moved) this->main().command([this] { fillGrid(); });
    });
    connect(m_grid, &PagedGrid::cellClicked, this, [this] {
        this->main().command([this] {
            // toggleCurrent() works on the list's current record and knows nothing of the clicked
            // cell, so the list has to be brought to the clicked row first.
            m_paged->gridClickSync();
            toggleCurrent();
        });
    });
    connect(m_ok, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_cancel, &QPushButton::clicked, this,
            [this] { this->main().command([this] { cancel(); }); });
}

// The pager gives up its pointer before the list is destroyed. m_session is declared before m_list
// and so outlives it in any case.
LinkEntry::~LinkEntry() {
    // A session still open drops tmp1 as it goes.
    m_paged->setList(nullptr);
    m_list.reset();
}

// On false the dialog has not been shown, and addEdit() deletes it.
bool LinkEntry::load() {
    keydb::KeyDatabase* db = main().database();
    keydb::RecordList* solutions = main().solutionList();
    if (db == nullptr || solutions == nullptr) return false;
    if (solutions->recordCount() == 0) {
        main().prompter().message(this, std::string(keydb::kNoSolutionsMessage), "Error");
        return false;
    }
    {
        // This block ends before the message boxes below, so none of them opens while the
        // BusyPointer still exists.
        const media::BusyPointer busy(media::BusyPointer::PendingEvents::Hold);
        // A position below zero means there is no current record, and the session needs the recno
        // of one.
        if (solutions->position() < 0) solutions->moveFirst();
        m_session = std::make_unique<keydb::LinkingSession>(*db, solutions->intField("recno"));
        // For any other status m_list stays null, which makes fillGrid() and toggleCurrent()
        // return at once.
        if (m_session->status() == keydb::LinkingStatus::Open) {
            m_solution->setText(QString::fromStdString(m_session->solutionTitle()));
            m_list = m_session->openList();
            m_paged->setList(m_list.get());
            m_paged->clearTopMark();
            m_paged->resetPaging();
        }
    }
    switch (m_session->status()) {
        case keydb::LinkingStatus::NoSolutions:
            main().prompter().message(this, std::string(keydb::kNoSolutionsMessage), "Error");
            return false;
        case keydb::LinkingStatus::NoQuestions:
            main().prompter().message(this, std::string(keydb::kNoQuestionsMessage), "Error");
            return false;
        default:
            break;
    }
    placeFromSettings();
    fillGrid();
    showActive();
    // A scroll bar does not use Enter itself, so the key passes up to keyPressEvent() and switches
    // the current row.
    m_scroll->setFocus(Qt::OtherFocusReason);
    return true;
}

// Column 3 shows srn, the number that toggleCurrent() hands to the session.
void LinkEntry::writeRow(int row) {
    m_grid->setCellText(row, 0, m_list->intField("torf") != 0 ? "T" : "F");
    m_grid->setCellText(row, 1, QString::fromStdString(m_list->textField("title")));
    m_grid->setCellText(row, 2, QString::fromStdString(m_list->textField("text")));
    m_grid->setCellText(row, 3, QString::number(m_list->intField("srn")));
}

void LinkEntry::fillGrid() {
    if (m_list == nullptr) return;
    m_paged->fill([this](int row) { writeRow(row); });
}

void LinkEntry::toggleCurrent() {
    if (m_session == nullptr || m_list == nullptr || !m_paged->hasRows() ||
        m_list->position() < 0) {
        return;
    }
    // The session changes its working table, not the grid. The "F" on screen turns into "T" only
    // when fillGrid() reads the record again.
    m_session->toggle(m_list->intField("srn"));
    fillGrid();
    // The row's first column is selected.
    m_grid->setCurrentCell(m_grid->tag(), 0);
    m_grid->highlightRow(m_grid->tag());
}

void LinkEntry::keyPressEvent(QKeyEvent* event) {
    // Both the main Enter key and the one on the keypad are used up here, so EntryDialog never
    // gets to act on them.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        main().command([this] { toggleCurrent(); });
        return;
    }
    EntryDialog::keyPressEvent(event);
}

// Leaves m_session alone: only the pager's pointer and the list go, in that order. The caller then
// ends the session with no list open over its table.
void LinkEntry::closeSession() {
    m_paged->setList(nullptr);
    m_list.reset();
}

void LinkEntry::ok() {
    finishAfter([this] {
        if (m_session == nullptr) return;
        closeSession();
        try {
            m_session->ok();
        } catch (...) {
            // Nothing was written; the working table goes all the same.
            m_session->cancel();
            throw;
        }
        // Reached only when the session's ok() succeeded, since a failure is thrown on above. The
        // first call does nothing when the Links window is not open.
        main().listWindows().linksChanged();
        main().linksEdited();
    });
}

void LinkEntry::cancelled() {
    closeSession();
    // There is no session when load() returned before making one.
    if (m_session != nullptr) m_session->cancel();
}

}  // namespace tarsel::ui
