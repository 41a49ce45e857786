// What the three list windows (Questions Form2, Solutions Form3, Links Form4)
// share: a fixed frame with a minimize button, column headings above a paged
// list (Grid1 and VScroll1) over one of the key's shared record lists, the
// window's own menu and its Windows menu, and the window-layout rules: placed
// from its position keys when it is loaded, its state key kept by the resize
// rule, and the close rule when it is unloaded.
//
// A list window is loaded (created) when it is first shown and unloaded
// (closed, then deleted by its ListWindowSet) when the user closes it or the
// key is closed, so each opening starts at the first record. It borrows the
// main window and the record list (owned by the open key); the list lives as
// long as the key, not the window. Every handler runs as a main-window
// command, which shows a failure in an "Error" box.
#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "settings/window_layout.h"
#include "ui/paged_list.h"

class QAction;
class QLabel;
class QMenu;
class QScrollBar;

namespace tarsel::keydb {
class RecordList;
}

namespace tarsel::ui {

class MainWindow;
class PagedGrid;

// A control's name, caption and twips rectangle within the client area.
struct ListControl {
    const char* name;
    const char* caption;
    int left, top, width, height;
};

// A menu or menu item: its object name and caption.
struct MenuName {
    const char* name;
    const char* caption;
};

// The design of one list window.
struct ListWindowDesign {
    const char* objectName;
    const char* caption;
    int clientWidth, clientHeight;
    std::vector<ListControl> headings;  // labels above the columns
    ListControl grid;
    ListControl scroller;
    bool scrollerFirstInTabOrder;  // else the grid comes first
    int rows;
    std::vector<int> columnWidths;
    settings::ListWindowKeys keys;
    MenuName ownMenu;
    std::vector<MenuName> ownItems;
    // The Windows menu's items after Examples, in menu order.
    std::vector<MenuName> windowItems;
};

class ListWindow : public QMainWindow {
    Q_OBJECT
public:
    ListWindow(MainWindow& main, const ListWindowDesign& design, keydb::RecordList* list);
    ~ListWindow() override;

    const ListWindowDesign& design() const { return m_design; }
    const settings::ListWindowKeys& keys() const { return m_design.keys; }

    // The load: setupGrid, resetPaging, the own menu's items, the place from
    // the position keys (brought back onto the screen when wholly off it).
    // Subclasses add their own steps (loaded()).
    void load();

    // Writes the visible rows.
    void fillGrid();

    // The own menu (Questions, Solutions or Links) is disabled during a run.
    void setRunActive(bool active);

    // The program's unload: the close rule as unloaded by the program.
    void unload();

    PagedList& paged() { return *m_paged; }
    keydb::RecordList* list() const { return m_list; }
    PagedGrid* grid() const { return m_grid; }
    QScrollBar* scroller() const { return m_scroller; }
    bool isUnloaded() const { return m_unloaded; }

    // The window's top left corner in twips.
    settings::TwipsPosition twipsPosition() const;

    // The Windows menu's items other than Examples, by their object names;
    // the set connects them.
    QAction* windowItem(const char* name) const;

signals:
    // After the close rule has run: the set deletes the window later.
    void unloaded();
    // The Windows menu's Examples item.
    void showMainWindowRequested();

protected:
    // Called at the end of load().
    virtual void loaded() {}
    // Called by fillGrid() before the rows are written.
    virtual void beforeFill() {}
    // Writes row `row` from the list's current record.
    virtual void writeRow(int row) = 0;
    // The window became the active window (after nothing else ran).
    virtual void activated() { fillGrid(); }
    // After the scroll bar's value changed and the list followed it.
    virtual void scrolled(bool moved);
    // Each time the own menu drops down.
    virtual void ownMenuDropDown() {}

    QAction* ownItem(const char* name) const;
    MainWindow& main() { return m_main; }
    bool command(const std::function<void()>& fn);
    bool hasRows() const { return m_paged->hasRows(); }

    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void place();

    MainWindow& m_main;
    ListWindowDesign m_design;
    keydb::RecordList* m_list;
    PagedGrid* m_grid = nullptr;
    QScrollBar* m_scroller = nullptr;
    std::unique_ptr<PagedList> m_paged;
    QMenu* m_ownMenu = nullptr;
    QMenu* m_windowsMenu = nullptr;
    bool m_unloading = false;
    bool m_unloaded = false;
};

}  // namespace tarsel::ui
