// The main window (Form1), the program's one permanent window: the record on
// display (a question or a solution) with its examples three at a time, the
// buttons of an identification run, and the menus that reach key files,
// examples, the list windows, help and the About box.
//
// It also owns the program-wide state of the open key (the key path, and the
// app::OpenKey of src/app with its connection, shared record lists and run
// session) and every Branch window it opened. The key path is empty exactly when no key is open.
//
// The window borrows the settings file, the message-box seam and the
// file-dialog seam; they must outlive it. Every user command runs through
// command(), which shows a failure in an "Error" box. The public operations
// (initGrid, markDB, ...) throw KeyError on a database failure; they are meant
// to be called from inside a command.
#pragma once

#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "keydb/record_maintenance.h"
#include "run/run_session.h"
#include "ui/example_panel.h"
#include "ui/typed_value.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollBar;
class QTimer;

namespace tarsel::settings {
class SettingsFile;
}
namespace tarsel::keydb {
class KeyDatabase;
class RecordList;
}  // namespace tarsel::keydb
namespace tarsel::app {
struct OpenKey;
}

namespace tarsel::ui {

class AboutBox;
class BranchWindow;
class ClickShield;
class FileChooser;
class ListWindowSet;
class Prompter;
struct FileRequest;

class MainWindow : public QMainWindow, private ExampleHost {
    Q_OBJECT
public:
    using RecNo = run::RecNo;
    using RecordKind = keydb::RecordKind;

    // The designed caption, with its trailing blank.
    static constexpr const char* kCaption = "Examples ";
    // The caption while the key at path is open: the designed caption, " (",
    // the last 32 characters of the path from the first separator among them
    // on, after "…" (the whole path when it is no longer) and ")"; for a key
    // opened read-only "read-only: " comes before the path, where a narrow
    // title bar still shows it.
    static QString keyCaption(const std::string& path, bool readOnly = false);

