// The Title Entry dialog (Form6): the title of a new question or solution,
// or the new title of the current one. OK saves through record maintenance,
// re-reads the question or solution list and has the list window that asked
// show it again from its first record (initForm); Enter means OK. The title
// box takes at most as many characters as a title may hold.
#pragma once

#include <cstdint>

#include "keydb/record_maintenance.h"
#include "ui/entry_dialog.h"

class QLineEdit;
class QPushButton;

namespace tarsel::keydb {
class RecordList;
}

namespace tarsel::ui {

class TitleListWindow;

class TitleEntry : public EntryDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Edit };

    // The dialog is loaded (placed from QSInpTop/QSInpLeft) but not shown.
    TitleEntry(MainWindow& main, TitleListWindow& asker);

    // Keeps the context; for Edit the title box shows the title of the
    // current record of `records` (the one an OK retitles); then shows the
    // dialog.
    void startForm(Mode mode, keydb::RecordKind kind, keydb::RecordList* records,
                   TitleListWindow* window);
    // OK: adds or retitles, then the asking window shows the list again.
    void ok();

private:
    Mode m_mode = Mode::Add;
    keydb::RecordKind m_kind = keydb::RecordKind::Question;
    keydb::RecordList* m_records = nullptr;
    QPointer<TitleListWindow> m_window;
    std::int64_t m_editing = 0;

    QLineEdit* m_text = nullptr;      // Text1
    QPushButton* m_ok = nullptr;      // Command1
    QPushButton* m_cancel = nullptr;  // Command2
};

}  // namespace tarsel::ui
