// The main window's File > Import...: a DELTA data set, an SDD file or a CSV
// matrix becomes a new key, with the busy pointer and a progress window
// while it is made; the report is shown in a window the user can copy
// from, and the new key is opened.
#include <QProgressDialog>
#include <filesystem>

#include "formats/key_import.h"
#include "keydb/key_database.h"
#include "media/busy_pointer.h"
#include "ui/file_chooser.h"
#include "ui/main_window.h"
#include "ui/prompter.h"

namespace tarsel::ui {

namespace {

// DELTA is chosen by one of its files (or its folder).
constexpr const char* kImportFilter =
    "Key data (DELTA, SDD, CSV)|specs;chars;items;*.xml;*.sdd;*.csv;*.txt|DELTA files|specs;"
    "chars;items|SDD files|*.xml;*.sdd|CSV files|*.csv;*.txt|All Files|*.*";

}  // namespace

void MainWindow::importKey() {
    if (keyOpen()) return;
    FileRequest from;
    from.title = "Import";
    from.filter = kImportFilter;
    from.startDirectory = m_settings.getVar("dbFiles");
    from.pathMustExist = true;
    const auto chosen = m_chooser.chooseFile(from);
    if (!chosen) return;
    const formats::ImportSource source = formats::importSourceFor(*chosen);
    FileRequest into = keyFileRequest("Import into New Database", true);
    into.acceptButton = "Create";
    const auto path = m_chooser.chooseFile(into);
    if (!path) return;

    formats::ImportReport report;
    {
        const media::BusyPointer busy(media::BusyPointer::PendingEvents::Hold);
        media::letPendingEventsThrough();
        QProgressDialog progress("Reading " + QString::fromStdString(source.path.string()),
                                 QString(), 0, 0, this);
        progress.setObjectName("ImportProgress");
        progress.setWindowTitle("Import");
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setValue(0);
        report =
            formats::importKey(source, *path, [&](formats::ImportStep step, int done, int total) {
                if (step == formats::ImportStep::Indexes) {
                    progress.setLabelText(
                        QString("Making the link indexes over %1 links").arg(total));
                } else {
                    progress.setMaximum(total);
                    progress.setValue(done);
                    progress.setLabelText(
                        QString("Importing items: %1 of %2").arg(done).arg(total));
                }
                media::letPendingEventsThrough();
            });
        progress.close();
        m_keyPath = *path;
        try {
            afterOpen(keydb::KeyDatabase::open(*path));
        } catch (...) {
            m_keyPath.clear();
            throw;
        }
    }
    m_prompter.report(formats::reportText(report), "Import");
}

}  // namespace tarsel::ui
