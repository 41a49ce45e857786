// The main window's key-file commands: New, Open, the after-open step,
// Close, and the utilities Compact and Repair.
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include "app/open_key.h"
#include "keydb/key_database.h"
#include "keydb/key_file.h"
#include "keydb/record_list.h"
#include "media/busy_pointer.h"
#include "settings/settings_file.h"
#include "ui/entry_dialog.h"
#include "ui/example_panel.h"
#include "ui/file_chooser.h"
#include "ui/list_window_set.h"
#include "ui/main_window.h"
#include "ui/paged_grid.h"
#include "ui/prompter.h"

namespace tarsel::ui {

namespace {

std::string repairSummary(const keydb::RepairReport& report) {
    if (!report.damaged) return {};
    std::string text = "\n";
    for (const keydb::TableSalvage& t : report.tables) {
        text += "\n" + t.table + ": " + std::to_string(t.kept) + " rows kept, " +
                (t.unaccounted > 0 ? "up to " + std::to_string(t.lost + t.unaccounted)
                                   : std::to_string(t.lost)) +
                " lost" +
                (t.uncounted ? ", and an unknown number with the file's missing pages" : "");
        if (t.removed > 0) {
            text +=
                ", " + std::to_string(t.removed) + " removed (they referred to rows that are gone)";
        }
        if (t.keptWithoutPicture > 0) {
            text += ", " + std::to_string(t.keptWithoutPicture) + " without their picture";
        }
    }
    for (const std::string& p : report.unmended) text += "\nNot mended: " + p;
    if (!report.backup.empty()) text += "\nThe damaged file is kept as " + report.backup.string();
    return text;
}

// Long work on the window's thread: the hourglass shows, and the windows
// repaint under it, before `op` starts; it is gone again when `op` ends, so
// that the box saying how it went shows with the normal pointer.
template <typename Op>
decltype(auto) underHourglass(Op&& op) {
    const media::BusyPointer busy(media::BusyPointer::PendingEvents::Hold);
    media::letPendingEventsThrough();
    return op();
}

}  // namespace

QString MainWindow::keyCaption(const std::string& path, bool readOnly) {
    constexpr int kShown = 32;
    const QString p = QString::fromStdString(path);
    QString shown = p.right(kShown);
    if (p.size() > kShown) {
        // The cut falls anywhere, often inside a name: the shown part starts
        // at the first separator it holds, and "…" marks what was left out.
        const qsizetype separator = shown.indexOf('/');
        if (separator >= 0) shown = shown.mid(separator);
        shown = QString::fromUtf8("\u2026") + shown;
    }
    return QString(kCaption) + (readOnly ? " (read-only: " : " (") + shown + ")";
}

FileRequest MainWindow::keyFileRequest(const std::string& title, bool setOptions) {
    if (setOptions) {
        m_dialogHideReadOnly = true;
        m_dialogPathMustExist = true;
    }
    FileRequest request;
    request.title = title;
    request.filter = kKeyFileFilter;
    request.defaultExtension = "mdb";
    request.startDirectory = m_settings.getVar("dbFiles");
    request.hideReadOnly = m_dialogHideReadOnly;
    request.pathMustExist = m_dialogPathMustExist;
    return request;
}

void MainWindow::newKey() { openWith("New Database", true); }

void MainWindow::openKey() { openWith("Open Database", false); }

void MainWindow::openWith(const std::string& title, bool create) {
    if (keyOpen()) return;
    FileRequest request = keyFileRequest(title, true);
    if (create) request.acceptButton = "Create";
    const auto path = m_chooser.chooseFile(request);
    if (!path) return;
    m_keyPath = *path;
    try {
        // A key that cannot be written opens read-only, to be looked at and run.
        underHourglass([&] {
            afterOpen(create ? keydb::KeyDatabase::create(*path)
                             : keydb::KeyDatabase::openToRead(*path));
        });
    } catch (...) {
        // The command's wrapper shows the error.
        m_keyPath.clear();
        throw;
    }
}

void MainWindow::afterOpen(std::unique_ptr<keydb::KeyDatabase> db) {
    // Everything that can fail comes first, so a failure leaves no key open.
    auto key = std::make_unique<app::OpenKey>();
    key->questions = keydb::RecordList::openQuery(*db, "qstset");
    key->solutions = keydb::RecordList::openQuery(*db, "solset");
    key->links = keydb::RecordList::openQuery(*db, "lnkset");
    key->run = std::make_unique<run::RunSession>(
        *db, [this](const std::string& name) { return m_settings.getVar(name); },
        run::RunMode::InMemory);
    key->db = std::move(db);
    const bool haveLinks = key->links->recordCount() > 0;
    m_key = std::move(key);

    if (haveLinks) m_startButton->setEnabled(true);
    m_windowsMenu->menuAction()->setEnabled(true);
    m_listWindows->reopen();
    setWindowTitle(keyCaption(m_keyPath, m_key->db->readOnly()));
    raise();
    activateWindow();
    focusExampleList();
    // The run is read from the key in the first idle moment, while the user
    // reads the window, so that the first Start costs nothing visible.
    if (haveLinks) QTimer::singleShot(0, this, &MainWindow::prepareRun);
}

void MainWindow::prepareRun() {
    // Inside a command that lets pending events through, the key is that
    // command's: Start reads the run then.
    if (!m_key || m_commandDepth > 0 || m_key->run->prepared()) return;
    command([this] { underHourglass([&] { m_key->run->prepare(); }); });
}

bool MainWindow::keyReadOnly() const { return m_key != nullptr && m_key->db->readOnly(); }

void MainWindow::emptyDisplay() {
    m_examples->clear();
    m_examplesMenu->menuAction()->setEnabled(false);
    m_startButton->setEnabled(false);
    m_title->clear();
    m_shownRecord = 0;
    m_shownTitle.clear();
    m_shownKind = RecordKind::Question;
}

void MainWindow::closeKey() {
    // The run's states reach the key first (on a large key that takes
    // seconds); when that fails the key stays open (the error is shown) and
    // holds the states of an earlier operation.
    if (m_key && m_key->run->writePending()) underHourglass([&] { m_key->run->finishWriting(); });
    m_writeBehind->stop();
    // An entry dialog still open goes without saving (the linking dialog
    // drops its working table while the key is there), then the Branch
    // windows, which read the key through their own lists.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* d = qobject_cast<EntryDialog*>(w); d != nullptr && !d->isFinished()) d->cancel();
    }
    closeBranches();
    m_listWindows->closeAll();
    if (runActive()) {
        m_key->run->stop();
        stopRunDisplay();
    }
    emptyDisplay();
    m_key.reset();
    m_keyPath.clear();
    setWindowTitle(kCaption);
    m_closeKeyItem->setEnabled(false);
    m_windowsMenu->menuAction()->setEnabled(false);
}

void MainWindow::compactKeyFile() {
    const auto path = m_chooser.chooseFile(keyFileRequest("Compact Database", false));
    if (!path) return;
    underHourglass([&] { keydb::compactKeyFile(*path); });
    m_prompter.message(*path + " compacted", "Compact DB");
}

void MainWindow::repairKeyFile() {
    const auto path = m_chooser.chooseFile(keyFileRequest("Repair Database", false));
    if (!path) return;
    const keydb::RepairReport report = underHourglass([&] { return keydb::repairKeyFile(*path); });
    // A repair that lost anything does not read as a plain success.
    const std::string outcome =
        report.clean() ? " fixed" : " repaired, but not everything could be saved";
    m_prompter.message(*path + outcome + repairSummary(report), "Repair DB");
}

}  // namespace tarsel::ui
