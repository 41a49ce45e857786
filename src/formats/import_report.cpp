/*
 * Gathers what an import or export left out or changed and turns it into report entries.
 * ImportLog::add merges calls with equal `what` and `reason`, so groups keep the order first seen,
 * and entries then words each group for display. The free functions quote, shorten or judge texts
 * and counts and feed the same log.
 */
#include "formats/import_report.h"

#include <algorithm>

#include "formats/delta_text.h"

namespace tarsel::formats {

void ImportLog::add(const std::string& what, const std::string& reason, std::string which) {
    auto it = std::find_if(m_groups.begin(), m_groups.end(),
                           [&](const Group& g) { return g.what == what && g.reason == reason; });
    if (it == m_groups.end()) it = m_groups.insert(m_groups.end(), Group{what, reason, 0, {}});
    ++it->count;
    // A member without a name still counts, so `count` can exceed the number of names.
    if (!which.empty()) it->which.push_back(std::move(which));
}

void ImportLog::addGroup(const std::string& what, const std::string& reason, int count,
                         std::string which) {
    // A count of zero leaves no entry, so callers need not test for it.
    if (count == 0) return;
    m_groups.push_back(Group{what, reason, count, {std::move(which)}});
}

std::vector<ImportReport::Entry> ImportLog::entries() const {
    std::vector<ImportReport::Entry> out;
    for (const auto& g : m_groups) {
        std::string detail = g.reason;
        if (!g.which.empty()) {
            detail += ": ";
            constexpr std::size_t kShown = 8;
            for (std::size_t i = 0; i < g.which.size() && i < kShown; ++i)
                detail += (i ? "; " : "") + g.which[i];
            // The remainder counts names, not members: ten names show eight and then "; and 2
            // more".
            if (g.which.size() > kShown)
                detail += "; and " + std::to_string(g.which.size() - kShown) + " more";
        }
        out.push_back({g.what, g.count, detail, g.reason, g.which});
    }
    return out;
}

void noteThinSolutions(ImportLog& log, int questions,
                       const std::vector<std::pair<std::string, int>>& questionsOf) {
    if (questions < 1) return;
    for (const auto& [title, n] : questionsOf)
        if (n * 10 < questions)
            log.add("note",
                    "solutions described by fewer than a tenth of the questions (few answers "
                    "can eliminate them)",
                    inQuotes(title) + " " + std::to_string(n) + " of " + std::to_string(questions));
}

std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

std::string fitText(ImportLog& log, const std::string& text, std::size_t limit, const char* what) {
    std::string out = shortenText(text, limit);
    if (out.size() != text.size())
        log.add("shortened",
                std::string(what) + " longer than " + std::to_string(limit) + " characters",
                inQuotes(out));
    return out;
}

}  // namespace tarsel::formats
