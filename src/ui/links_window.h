// The Links window (Form4): every link of the key (question, example,
// solution) with its state in the current run ("?", "True", "False",
// "Skip"). Its menu opens the Link Solution to Questions dialog for the
// current solution and deletes the current link. It puts nothing on display
// in the main window.
//
// The window borrows the key's link list.
#pragma once

#include "ui/list_window.h"

namespace tarsel::ui {

class LinksWindow : public ListWindow {
    Q_OBJECT
public:
    LinksWindow(MainWindow& main, keydb::RecordList* links);

    // Add/Edit: the Link Solution to Questions dialog for the current
    // solution of the solution list.
    void addEdit();
    // Deletes the current link, after asking.
    void deleteCurrent();
    // After links were deleted elsewhere (a question's or solution's delete):
    // the list is read again and shown from its first record; an empty list
    // leaves the grid and the scroll bar disabled.
    void linksChanged();

protected:
    void loaded() override;
    void writeRow(int row) override;
    void activated() override;
    void ownMenuDropDown() override;
};

}  // namespace tarsel::ui
