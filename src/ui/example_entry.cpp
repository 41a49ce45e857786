#include "ui/example_entry.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "keydb/record_maintenance.h"
#include "media/picture.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"
#include "ui/twips.h"

namespace tarsel::ui {

namespace {

// A picture counts as one when it is wider than 100 HIMETRIC units (0.01 mm
// each, 1440 twips to 2540 units).
bool widerThan100Himetric(const QPixmap& p) {
    const long long twips = static_cast<long long>(p.width()) * Twips::perPixelX();
    return twips * 2540 > 100LL * 1440;
}

}  // namespace

ExampleEntry::ExampleEntry(MainWindow& main, QWidget* asker)
    : EntryDialog(main, asker, "Form5", "Example Entry", 4275, 2085, settings::kExampleEntryKeys,
                  true) {
    QWidget* c = client();
    m_text = place<QPlainTextEdit>(c, "Text1", 120, 120, 2175, 1440);
    m_text->setTabChangesFocus(true);
    m_picture = place<QLabel>(c, "Picture1", 2280, 120, 1440, 1440);
    m_picture->setStyleSheet("background: white");
    m_picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_picture->setFocusPolicy(Qt::StrongFocus);
    // The tool palette and the 1-pixel blank belong to the drawing tools.
    auto* palette = place<QLabel>(c, "Picture2", 3840, 240, 360, 990);
    palette->setFrameShape(QFrame::Box);
    auto* blank = place<QLabel>(c, "Picture3", 1200, 1800, 15, 15);
    blank->hide();
    m_ok = button(c, "Command1", "OK", 1680, 1620, 975, 375);
    m_cancel = button(c, "Command2", "Cancel", 2760, 1620, 975, 375);
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
    chainTabOrder({m_text, m_picture, m_ok, m_cancel});

    QMenu* text = submenu(this, menuBar(), nullptr, "mText", "&Text");
    QAction* copy = menuItem(text, "mTCopy", "&Copy");
    QAction* cut = menuItem(text, "mTCut", "Cu&t");
    QAction* paste = menuItem(text, "mTPaste", "&Paste");
    copy->setShortcut(QKeySequence("Ctrl+C"));
    cut->setShortcut(QKeySequence("Ctrl+X"));
    paste->setShortcut(QKeySequence("Ctrl+V"));
    connect(copy, &QAction::triggered, m_text, &QPlainTextEdit::copy);
    connect(cut, &QAction::triggered, m_text, &QPlainTextEdit::cut);
    connect(paste, &QAction::triggered, m_text, &QPlainTextEdit::paste);
    QMenu* picture = submenu(this, menuBar(), nullptr, "mPicture", "&Picture");
    for (auto [name, caption] : {std::pair{"mPCopy", "&Copy"}, std::pair{"mPCut", "Cu&t"},
                                 std::pair{"mPPaste", "&Paste"}, std::pair{"mPLoad", "&Load"},
                                 std::pair{"mPSave", "&Save"}}) {
        // The picture's clipboard and files come with the drawing tools.
        menuItem(picture, name, caption)->setEnabled(false);
    }

    connect(m_text, &QPlainTextEdit::textChanged, this, &ExampleEntry::limitText);
    connect(m_ok, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    placeFromSettings();
}

void ExampleEntry::limitText() {
    const QString t = m_text->toPlainText();
    if (t.size() <= kMaxText) return;
    // Typing or pasting past the limit keeps the first kMaxText characters.
    QTextCursor cursor = m_text->textCursor();
    const int at = std::min(cursor.position(), static_cast<int>(kMaxText));
    const QSignalBlocker block(m_text);
    m_text->setPlainText(t.left(kMaxText));
    cursor = m_text->textCursor();
    cursor.setPosition(at);
    m_text->setTextCursor(cursor);
}

void ExampleEntry::startForm(ExampleEntryContext context) {
    m_context = std::move(context);
    const QPixmap p = media::pictureFromBlob(m_context.picture);
    m_showsPicture = !p.isNull() && widerThan100Himetric(p);
    if (m_showsPicture) m_picture->setPixmap(p);
    showActive();
    m_text->setFocus(Qt::OtherFocusReason);
}

void ExampleEntry::setText(const std::string& text) {
    m_text->setPlainText(QString::fromStdString(text));
    m_text->moveCursor(QTextCursor::End);
}

keydb::Blob ExampleEntry::pictureToStore() const {
    return m_showsPicture ? m_context.picture : keydb::Blob{};
}

void ExampleEntry::ok() {
    finishAfter([this] {
        keydb::KeyDatabase* db = main().database();
        if (db == nullptr) return;
        const std::string text = m_text->toPlainText().toStdString();
        switch (m_context.mode) {
        case ExampleEntryContext::Mode::Add:
            keydb::addExample(*db, m_context.owner, text, pictureToStore());
            break;
        case ExampleEntryContext::Mode::BranchAdd:
            keydb::addBranchExample(*db, m_context.parent, text, pictureToStore());
            if (m_context.refreshParentWindow) m_context.refreshParentWindow();
            break;
        case ExampleEntryContext::Mode::Edit:
            if (m_context.editing == 0) return;
            keydb::editExample(*db, m_context.editing, text, pictureToStore());
            break;
        }
        if (m_context.refreshAsker) m_context.refreshAsker();
    });
}

}  // namespace tarsel::ui
