// A linking session: the working copy behind the Link Solution to Questions
// dialog, for one solution.
//
// Opening builds the scratch table tmp1 (torf, qrn, srn primary key, title,
// text) with one row per linkable example (an example of a question that
// opens no branch, on any branch level), marks those already linked to the
// solution, and loads the rows ordered by question title, then example text.
// toggle() switches a mark in tmp1 only. ok() replaces all links of the
// solution by the marked examples and sets every link's tof to 0, in one
// transaction; cancel() writes nothing to link. Both drop tmp1; so does the
// destructor of a session still open.
//
// The session owns tmp1 while it is open and must not outlive its
// KeyDatabase. "No solutions" and "No questions" are statuses for the caller
// to show; in both cases no tmp1 is left and rows() is empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "keydb/key_database.h"
#include "keydb/record_list.h"

namespace tarsel::keydb {

enum class LinkingStatus {
    Open,         // tmp1 built; rows() holds at least one row
    NoSolutions,  // the key has no solution, or the record is not one
    NoQuestions,  // no linkable example; tmp1 was dropped again
    Closed,       // ok() or cancel() has run
};

// Message texts the dialog shows (title "Error") for the two statuses.
inline constexpr std::string_view kNoSolutionsMessage = "No solutions";
inline constexpr std::string_view kNoQuestionsMessage = "No questions";

struct LinkRow {
    bool torf = false;     // true: to be linked to the solution ("T"), else "F"
    std::int64_t qrn = 0;  // the question owning the example
    std::int64_t srn = 0;  // the example
    std::string title;     // the question's title
    std::string text;      // the example's text
};

class LinkingSession {
public:
    // Opens a session on solution `solution`. Throws KeyError with the
    // engine's message (and leaves the key as it was) when tmp1 already
    // exists: a scratch table of another operation is never dropped here.
    LinkingSession(KeyDatabase& db, std::int64_t solution);
    ~LinkingSession();
    LinkingSession(const LinkingSession&) = delete;
    LinkingSession& operator=(const LinkingSession&) = delete;

    LinkingStatus status() const { return m_status; }
    std::int64_t solution() const { return m_solution; }
    // The solution's title for the dialog's Solution box ("" without one).
    const std::string& solutionTitle() const { return m_solutionTitle; }

    // Rows by position, in the dialog's order; empty unless Open.
    const std::vector<LinkRow>& rows() const { return m_rows; }
    int rowCount() const { return static_cast<int>(m_rows.size()); }
    const LinkRow& row(int pos) const;  // throws KeyError out of range
    // Position of example `srn`, or -1.
    int positionOf(std::int64_t srn) const;

    // The working table as an updatable record list (keyed by srn) in the
    // order of rows(), for the dialog's paged list. It must be let go of
    // before ok() or cancel(). Throws unless Open.
    std::unique_ptr<RecordList> openList();

    // Switches the mark of example `srn` in tmp1 and in rows(); returns the
    // new mark. Throws when the session is not open or has no such row.
    bool toggle(std::int64_t srn);

    // Replaces the solution's links by the marked rows, sets every link's tof
    // to 0 and drops tmp1, in one transaction. On failure it throws, the key
    // is unchanged and the session stays open (cancel() still works).
    void ok();

    // Drops tmp1; link is untouched. Does nothing unless Open.
    void cancel();

private:
    void requireOpen() const;
    void close();

    KeyDatabase& m_db;
    std::int64_t m_solution;
    std::string m_solutionTitle;
    LinkingStatus m_status = LinkingStatus::Closed;
    std::vector<LinkRow> m_rows;
    std::unordered_map<std::int64_t, int> m_positions;
};

}  // namespace tarsel::keydb
