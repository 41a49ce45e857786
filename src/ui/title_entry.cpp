/*
 * Asks for one title and either adds a record of the given kind or retitles an existing one.
 * startForm must run before ok, since it stores the mode, kind, list and window that ok works
 * with.
 */
#include "ui/title_entry.h"

#include <QLineEdit>
#include <QPushButton>

#include "keydb/record_list.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"
#include "ui/title_list_window.h"

namespace tarsel::ui {

TitleEntry::TitleEntry(MainWindow& main, TitleListWindow& asker)
    : EntryDialog(main, &asker, "Form6", "Title Entry", 3960, 1140, settings::kTitleEntryKeys) {
    QWidget* c = client();
    label(c, "Label1", "Title:", 120, 120, 495, 255);
    m_text = place<QLineEdit>(c, "Text1", 720, 120, 3135, 285);
    m_text->setMaxLength(keydb::kMaxTitleLength);
    m_ok = button(c, "Command1", "OK", 1800, 600, 975, 375);
    m_cancel = button(c, "Command2", "Cancel", 2880, 600, 975, 375);
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
    // Enter anywhere in the dialog means OK.
    m_ok->setDefault(true);
    chainTabOrder({m_text, m_ok, m_cancel});
    connect(m_ok, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    placeFromSettings();
}

void TitleEntry::startForm(Mode mode, keydb::RecordKind kind, keydb::RecordList* records,
                           TitleListWindow* window) {
    m_mode = mode;
    m_kind = kind;
    m_records = records;
    m_window = window;
    if (mode == Mode::Edit && records != nullptr && records->position() >= 0) {
        // The number is kept from the moment of opening, so OK retitles this record even if the
        // list has moved on since. Without a current record it stays 0, and ok() then saves
        // nothing.
        m_editing = records->intField("recno");
        m_text->setText(QString::fromStdString(records->textField("title")));
    }
    showActive();
    m_text->setFocus(Qt::OtherFocusReason);
}

void TitleEntry::ok() {
    finishAfter([this] {
        keydb::KeyDatabase* db = main().database();
        if (db == nullptr) return;
        const std::string title = m_text->text().toStdString();
        if (m_mode == Mode::Add) {
            keydb::addTitle(*db, m_kind, title);
        } else {
            if (m_editing == 0) return;
            keydb::editTitle(*db, m_editing, title);
        }
        // The list is re-read before initForm, which counts it and fills the grid from it. The
        // window pointer is a QPointer and turns null if that window has been destroyed meanwhile.
        if (m_records != nullptr) m_records->requery();
        if (m_window) m_window->initForm();
    });
}

}  // namespace tarsel::ui
