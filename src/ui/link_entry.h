// The Link Solution to Questions dialog (Form8): for the current solution of
// the solution list, every example that can be linked (an example of a
// question that opens no branch, on any level) with its question, marked "T"
// when it is to be linked and "F" when not, three at a time. A click on a
// row, or Enter, switches the row's mark in the working copy only; OK
// replaces the solution's links by the marked examples, returns every link to
// the open state, has the Links window show its links again and makes Start
// available. Cancel and deactivation change no link.
//
// The dialog owns the linking session (the scratch table tmp1 lives exactly
// as long as it is open) and the record list over it.
#pragma once

#include <memory>

#include "keydb/linking.h"
#include "ui/entry_dialog.h"

class QLineEdit;
class QPushButton;
class QScrollBar;

namespace tarsel::ui {

class LinksWindow;
class PagedGrid;
class PagedList;

class LinkEntry : public EntryDialog {
    Q_OBJECT
public:
    LinkEntry(MainWindow& main, LinksWindow& asker);
    ~LinkEntry() override;

    // The load: the working list for the current solution ("No solutions"
    // or "No questions" in an "Error" box, and false, when there is nothing
    // to link), then the place from LinkInpTop/LinkInpLeft and the rows.
    // Throws KeyError when the working table cannot be made.
    bool load();
    void fillGrid();
    // Switches the mark of the current row.
    void toggleCurrent();
    void ok();

    PagedGrid* grid() const { return m_grid; }
    keydb::LinkingSession* session() const { return m_session.get(); }

protected:
    void cancelled() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void writeRow(int row);
    void closeSession();

    QPointer<LinksWindow> m_links;
    std::unique_ptr<keydb::LinkingSession> m_session;
    std::unique_ptr<keydb::RecordList> m_list;

    QLineEdit* m_solution = nullptr;  // Text1
    PagedGrid* m_grid = nullptr;      // Grid1
    QScrollBar* m_scroll = nullptr;   // VScroll1
    QPushButton* m_ok = nullptr;      // Command1
    QPushButton* m_cancel = nullptr;  // Command2
    std::unique_ptr<PagedList> m_paged;
};

}  // namespace tarsel::ui
