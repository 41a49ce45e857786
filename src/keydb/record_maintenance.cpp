#include "keydb/record_maintenance.h"

#include <string>

#include "keydb/key_error.h"

namespace tarsel::keydb {

namespace {

// The example(s) selected by the seed condition and every branch level below
// them, as the common table `tree`. `union` (not `union all`) keeps each
// example once, so even a key whose lnkno values form a cycle terminates.
std::string treeOf(std::string_view seedCondition) {
    return "with recursive tree(recno) as (select recno from subi where " +
           std::string(seedCondition) +
           " union select subi.recno from subi join tree on subi.lnkno = tree.recno) ";
}

const std::string kTreeOfExample = treeOf("recno = ?");
const std::string kTreeOfOwner = treeOf("subno = ?");

// Runs `write`; a CHECK failure (the only one the statement can hit is the
// length rule of `field`) becomes a message that says which rule it was.
template <typename Fn>
auto withLengthRule(std::string_view field, int maxLength, Fn write) {
    try {
        return write();
    } catch (const KeyError& e) {
        if (std::string_view(e.what()).find("CHECK constraint failed") == std::string_view::npos)
            throw;
        throw KeyError(std::string(field) + " may have at most " + std::to_string(maxLength) +
                       " characters (" + e.what() + ")");
    }
}

std::int64_t addExampleRow(KeyDatabase& db, std::int64_t owner, std::int64_t lnkno,
                           std::string_view text, const Blob& picture) {
    withLengthRule("An example's text", kMaxTextLength, [&] {
        return db.exec("insert into subi (subno, lnkgo, lnkno, text, pict) values (?, 0, ?, ?, ?)",
                       {owner, lnkno, std::string(text), storedPicture(picture)});
    });
    return db.lastInsertRowid();
}

// which of info row `recno`: -1 question, 0 solution; 1 when there is none.
std::int64_t whichOf(KeyDatabase& db, std::int64_t recno) {
    return db.scalar("select which from info where recno = ?", {recno}, 1);
}

// Deletes the examples of `tree` (which binds `seed`), the links that
// `linkDelete` selects (binding `seed`), and, when `infoRecno` is non-zero,
// that info row. Links go first: the tree is computed from subi.
DeleteCounts deleteCascade(KeyDatabase& db, const std::string& tree, std::int64_t seed,
                           const std::string& linkDelete, std::int64_t infoRecno) {
    KeyDatabase::Transaction tx(db);
    DeleteCounts counts;
    counts.links = db.exec(linkDelete, {seed});
    counts.examples =
        db.exec(tree + "delete from subi where recno in (select recno from tree)", {seed});
    if (infoRecno != 0) counts.titles = db.exec("delete from info where recno = ?", {infoRecno});
    tx.commit();
    return counts;
}

}  // namespace

// --- titles ---------------------------------------------------------------

std::int64_t addTitle(KeyDatabase& db, RecordKind kind, std::string_view title) {
    const std::int64_t which = kind == RecordKind::Question ? -1 : 0;
    withLengthRule("A title", kMaxTitleLength, [&] {
        return db.exec("insert into info (which, title, answ1, answ2) values (?, ?, 0, 0)",
                       {which, std::string(title)});
    });
    return db.lastInsertRowid();
}

void editTitle(KeyDatabase& db, std::int64_t recno, std::string_view title) {
    const int changed = withLengthRule("A title", kMaxTitleLength, [&] {
        return db.exec("update info set title = ? where recno = ?", {std::string(title), recno});
    });
    if (changed == 0) throw KeyError("No question or solution " + std::to_string(recno));
}

// --- pictures -------------------------------------------------------------

Blob blankPicture() { return Blob(kBlankPicturePng.begin(), kBlankPicturePng.end()); }

Blob storedPicture(Blob picture) { return picture.empty() ? blankPicture() : picture; }

// --- examples -------------------------------------------------------------

std::int64_t addExample(KeyDatabase& db, std::int64_t owner, std::string_view text,
                        const Blob& picture) {
    if (whichOf(db, owner) == 1) throw KeyError("No question or solution " + std::to_string(owner));
    return addExampleRow(db, owner, 0, text, picture);
}

std::int64_t addBranchExample(KeyDatabase& db, std::int64_t parent, std::string_view text,
                              const Blob& picture) {
    KeyDatabase::Transaction tx(db);
    if (db.exec("update subi set lnkgo = recno where recno = ?", {parent}) == 0)
        throw KeyError("No example " + std::to_string(parent));
    const std::int64_t owner = db.scalar("select subno from subi where recno = ?", {parent});
    const std::int64_t child = addExampleRow(db, owner, parent, text, picture);
    tx.commit();
    return child;
}

void editExample(KeyDatabase& db, std::int64_t recno, std::string_view text, const Blob& picture) {
    const int changed = withLengthRule("An example's text", kMaxTextLength, [&] {
        return db.exec("update subi set text = ?, pict = ? where recno = ?",
                       {std::string(text), storedPicture(picture), recno});
    });
    if (changed == 0) throw KeyError("No example " + std::to_string(recno));
}

// --- deletes --------------------------------------------------------------

DeleteCounts deleteExample(KeyDatabase& db, std::int64_t recno) {
    return deleteCascade(db, kTreeOfExample, recno,
                         kTreeOfExample + "delete from link where sub in (select recno from tree)",
                         0);
}

DeleteCounts deleteQuestion(KeyDatabase& db, std::int64_t recno) {
    if (whichOf(db, recno) != -1)
        throw KeyError("Record " + std::to_string(recno) + " is not a question");
    return deleteCascade(db, kTreeOfOwner, recno,
                         kTreeOfOwner + "delete from link where sub in (select recno from tree)",
                         recno);
}

DeleteCounts deleteSolution(KeyDatabase& db, std::int64_t recno) {
    if (whichOf(db, recno) != 0)
        throw KeyError("Record " + std::to_string(recno) + " is not a solution");
    return deleteCascade(db, kTreeOfOwner, recno, "delete from link where sol = ?", recno);
}

int deleteLink(KeyDatabase& db, std::int64_t linkRecno) {
    return db.exec("delete from link where recno = ?", {linkRecno});
}

}  // namespace tarsel::keydb
