// The Example Entry dialog (Form5): the text (at most 250 characters) and the
// picture of a new example, of a new example in a branch, or of the current
// example. OK saves through record maintenance and has the window that asked
// (the main window or a Branch window) read and show its example list again.
//
// The drawing area (Picture1) shows the example's picture when it has one
// (one wider than 100 HIMETRIC units: the 1-pixel blank is no picture); the
// palette (Picture2) picks pencil, line or eraser; the Text menu moves the
// text and the Picture menu the picture through the clipboard, and the
// Picture menu loads and saves bitmap files. OK stores the area's image, or
// the blank picture when the example has none.
#pragma once

#include <QPointer>
#include <cstdint>
#include <functional>

#include "keydb/key_database.h"
#include "ui/entry_dialog.h"
#include "ui/file_chooser.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace tarsel::media {
class DrawingArea;
class ToolPalette;
}  // namespace tarsel::media

namespace tarsel::ui {

// What the dialog works on, kept while it is open.
struct ExampleEntryContext {
    enum class Mode { Add, Edit, BranchAdd };
    Mode mode = Mode::Add;
    // The window whose current example is the branch's parent (BranchAdd):
    // its rows are written again after the parent became a branch parent.
    std::function<void()> refreshParentWindow;
    // The window that asked: reads and shows its example list again.
    std::function<void()> refreshAsker;
    std::int64_t parent = 0;   // the branch's parent example (BranchAdd), else 0
    std::int64_t owner = 0;    // subno of a new example
    std::int64_t lnkgo = 0;    // always 0
    std::int64_t lnkno = 0;    // 0 for a new top-level example
    std::int64_t editing = 0;  // Edit: the example that was current
    keydb::Blob picture;       // Edit: the example's stored picture
};

class ExampleEntry : public EntryDialog {
    Q_OBJECT
public:
    static constexpr int kMaxText = 250;

    // Loaded (text limited, placed from SpecInpTop/SpecInpLeft), not shown.
    ExampleEntry(MainWindow& main, QWidget* asker);

    // Keeps the context, shows its picture when it has one, shows the dialog.
    void startForm(ExampleEntryContext context);
    // For Edit, the caller puts the example's text here after startForm.
    void setText(const std::string& text);
    void ok();

    // Whether the example has a picture (else OK stores the blank).
    bool showsPicture() const;
    media::ToolPalette* palette() const { return m_palette; }

    // The Picture menu.
    void copyPicture();
    void cutPicture();
    void pastePicture();
    void loadPicture();
    void savePicture();

private:
    void limitText();
    // The picture OK stores: the area's image, or none (the blank is stored).
    keydb::Blob pictureToStore() const;
    // Shows a failed picture command's text in the "Error" box.
    void showFailure(const QString& error);
    // The Load and Save dialog's request.
    FileRequest bitmapRequest(const char* title);

    ExampleEntryContext m_context;

    QPlainTextEdit* m_text = nullptr;         // Text1
    media::DrawingArea* m_area = nullptr;     // Picture1
    media::ToolPalette* m_palette = nullptr;  // Picture2
    QPushButton* m_ok = nullptr;              // Command1
    QPushButton* m_cancel = nullptr;          // Command2
};

}  // namespace tarsel::ui
