/*
 * Builds the dialog in which an example's text and picture are edited, and writes both to the key
 * database on OK. The caller constructs it, hands over a context with startForm and, for an edit,
 * then fills in the text. Menu commands move pictures between the drawing area and the clipboard
 * or bitmap files, touching the area only after a transfer has succeeded. ok() picks the database
 * operation from the context's mode and then runs the context's refresh callbacks.
 */
#include "ui/example_entry.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

#include "formats/picture_fit.h"
#include "keydb/record_maintenance.h"
#include "media/drawing_area.h"
#include "media/picture.h"
#include "media/picture_transfer.h"
#include "ui/form_layout.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/twips.h"

namespace tarsel::ui {

namespace {

inline constexpr const char* kBitmapFilter = "Bitmap|*.bmp|All Files|*.*";

}  // namespace

// The final true asks the base class for a menu bar, which the submenus below need.
// placeFromSettings comes last because it adjusts the dialog's size before placing it, and the
// menus are part of that size.
ExampleEntry::ExampleEntry(MainWindow& main, QWidget* asker)
    : EntryDialog(main, asker, "Form5", "Example Entry", 4275, 2085, settings::kExampleEntryKeys,
                  true) {
    QWidget* c = client();
    m_text = place<QPlainTextEdit>(c, "Text1", 120, 120, 2175, 1440);
    // Tab moves on to the drawing area instead of typing a tab character.
    m_text->setTabChangesFocus(true);
    // The drawing area is as many pixels square as its 1440 twips make.
    m_area = new media::DrawingArea(Twips::toPixelsX(1440), c);
    m_area->setGeometry(Twips::rect(2280, 120, 1440, 1440));
    m_area->setFocusPolicy(Qt::StrongFocus);
    m_palette = new media::ToolPalette(c);
    m_palette->setGeometry(Twips::rect(3840, 240, 360, 990));
    connect(m_palette, &media::ToolPalette::toolChosen, this, [this](int tool) {
        // The directory setting is read at each choice of a tool, not once at construction.
        m_area->chooseTool(tool,
                           QString::fromStdString(this->main().settings().getVar("tarselDir")));
    });
    // The blank picture's holder: its image is what an example without a
    // picture stores.
    auto* blank = place<QLabel>(c, "Picture3", 1200, 1800, 15, 15);
    blank->setPixmap(QPixmap::fromImage(media::blankPicture()));
    blank->hide();
    m_ok = button(c, "Command1", "OK", 1680, 1620, 975, 375);
    m_cancel = button(c, "Command2", "Cancel", 2760, 1620, 975, 375);
    m_ok->setEnabled(true);
    m_cancel->setEnabled(true);
    chainTabOrder({m_text, m_area, m_ok, m_cancel});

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
    connect(menuItem(picture, "mPCopy", "&Copy"), &QAction::triggered, this,
            [this] { copyPicture(); });
    connect(menuItem(picture, "mPCut", "Cu&t"), &QAction::triggered, this,
            [this] { cutPicture(); });
    connect(menuItem(picture, "mPPaste", "&Paste"), &QAction::triggered, this,
            [this] { pastePicture(); });
    connect(menuItem(picture, "mPLoad", "&Load"), &QAction::triggered, this,
            [this] { loadPicture(); });
    connect(menuItem(picture, "mPSave", "&Save"), &QAction::triggered, this,
            [this] { savePicture(); });

    connect(m_text, &QPlainTextEdit::textChanged, this, &ExampleEntry::limitText);
    connect(m_ok, &QPushButton::clicked, this, [this] { ok(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    placeFromSettings();
}

// Runs after every change of the text, so typing, pasting and setText all meet the same limit.
// Length is counted in UTF-16 units.
void ExampleEntry::limitText() {
    const QString t = m_text->toPlainText();
    if (t.size() <= kMaxText) return;
    // Typing or pasting past the limit keeps the first kMaxText characters.
    QTextCursor cursor = m_text->textCursor();
    // With 248 characters and the cursor at 100, pasting 10 gives 258 and a cursor at 110; the
    // last 8 characters go and the cursor stays at 110. A cursor past the cut is brought back to
    // 250.
    const int at = std::min(cursor.position(), static_cast<int>(kMaxText));
    // Without the block, setPlainText would emit textChanged and enter this slot again.
    const QSignalBlocker block(m_text);
    m_text->setPlainText(t.left(kMaxText));
    // setPlainText has put the cursor at the start, so a fresh one is fetched and moved back.
    cursor = m_text->textCursor();
    cursor.setPosition(at);
    m_text->setTextCursor(cursor);
}

// Must come before setText for an edit. The focus is set once the dialog is shown, so typing goes
// straight into the text.
void ExampleEntry::startForm(ExampleEntryContext context) {
    m_context = std::move(context);
    m_area->open(media::pictureFromBlob(m_context.picture), Twips::perPixelX());
    m_palette->reset();
    showActive();
    m_text->setFocus(Qt::OtherFocusReason);
}

void ExampleEntry::setText(const std::string& text) {
    m_text->setPlainText(QString::fromStdString(text));
    m_text->moveCursor(QTextCursor::End);
}

bool ExampleEntry::showsPicture() const { return !m_area->noPicture(); }

keydb::Blob ExampleEntry::pictureToStore() const {
    // An empty blob tells record maintenance that there is no picture.
    if (m_area->noPicture()) return keydb::Blob{};
    const QByteArray bytes = media::pictureBytes(m_area->image());
    return keydb::Blob(bytes.begin(), bytes.end());
}

// The media functions return an empty string on success, so their result can be passed here
// unchecked.
void ExampleEntry::showFailure(const QString& error) {
    if (!error.isEmpty()) main().prompter().message(this, error.toStdString(), "Error");
}

void ExampleEntry::copyPicture() { showFailure(media::copyToClipboard(m_area->image())); }

void ExampleEntry::cutPicture() {
    const QString error = media::copyToClipboard(m_area->image());
    // A failed copy leaves the picture in place; clearing it first would lose it.
    if (!error.isEmpty()) return showFailure(error);
    m_area->clearPicture();
}

void ExampleEntry::pastePicture() {
    // Pasting goes into a local image, so a failure leaves the area's picture as it was.
    QImage image;
    const QString error = media::pasteFromClipboard(image);
    if (!error.isEmpty()) return showFailure(error);
    m_area->setPicture(image);
}

FileRequest ExampleEntry::bitmapRequest(const char* title) {
    FileRequest request;
    request.title = title;
    request.filter = kBitmapFilter;
    request.defaultExtension = "bmp";
    request.startDirectory = main().settings().getVar("bmpFiles");
    request.hideReadOnly = true;
    request.pathMustExist = true;
    return request;
}

void ExampleEntry::loadPicture() {
    const auto path = main().fileChooser().chooseFile(bitmapRequest("Load a Bitmap"));
    // No path means that the user chose no file; nothing changes and no message appears.
    if (!path) return;
    QImage image;
    const QString error = media::loadBitmap(
        QString::fromStdString(*path), image,
        {static_cast<qint64>(formats::kMaxPictureBytes), formats::kMaxPicturePixels});
    if (!error.isEmpty()) return showFailure(error);
    m_area->setPicture(image);
}

void ExampleEntry::savePicture() {
    const auto path = main().fileChooser().chooseFile(bitmapRequest("Save Image"));
    if (!path) return;
    showFailure(
        media::saveBitmap(m_area->image(), media::bitmapFileName(QString::fromStdString(*path))));
}

void ExampleEntry::ok() {
    // finishAfter closes the dialog however this function ends: the early returns below leave only
    // the lambda, and an exception is shown as an error. After either, no refresh below it runs.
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
                // Runs only once the branch example is stored, and before the asker's own refresh.
                if (m_context.refreshParentWindow) m_context.refreshParentWindow();
                break;
            case ExampleEntryContext::Mode::Edit:
                // Zero means there was no current example to edit, so nothing is written or
                // refreshed.
                if (m_context.editing == 0) return;
                keydb::editExample(*db, m_context.editing, text, pictureToStore());
                break;
        }
        // The callbacks are optional; calling an empty std::function would throw after the record
        // had been saved.
        if (m_context.refreshAsker) m_context.refreshAsker();
    });
}

}  // namespace tarsel::ui
