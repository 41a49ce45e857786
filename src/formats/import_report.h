// What every importer reports: the counts of what it made and, grouped by
// reason, what it left out, shortened or took in otherwise than the data
// literally say; and the progress callback every importer takes.
//
// An empty `skipped` means everything in the data became part of the key.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tarsel::formats {

struct ImportReport {
    int solutions = 0;
    int questions = 0;
    int examples = 0;
    int links = 0;
    struct Entry {
        // "skipped" (left out of the key), "shortened" (cut to the key's
        // limit) or "note" (taken in, but not as the data literally say)
        std::string what;
        int count = 0;                   // how many characters, items, values or texts
        std::string reason;              // why, and which ones (the first few, "and 63 more")
        std::string cause;               // why alone
        std::vector<std::string> which;  // every one of them named, in the order seen
    };
    std::vector<Entry> skipped;
};

// An entry that names none of its members: `count` of them, for `reason`.
inline ImportReport::Entry reportEntry(std::string what, int count, std::string reason) {
    return {std::move(what), count, reason, reason, {}};
}

// What an import reports on: each item (solution) written (done of total),
// and then, once, the start of the link indexes over every link made (done
// and total are the links). A callback may throw to stop the import; the
// importer then leaves no key behind.
enum class ImportStep { Items, Indexes };
using ImportProgress = std::function<void(ImportStep step, int done, int total)>;

// Collects report entries, grouped by what and reason, in the order first
// seen; each group names its first few members.
class ImportLog {
public:
    // One more of `what` for `reason`; `which` names it ("" for nothing).
    void add(const std::string& what, const std::string& reason, std::string which = {});
    // A whole group at once: `count` of them, described by `which`.
    void addGroup(const std::string& what, const std::string& reason, int count, std::string which);

    std::vector<ImportReport::Entry> entries() const;

private:
    struct Group {
        std::string what;
        std::string reason;
        int count = 0;
        std::vector<std::string> which;
    };
    std::vector<Group> m_groups;
};

// Lists, as a "note", the solutions linked to examples of fewer than a tenth
// of the questions: a run rarely eliminates them. `questionsOf` gives, for
// each solution title, the number of questions its links name.
void noteThinSolutions(ImportLog& log, int questions,
                       const std::vector<std::pair<std::string, int>>& questionsOf);

// `s` in double quotes, as the reports name titles and texts.
std::string inQuotes(const std::string& s);

// `text` shortened to `limit` characters (shortenText); a shortening is
// logged as "shortened" `what` ("titles", "example texts").
std::string fitText(ImportLog& log, const std::string& text, std::size_t limit, const char* what);

}  // namespace tarsel::formats
