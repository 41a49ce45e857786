/*
 * Converts between a KeyMatrix and a key database, in both directions. Writing stores the
 * questions first and keeps the record numbers they get, so that the links of the solutions, which
 * are indexes into the matrix, can be turned into record numbers; numeric bounds follow from the
 * example texts. Reading does the reverse: it maps record numbers to indexes, flattens branches to
 * their leaves, and only then resolves the links against those leaves. What is dropped or
 * shortened on the way goes into the caller's ImportLog.
 */
#include "formats/key_matrix.h"

#include <algorithm>
#include <map>
#include <set>

#include "formats/delta_text.h"
#include "formats/numeric_ranges.h"
#include "keydb/example_ranges.h"
#include "keydb/key_build.h"
#include "keydb/record_maintenance.h"

namespace tarsel::formats {

namespace fs = std::filesystem;
using keydb::KeyDatabase;

namespace {

// A question whose example texts name a run of ranges (rangesFromLabels) is
// numeric: the key records each example's bounds.
void writeMatrixRanges(const KeyMatrix& matrix, const std::vector<std::int64_t>& questionRecnos,
                       const std::vector<std::vector<std::int64_t>>& exampleRecnos,
                       KeyDatabase& db) {
    std::vector<keydb::ExampleRange> ranges;
    for (std::size_t q = 0; q < matrix.questions.size(); ++q) {
        std::vector<std::string> texts;
        for (const auto& e : matrix.questions[q].examples) texts.push_back(e.text);
        // The result has one range per text in the same order, so index i also picks the example's
        // record number. A question whose texts are not such a run gets no ranges at all.
        auto cut = rangesFromLabels(texts);
        if (!cut) continue;
        for (std::size_t i = 0; i < cut->size(); ++i)
            ranges.push_back({exampleRecnos[q][i], questionRecnos[q], boundOrNone((*cut)[i].lo),
                              boundOrNone((*cut)[i].hi)});
    }
    keydb::writeExampleRanges(db, ranges);
}

}  // namespace

ImportReport writeMatrixKey(const KeyMatrix& matrix, KeyDatabase& db, ImportLog& log,
                            const ImportProgress& progress) {
    ImportReport report;
    keydb::KeyLoader loader(db);
    std::vector<std::int64_t> questionRecnos;
    std::vector<std::vector<std::int64_t>> exampleRecnos;
    for (const auto& q : matrix.questions) {
        std::int64_t recno =
            loader.addQuestion(fitText(log, q.title, keydb::kMaxTitleLength, "titles"));
        questionRecnos.push_back(recno);
        ++report.questions;
        // One inner list per question, even for a question without examples; otherwise the lists
        // would no longer line up with the question indexes.
        auto& ex = exampleRecnos.emplace_back();
        for (const auto& e : q.examples) {
            ex.push_back(loader.addExample(
                recno, fitText(log, e.text, keydb::kMaxTextLength, "example texts"), e.picture));
            ++report.examples;
        }
    }
    int total = static_cast<int>(matrix.solutions.size());
    int done = 0;
    for (const auto& s : matrix.solutions) {
        std::int64_t sol =
            loader.addSolution(fitText(log, s.title, keydb::kMaxTitleLength, "titles"));
        ++report.solutions;
        for (const auto& e : s.examples) {
            loader.addExample(sol, fitText(log, e.text, keydb::kMaxTextLength, "example texts"),
                              e.picture);
            ++report.examples;
        }
        for (const auto& l : s.links) {
            // at() makes a link with an index outside the matrix throw instead of reading past the
            // lists.
            loader.addLink(questionRecnos.at(l.question),
                           exampleRecnos.at(l.question).at(l.example), sol);
            ++report.links;
        }
        ++done;
        if (progress) progress(ImportStep::Items, done, total);
    }
    writeMatrixRanges(matrix, questionRecnos, exampleRecnos, db);
    if (progress) progress(ImportStep::Indexes, report.links, report.links);
    loader.finish();
    std::vector<std::pair<std::string, int>> questionsOf;
    for (const auto& sol : matrix.solutions) {
        // Counts different questions, not links: two examples of question 0 and one of question 3
        // make 2.
        std::set<std::size_t> questions;
        for (const auto& l : sol.links) questions.insert(l.question);
        questionsOf.emplace_back(sol.title, static_cast<int>(questions.size()));
    }
    noteThinSolutions(log, report.questions, questionsOf);
    // Copied last, so that the entries logged by the steps above are in the report.
    report.skipped = log.entries();
    return report;
}

ImportReport importMatrix(const KeyMatrix& matrix, const fs::path& keyPath, ImportLog& log,
                          const ImportProgress& progress) {
    ImportReport report;
    keydb::buildNewKey(
        keyPath, [&](KeyDatabase& db) { report = writeMatrixKey(matrix, db, log, progress); });
    return report;
}

// Goes by the signature and the size in the header alone: a 1 by 1 PNG of whatever colour counts
// as no picture. Bytes that are too few to hold the size, or that do not begin as a PNG, count as
// a picture and are kept.
bool isBlankPicture(const keydb::Blob& png) {
    if (png.empty()) return true;
    // IHDR's width and height follow the signature and the chunk's head.
    if (png.size() < 24) return false;
    // PNG stores numbers with the high byte first. The signature takes 8 bytes and the chunk's
    // length and type 8 more, so the width is at 16 and the height at 20, which is why 24 bytes
    // are needed.
    auto be32 = [&](std::size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
               (std::uint32_t{png[at + 2]} << 8) | std::uint32_t{png[at + 3]};
    };
    static const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (!std::equal(kSignature, kSignature + 8, png.begin())) return false;
    return be32(16) == 1 && be32(20) == 1;
}

// Works in passes that depend on each other: records get their indexes, examples are grouped,
// leaves are numbered, and links are looked up last, when leafOf is complete.
KeyMatrix readKeyMatrix(KeyDatabase& db, ImportLog& log) {
    keydb::KeyContent content = keydb::readKeyContent(db);
    KeyMatrix m;
    std::map<std::int64_t, std::size_t> questionIndex, solutionIndex;
    for (const auto& r : content.records) {
        if (r.question) {
            questionIndex[r.recno] = m.questions.size();
            m.questions.push_back({r.title, {}});
        } else {
            solutionIndex[r.recno] = m.solutions.size();
            m.solutions.push_back({r.title, {}, {}});
        }
    }
    // Both maps point into content.examples, which must stay unchanged while they are in use.
    std::map<std::int64_t, std::vector<const keydb::ContentExample*>> children;  // by parent
    std::map<std::int64_t, std::vector<const keydb::ContentExample*>> topLevel;  // by owner
    for (const auto& e : content.examples) {
        if (e.parent != 0)
            children[e.parent].push_back(&e);
        else
            topLevel[e.owner].push_back(&e);
    }
    // Each question's leaves, depth first; the example's record number -> its index.
    std::map<std::int64_t, std::pair<std::size_t, std::size_t>> leafOf;
    for (auto& [owner, tops] : topLevel) {
        auto qIt = questionIndex.find(owner);
        if (qIt == questionIndex.end()) {
            if (auto sIt = solutionIndex.find(owner); sIt != solutionIndex.end()) {
                for (const auto* e : tops)
                    m.solutions[sIt->second].examples.push_back(
                        {e->text, isBlankPicture(e->picture) ? keydb::Blob{} : e->picture});
            } else {
                log.add("skipped", "examples whose owner is no question or solution",
                        "example " + std::to_string(tops.front()->recno));
            }
            continue;
        }
        MatrixQuestion& q = m.questions[qIt->second];
        std::set<std::int64_t> seen;  // a branch that loops back ends there
        // A lambda cannot call itself by name, so it is handed itself as `self`. `path` is the
        // text of the levels above: "leaf" over "red" over "dark" ends as the one example "leaf:
        // red: dark".
        auto walk = [&](auto& self, const keydb::ContentExample& e,
                        const std::string& path) -> void {
            if (!seen.insert(e.recno).second) return;
            std::string text = path.empty() ? e.text : path + kBranchPathSeparator + e.text;
            auto kids = children.find(e.recno);
            // An example marked as a branch but without children is kept as a leaf, so it does not
            // vanish from the question. Children under an example not marked as a branch are not
            // visited.
            if (e.opensBranch && kids != children.end() && !kids->second.empty()) {
                for (const auto* c : kids->second) self(self, *c, text);
                return;
            }
            // Must come before the push_back below, as the present size is the index the new
            // example will get.
            leafOf[e.recno] = {qIt->second, q.examples.size()};
            if (e.pictureTooLarge)
                log.add("skipped", "pictures larger than 64 MB (no picture this program stores)",
                        inQuotes(text));
            q.examples.push_back({text, isBlankPicture(e.picture) ? keydb::Blob{} : e.picture});
        };
        for (const auto* e : tops) walk(walk, *e, "");
    }
    // A set for each solution drops repeats and sorts by question, then example, the order
    // MatrixSolution::links promises.
    std::vector<std::set<MatrixLink>> links(m.solutions.size());
    for (const auto& l : content.links) {
        auto sIt = solutionIndex.find(l.solution);
        auto leaf = leafOf.find(l.example);
        auto qIt = questionIndex.find(l.question);
        // A link to an example that was split into its children finds no leaf and is skipped here
        // too. The last test refuses an example that belongs to another question than the link
        // names.
        if (sIt == solutionIndex.end() || leaf == leafOf.end() || qIt == questionIndex.end() ||
            leaf->second.first != qIt->second) {
            log.add("skipped",
                    "links that name no solution, no question, or no example of their question");
            continue;
        }
        if (!links[sIt->second].insert({leaf->second.first, leaf->second.second}).second)
            log.add("skipped", "links given twice (written once)");
    }
    for (std::size_t i = 0; i < links.size(); ++i)
        m.solutions[i].links.assign(links[i].begin(), links[i].end());
    return m;
}

}  // namespace tarsel::formats