    MainWindow(settings::SettingsFile& settings, Prompter& prompter, FileChooser& chooser,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The load of the window at start-up: the start-up read of the settings
    // file, the help association and the placement at SpecTop/SpecLeft. A
    // failure shows its message and skips the remaining steps.
    void load();

    // --- operations other windows call -----------------------------------
    // Puts question or solution `record` (with its title) on display with its
    // examples.
    void initGrid(RecNo record, const std::string& title, RecordKind kind);
    // Rewrites the three visible rows of the example list.
    void fillGrid();
    // Reloads the example list after an edit and shows the same record again.
    void initFormGrid();
    // Records `example` as the answer to `question` (nothing when that is a
    // solution), then shows what the run says.
    void markDB(RecNo question, RecNo example);
    // Skips or clears `question`, then shows what the run says.
    void doSkip(RecNo question);
    void doClear(RecNo question);

    // --- program-wide state ------------------------------------------------
    const std::string& keyPath() const { return m_keyPath; }
    bool keyOpen() const { return !m_keyPath.empty(); }
    // The open key cannot be written: it was read into memory, runs there,
    // and nothing edits it (every Add, Edit and Delete is disabled).
    bool keyReadOnly() const;
    bool runActive() const override;
    keydb::KeyDatabase* database() const;
    // The identification run of the open key; nullptr when no key is open.
    run::RunSession* runSession() const;
    keydb::RecordList* questionList() const;
    keydb::RecordList* solutionList() const;
    keydb::RecordList* linkList() const;
    settings::SettingsFile& settings() { return m_settings; }
    Prompter& prompter() { return m_prompter; }
    FileChooser& fileChooser() { return m_chooser; }

    // The record on display: 0 when there is none.
    RecNo shownRecord() const { return m_shownRecord; }
    RecordKind shownKind() const { return m_shownKind; }
    ExamplePanel& examples() { return *m_examples; }
    // The Questions, Solutions and Links windows.
    ListWindowSet& listWindows() { return *m_listWindows; }

    // --- commands (each runs inside command()) -----------------------------
    void toggleRun();
    void best();
    // Edit > Undo (Ctrl+Z), Edit > Redo (Ctrl+Shift+Z) and the Questions
    // window's "Forget this answer": the run replayed from Start without
    // (or with) the step; nothing happens outside a run or with nothing to
    // take back.
    void undoStep();
    void redoStep();
    void forgetAnswer(RecNo question);
    // During a run, whether `question` has an answer that can be forgotten.
    bool canForget(RecNo question);
    // A click on a grid row: the clicked example becomes current; during a
    // run it is the answer, or its branch opens.
    void pickExample();
    // The buttons A, B, C: row 0, 1 or 2, then pickExample().
    void pickRow(int row);
    void openBranch() override;
    void closeBranches();
    // Examples > Add, Edit: the Example Entry dialog for a new example of the
    // record on display, or for the current example.
    void addExample();
    void editExample();
    // Examples > Delete: the current example with its branches and links,
    // after asking.
    void deleteExample();
    // After the links of a solution were replaced: Start becomes available.
    void linksEdited();
    void newKey();
    void openKey();
    // File > Import...: a DELTA data set, an SDD file or a CSV matrix into a
    // new key, which is then opened (main_window_import.cpp).
    void importKey();
    void closeKey();
    void compactKeyFile();
    void repairKeyFile();
    void showHelp();
    void showAbout();

    // The drop-down rules, run each time the menu opens.
    void fileMenuDropDown();
    void examplesMenuDropDown();
    // After examples and the links naming them were deleted (from here or a
    // Branch window): the record on display shows its examples again and the
    // Links window its links.
    void delSub(const keydb::DeleteCounts& removed);

    // Runs a user command; false when it failed (the error has been shown).
    // Branch windows closed by an earlier command are deleted first. A close
    // of the main window that arrives while a command lets pending events
    // through waits until that command has ended.
    bool command(const std::function<void()>& fn) override;

    // Opens a Branch window for example e, placed offsetTwips (x right,
    // y down) from the opening window's top left corner. Called by
    // openBranch() here and in the Branch windows.
    BranchWindow* openBranchWindow(QWidget* opener, QPoint offsetTwips, const Example& e);
    // The open Branch windows, first opened first.
    QList<BranchWindow*> branchWindows() const;
    // After the active Branch window has closed: the Branch window opened
    // last that is still open becomes the active window, or else the main
    // window, so the keys never go to no window at all.
    void activateAfterBranchClosed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // A number typed while a numeric question is on display during a run:
    // Enter answers with the example whose range holds it. True when the
    // key was taken.
    bool takeTypedValue(const QKeyEvent& event);
    // The example panel's side of a pick.
    bool rowsAnswer() const override;
    void answer(const Example& e) override;
    void clearQuestion() override;
    void skipQuestion() override;

    void buildControls();
    void buildMenus();
    void buildEditMenu(QMenuBar* bar);
    // Undo and Redo available as the run's list of steps allows.
    void updateEditItems();
    // Shows what a replay of the run gave.
    void showReplay(const run::RunOutcome& outcome);
    // Connects `signal` of `sender` so that each emission runs `slot` as a
    // user command (through command()).
    template <typename Sender, typename Signal>
    void connectCommand(Sender* sender, Signal signal, void (MainWindow::*slot)()) {
        connect(sender, signal, this, [this, slot] { command([this, slot] { (this->*slot)(); }); });
    }
    void applyOutcome(const run::RunOutcome& outcome);
    // The run's states go to the key behind its results, a slice at a time
    // while no command runs.
    void scheduleWriting();
    void writeBehind();
    void setRunButtons(bool enabled);
    void focusExampleList();
    void emptyDisplay();
    void stopRunDisplay();
    void afterOpen(std::unique_ptr<keydb::KeyDatabase> db);
    void prepareRun();
    void openWith(const std::string& title, bool create);
    FileRequest keyFileRequest(const std::string& title, bool setOptions);
    void unload();
    void deleteClosedBranches();

    settings::SettingsFile& m_settings;
    Prompter& m_prompter;
    FileChooser& m_chooser;

    // Program-wide state.
    std::string m_keyPath;
    std::unique_ptr<app::OpenKey> m_key;

    // The record on display.
    RecNo m_shownRecord = 0;
    TypedValue m_typed;
    RecNo m_typedFor = 0;  // the question the value was typed for
    std::string m_shownTitle;
    RecordKind m_shownKind = RecordKind::Question;

    // Options of the file dialog as its last use left them.
    bool m_dialogHideReadOnly = false;
    bool m_dialogPathMustExist = false;

    QTimer* m_writeBehind = nullptr;

    bool m_unloaded = false;
    int m_commandDepth = 0;
    bool m_closePending = false;

    // Controls (their designed names are their objectNames).
    QLineEdit* m_title = nullptr;              // Text1
    std::unique_ptr<ExamplePanel> m_examples;  // Grid1, VScroll1, Command3(0..4), ...
    QPushButton* m_startButton = nullptr;      // Command1
    QLabel* m_solutionCount = nullptr;         // Label2
    QLabel* m_questionCount = nullptr;         // Label3
    QPushButton* m_bestButton = nullptr;       // Command2

    // Menus.
    QMenu* m_fileMenu = nullptr;             // mFile
    QAction* m_newKeyItem = nullptr;         // mFNew
    QAction* m_openKeyItem = nullptr;        // mFOpen
    QAction* m_importKeyItem = nullptr;      // mFImport
    QAction* m_closeKeyItem = nullptr;       // mFClose
    QMenu* m_utilitiesMenu = nullptr;        // mFUtilities
    QAction* m_compactItem = nullptr;        // mFUCompact
    QAction* m_repairItem = nullptr;         // mFURepair
    QAction* m_exitItem = nullptr;           // mFExit
    QMenu* m_examplesMenu = nullptr;         // mSpecifics
    QAction* m_addExampleItem = nullptr;     // mSAdd
    QAction* m_editExampleItem = nullptr;    // mSEdit
    QAction* m_deleteExampleItem = nullptr;  // mSDelete
    QAction* m_branchItem = nullptr;         // mSBranch
    QMenu* m_windowsMenu = nullptr;          // mWindows
    QMenu* m_editMenu = nullptr;             // mEdit
    QAction* m_undoItem = nullptr;           // mEUndo
    QAction* m_redoItem = nullptr;           // mERedo

    ListWindowSet* m_listWindows = nullptr;  // a child of the window
    QList<QPointer<BranchWindow>> m_branches;
    ClickShield* m_clickShield = nullptr;
    QPointer<AboutBox> m_about;
};

}  // namespace tarsel::ui
