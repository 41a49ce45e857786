// The dialogs that explain a run and a key from the Solutions window: why a
// solution was eliminated (the answers that dropped it) and how two
// solutions differ (the questions whose examples tell them apart). Each is a
// sentence above a table, modeless, deleted when closed, and owned by the
// window that opened it (it goes when that window goes).
#pragma once

#include <QDialog>
#include <QStringList>
#include <vector>

#include "run/explain.h"
#include "run/run_engine.h"

class QLabel;
class QTableWidget;

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::ui {

class ExplainDialog : public QDialog {
    Q_OBJECT
public:
    // objectName "ExplainWhy" or "ExplainDifferences"; the sentence is the
    // QLabel "Message", the table the QTableWidget "Rows".
    ExplainDialog(QWidget* opener, const QString& objectName, const QString& caption,
                  const QString& message, const QStringList& headings,
                  const std::vector<QStringList>& rows);

    QString message() const;
    // The table's rows, each as its cells joined with " | ", rows joined
    // with "; ".
    QString rowsText() const;

private:
    QLabel* m_message = nullptr;
    QTableWidget* m_rows = nullptr;
};

// "Why was it eliminated?" for solution `sol` of the run (runActive false:
// there is none), with its mismatches in the run; a solution kept despite
// them has the answers that disagree with it listed. Opens and returns the
// dialog.
ExplainDialog* openWhyEliminated(QWidget* opener, keydb::KeyDatabase& db, bool runActive,
                                 const run::NamedRecord& sol, run::RunMismatches mismatches = {});

// "How do they differ?" for two solutions. Opens and returns the dialog.
ExplainDialog* openDifferences(QWidget* opener, keydb::KeyDatabase& db,
                               const run::NamedRecord& first, const run::NamedRecord& second);

}  // namespace tarsel::ui
