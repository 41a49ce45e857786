#include "ui/entry_dialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/command_guard.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/twips.h"
#include "ui/window_place.h"

namespace tarsel::ui {

EntryDialog::EntryDialog(MainWindow& main, QWidget* asker, const char* name, const char* caption,
                         int clientWidth, int clientHeight, settings::PositionKeys keys,
                         bool withMenuBar)
    : QDialog(asker != nullptr ? asker : &main, Qt::Dialog | Qt::CustomizeWindowHint |
                                                    Qt::WindowTitleHint |
                                                    Qt::MSWindowsFixedSizeDialogHint),
      m_main(main),
      m_asker(asker != nullptr ? asker : &main),
      m_keys(keys) {
    setObjectName(name);
    setWindowTitle(caption);
    setModal(false);
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_QuitOnClose, false);
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (withMenuBar) {
        m_menuBar = new QMenuBar(this);
        m_menuBar->setNativeMenuBar(false);
        layout->setMenuBar(m_menuBar);
    }
    m_client = new QWidget(this);
    m_client->setObjectName("client");
    m_client->setFixedSize(Twips::size(clientWidth, clientHeight));
    layout->addWidget(m_client);

    connect(qApp, &QGuiApplication::focusWindowChanged, this, &EntryDialog::focusWindowChanged);
    // An asker other than the main window (which hides only as the program
    // ends) takes the dialog with it when it closes.
    if (m_asker != &main) m_asker->installEventFilter(this);
}

EntryDialog::~EntryDialog() = default;

void EntryDialog::placeFromSettings() {
    adjustSize();
    const auto at = settings::WindowLayout(m_main.settings()).storedPosition(m_keys);
    if (at) placeAt(this, *at);
}

void EntryDialog::showActive() {
    show();
    raise();
    activateWindow();
}

bool EntryDialog::ownsWindow(QWindow* window) const {
    if (window == windowHandle()) return true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() != window) continue;
        for (QWidget* p = w; p != nullptr; p = p->parentWidget()) {
            if (p == this) return true;
        }
    }
    return false;
}

void EntryDialog::focusWindowChanged(QWindow* window) {
    // No window of the program active (another program has the focus), a
    // box of the dialog, or the dialog itself: it stays.
    if (m_finished || window == nullptr || !isVisible()) return;
    // Until the dialog has been the active window, a change of the focus is
    // one that was on its way before it opened (a menu that closed giving
    // the focus back to its window).
    if (window == windowHandle()) m_armed = true;
    if (!m_armed) return;
    if (QApplication::activeModalWidget() != nullptr || ownsWindow(window)) return;
    // The window clicked keeps the activation.
    m_reactivateAsker = false;
    // The command may first delete closed windows, this dialog's asker among
    // them, and the dialog with it.
    m_main.command([dialog = QPointer<EntryDialog>(this)] {
        if (dialog) dialog->cancel();
    });
}

bool EntryDialog::eventFilter(QObject* watched, QEvent* event) {
    // The asker closed or hidden by the program (not minimized by the user):
    // the dialog is cancelled before the asker can be deleted with it.
    if (watched == m_asker && event->type() == QEvent::Hide && !event->spontaneous() &&
        !m_finished) {
        m_reactivateAsker = false;
        // Not a main-window command: that could delete the closing asker.
        runCommand(m_main.prompter(), [this] { cancel(); });
    }
    return QDialog::eventFilter(watched, event);
}

void EntryDialog::cancel() {
    if (m_finished) return;
    // Closed whatever the clean-up does; its failure is shown by the caller's
    // command.
    struct Closer {
        EntryDialog* d;
        ~Closer() { d->finish(); }
    } closer{this};
    cancelled();
}

void EntryDialog::finishAfter(const std::function<void()>& fn) {
    m_finished = true;
    m_main.command(fn);
    m_finished = false;
    finish();
}

void EntryDialog::finish() {
    if (m_finished) return;
    m_finished = true;
    close();
    if (m_reactivateAsker) reactivate(m_asker.data());
}

void EntryDialog::closeEvent(QCloseEvent* event) {
    // Store on unload: top first, then left.
    if (!m_positionStored) {
        m_positionStored = true;
        settings::WindowLayout(m_main.settings()).storePosition(m_keys, twipsPositionOf(this));
    }
    m_finished = true;
    event->accept();
}

}  // namespace tarsel::ui
