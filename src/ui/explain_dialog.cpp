/*
 * Turns the results of the run queries into a sentence and a table of strings, and shows both in a
 * modeless dialog. The two open functions ask the database first, build the rows and the message,
 * and only then create the dialog. The dialog copies the text into its widgets and keeps no link
 * to the database, so it goes on showing the state at the time it was opened.
 */
#include "ui/explain_dialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

#include "run/explain.h"

namespace tarsel::ui {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

// A record with recno 14 and an empty title is called "Solution 14", so a sentence never has a gap
// where the name belongs.
QString nameOf(const run::NamedRecord& r) {
    return r.title.empty() ? QString("Solution %1").arg(r.recno) : q(r.title);
}

}  // namespace

ExplainDialog::ExplainDialog(QWidget* opener, const QString& objectName, const QString& caption,
                             const QString& message, const QStringList& headings,
                             const std::vector<QStringList>& rows)
    : QDialog(opener) {
    setObjectName(objectName);
    setWindowTitle(caption);
    // The dialog deletes itself when closed, so it must be created with new, and a pointer to it
    // is no longer valid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    // An explanation left open does not count as a window that keeps the program running once the
    // others are closed.
    setAttribute(Qt::WA_QuitOnClose, false);
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    m_message = new QLabel(message, this);
    m_message->setObjectName("Message");
    m_message->setWordWrap(true);
    layout->addWidget(m_message);
    // The table takes its size here, before the headings and the items are set; both need the
    // columns to exist.
    m_rows =
        new QTableWidget(static_cast<int>(rows.size()), static_cast<int>(headings.size()), this);
    m_rows->setObjectName("Rows");
    m_rows->setHorizontalHeaderLabels(headings);
    m_rows->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_rows->verticalHeader()->hide();
    m_rows->horizontalHeader()->setStretchLastSection(true);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Bounded by both lengths: a short row leaves its last cells without an item, and cells
        // beyond the headings are dropped.
        for (int c = 0; c < rows[r].size() && c < headings.size(); ++c)
            m_rows->setItem(static_cast<int>(r), c, new QTableWidgetItem(rows[r][c]));
    }
    // Done after the cells are filled, because the widths are measured from their contents.
    m_rows->resizeColumnsToContents();
    // Without rows only the sentence is shown, and the dialog opens 100 high instead of 260.
    m_rows->setVisible(!rows.empty());
    layout->addWidget(m_rows);
    resize(520, rows.empty() ? 100 : 260);
}

QString ExplainDialog::message() const { return m_message->text(); }

QString ExplainDialog::rowsText() const {
    QStringList rows;
    for (int r = 0; r < m_rows->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < m_rows->columnCount(); ++c) {
            const QTableWidgetItem* item = m_rows->item(r, c);
            // A cell without an item counts as empty text, so the later cells keep their column.
            // Rows (Q1, yes) and (Q2, no) give "Q1 | yes; Q2 | no".
            cells << (item ? item->text() : QString());
        }
        rows << cells.join(" | ");
    }
    return rows.join("; ");
}

ExplainDialog* openWhyEliminated(QWidget* opener, keydb::KeyDatabase& db, bool runActive,
                                 const run::NamedRecord& sol, run::RunMismatches mismatches) {
    const run::WhyEliminated why = run::whyEliminated(db, sol.recno, mismatches);
    std::vector<QStringList> rows;
    // Stands for the statuses that the branches below do not name; rows then stays empty and the
    // table is hidden.
    QString message = q(run::whyStatusText(why, sol.recno)) + ".";
    if (!runActive) {
        // After Stop the key keeps the last run's states, but no run is on.
        message = "No identification run is going on: " + nameOf(sol) +
                  " has been eliminated by nothing.";
    } else if (why.status == run::WhyEliminated::Status::Eliminated ||
               why.status == run::WhyEliminated::Status::Tolerated) {
        // Both statuses list answers, but the sentence differs: an eliminated solution is named
        // directly, a tolerated one keeps its status text in front.
        message = why.status == run::WhyEliminated::Status::Eliminated
                      ? nameOf(sol) + " was eliminated by these answers:"
                      : q(run::whyStatusText(why, sol.recno)) + ". These answers disagree with it:";
        for (const run::EliminatingAnswer& a : why.answers)
            rows.push_back({q(a.title), q(a.exampleText), q(a.solutionExamples)});
    }
    // The three headings match the order in which the cells of each answer were pushed.
    auto* dialog = new ExplainDialog(opener, "ExplainWhy", "Why was it eliminated?", message,
                                     {"Question", "Answer", "Its examples"}, rows);
    dialog->show();
    return dialog;
}

ExplainDialog* openDifferences(QWidget* opener, keydb::KeyDatabase& db,
                               const run::NamedRecord& first, const run::NamedRecord& second) {
    std::vector<QStringList> rows;
    // One row for each question, in the order the query returns them. The second and third cells
    // follow first and second, as do the headings below.
    for (const run::Difference& d : run::differences(db, first.recno, second.recno))
        rows.push_back({q(d.title), q(d.examples1), q(d.examples2), d.always ? "yes" : "no"});
    const QString names = nameOf(first) + " and " + nameOf(second);
    // For solutions titled Oak and Elm without a difference the message is "No question tells Oak
    // and Elm apart."
    const QString message = rows.empty()
                                ? "No question tells " + names + " apart."
                                : "These questions tell " + names +
                                      " apart (always: no example is shared, so every answer "
                                      "keeps at most one of them):";
    auto* dialog = new ExplainDialog(opener, "ExplainDifferences", "How do they differ?", message,
                                     {"Question", nameOf(first), nameOf(second), "Always"}, rows);
    dialog->show();
    return dialog;
}

}  // namespace tarsel::ui
