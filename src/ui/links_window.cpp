/*
 * Shows the key's links in a ListWindow and adds two edits: a dialog that changes a solution's
 * links and a direct delete of the current one. Once links have changed, linksChanged() reads the
 * shared list again, puts the paging back to the start and refills the grid. The Delete item
 * follows whether there are rows, and is set at load, whenever the menu drops down and after a
 * change.
 */
#include "ui/links_window.h"

#include <QAction>
#include <QScrollBar>

#include "keydb/record_list.h"
#include "keydb/record_maintenance.h"
#include "media/busy_pointer.h"
#include "ui/link_entry.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"
#include "ui/title_list_window.h"

namespace tarsel::ui {

namespace {

// In twips. Counted from the grid's left edge the columns start at 120, 970, 1820 and 2670, within
// 30 twips of their headings.
constexpr int kColumnWidth = 850;

ListWindowDesign linksDesign() {
    ListWindowDesign d;
    d.objectName = "Form4";
    d.caption = "Links";
    d.clientWidth = 3840;
    d.clientHeight = 3405;
    d.headings = {
        {"Label1", "Qst", 120, 120, 375, 255},
        {"Label2", "Exp", 960, 120, 375, 255},
        {"Label3", "Sol", 1800, 120, 495, 255},
        {"Label4", "True?", 2640, 120, 495, 255},
    };
    d.grid = {"Grid1", "", 120, 360, 3375, 2880};
    d.scroller = {"VScroll1", "", 3480, 360, 255, 2880};
    d.scrollerFirstInTabOrder = true;
    d.rows = 10;
    d.columnWidths = {kColumnWidth, kColumnWidth, kColumnWidth, kColumnWidth};
    d.keys = settings::kLinksWindowKeys;
    d.ownMenu = {"mLinks", "&Links"};
    d.ownItems = {{"mLAddEdit", "&Add/Edit"}, {"mLDelete", "&Delete"}};
    d.windowItems = {{"mWSolutions", "&Solutions"}, {"mWQuestions", "&Questions"}};
    return d;
}

}  // namespace

LinksWindow::LinksWindow(MainWindow& main, keydb::RecordList* links)
    : ListWindow(main, linksDesign(), links) {
    connect(ownItem("mLAddEdit"), &QAction::triggered, this,
            [this] { command([this] { addEdit(); }); });
    connect(ownItem("mLDelete"), &QAction::triggered, this,
            [this] { command([this] { deleteCurrent(); }); });
}

void LinksWindow::loaded() { ownItem("mLDelete")->setEnabled(hasRows()); }

void LinksWindow::ownMenuDropDown() { ownItem("mLDelete")->setEnabled(hasRows()); }

void LinksWindow::writeRow(int row) {
    keydb::RecordList* l = list();
    grid()->setCellText(row, 0, QString::number(l->intField("qst")));
    grid()->setCellText(row, 1, QString::number(l->intField("sub")));
    grid()->setCellText(row, 2, QString::number(l->intField("sol")));
    grid()->setCellText(row, 3, linkStateWord(l->intField("tof")));
}

void LinksWindow::activated() {
    // The list is shared, so it can have gained or lost its rows while another window was active.
    grid()->setEnabled(hasRows());
    scroller()->setEnabled(hasRows());
    fillGrid();
}

void LinksWindow::deleteCurrent() {
    keydb::KeyDatabase* db = main().database();
    keydb::RecordList* l = list();
    if (db == nullptr || l == nullptr || !hasRows() || l->position() < 0) return;
    if (!main().prompter().confirm(this, std::string(keydb::kConfirmDeleteLink),
                                   std::string(keydb::kDeleteBoxTitle))) {
        return;
    }
    // Made after the question has been answered, so the box is not shown under the busy pointer.
    const media::BusyPointer busy(media::BusyPointer::PendingEvents::Hold);
    keydb::deleteLink(*db, l->intField("recno"));
    linksChanged();
}

void LinksWindow::addEdit() {
    if (main().database() == nullptr) return;
    auto* dialog = new LinkEntry(main(), *this);
    bool shown = false;
    // Its destructor runs on every way out of addEdit(), also when load() throws. It holds shown
    // by reference and so sees the value load() returned: a dialog that did not open is deleted
    // later, one that did is left alone.
    struct Unless {
        LinkEntry* d;
        bool& shown;
        ~Unless() {
            if (!shown) d->deleteLater();
        }
    } unless{dialog, shown};
    shown = dialog->load();
}

void LinksWindow::linksChanged() {
    keydb::RecordList* l = list();
    if (l == nullptr) return;
    // The requery comes first so that the paging is reset over the new records and not the old
    // ones.
    l->requery();
    paged().clearTopMark();
    paged().resetPaging();
    fillGrid();
    ownItem("mLDelete")->setEnabled(hasRows());
}

}  // namespace tarsel::ui
