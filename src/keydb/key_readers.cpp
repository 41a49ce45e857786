/*
 * Turns fixed select statements over info, subi and link into plain structs, lists and counts for
 * the callers. Example queries share one column list, which a single loop converts to rows by
 * column name, so a renamed or dropped alias must change in both places. The branch can also be
 * opened as a record list, whose current row is converted separately. Values reach the statements
 * as bound parameters; only constants of the program are joined into the SQL text.
 */
#include "keydb/key_readers.h"

#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/record_list.h"
#include "keydb/stored_queries.h"

namespace tarsel::keydb {

namespace {

// The branch under an example, as the Branch window and the tool list it.
std::string branchSelect() {
    // The order repeats that of inListOrder by hand; the two must stay equal, or the Branch window
    // and branchExamples would list the same branch differently.
    return "select * from subi where lnkno = ? order by text collate " +
           std::string(kTextCollation) + ", recno";
}

// The example rows of subi that `where` (with its order) picks, a picture
// over kMaxPictureBytes left unread: length() reads a blob's size alone, and
// the sort carries no such blob.
std::string boundedExamples(const std::string& where) {
    // The limit is inclusive: a picture of 67108864 bytes is read, one of 67108865 gives NULL for
    // pict while pict_bytes still tells its size. A NULL picture also ends as NULL, since the
    // comparison is then not true.
    return "select recno, subno, lnkgo, lnkno, text, case when length(pict) <= " +
           std::to_string(kMaxPictureBytes) +
           " then pict end as pict, length(pict) as pict_bytes from subi " + where;
}

// The example list's order (the stored query subset's).
std::string inListOrder() {
    return " order by text collate " + std::string(kTextCollation) + ", recno";
}

std::vector<ExampleRow> readExamples(Cursor& c) {
    std::vector<ExampleRow> rows;
    while (c.next()) {
        ExampleRow r;
        r.recno = c.integer("recno");
        r.subno = c.integer("subno");
        r.lnkgo = c.integer("lnkgo");
        r.lnkno = c.integer("lnkno");
        r.text = c.text("text");
        r.pictureBytes = c.integer("pict_bytes");
        r.picture = c.blob("pict");  // NULL when too large
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace

// Uses the same constant and the same boundary as the query, so true means that the bytes were
// left unread.
bool ExampleRow::pictureTooLarge() const { return pictureBytes > kMaxPictureBytes; }

std::optional<RecordKind> recordKind(KeyDatabase& db, std::int64_t recno) {
    Cursor c = db.select("select which from info where recno = ?", {recno});
    if (!c.next()) return std::nullopt;
    return c.integer(0) != 0 ? RecordKind::Question : RecordKind::Solution;
}

std::optional<ExampleRow> exampleRow(KeyDatabase& db, std::int64_t recno) {
    Cursor c = db.select(boundedExamples("where recno = ?"), {recno});
    auto rows = readExamples(c);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

ExampleRow exampleRow(const RecordList& list) {
    ExampleRow r;
    r.recno = list.intField("recno");
    r.subno = list.intField("subno");
    r.lnkgo = list.intField("lnkgo");
    r.lnkno = list.intField("lnkno");
    r.text = list.textField("text");
    r.picture = list.blobField("pict");
    // The list's rows carry no pict_bytes, so the size comes from the bytes just read.
    r.pictureBytes = static_cast<std::int64_t>(r.picture.size());
    return r;
}

std::vector<ExampleRow> examplesOf(KeyDatabase& db, std::int64_t owner) {
    // Examples inside a branch have lnkno above 0 and are left out here, even when their subno is
    // the owner.
    Cursor c = db.select(boundedExamples("where lnkno = 0 and subno = ?" + inListOrder()), {owner});
    return readExamples(c);
}

std::vector<ExampleRow> branchExamples(KeyDatabase& db, std::int64_t parent) {
    Cursor c = db.select(boundedExamples("where lnkno = ?" + inListOrder()), {parent});
    return readExamples(c);
}

std::unique_ptr<RecordList> openBranchList(KeyDatabase& db, std::int64_t parent) {
    return RecordList::openSelect(db, "subi", "recno", branchSelect(), {parent});
}

std::optional<Blob> examplePicture(KeyDatabase& db, std::int64_t recno) {
    Cursor c = db.select("select pict from subi where recno = ?", {recno});
    if (!c.next()) return std::nullopt;
    return c.blob(0);
}

KeyCounts keyCounts(KeyDatabase& db) {
    KeyCounts k;
    // Each exists stops at its first match, so one nonzero tof or answ1 is enough.
    k.runState = db.scalar(
                     "select exists (select 1 from link where tof <> 0) or "
                     "exists (select 1 from info where answ1 <> 0)") != 0;
    // A row whose which is NULL would count neither here nor among the solutions.
    k.questions = db.scalar("select count(*) from info where which");
    k.solutions = db.scalar("select count(*) from info where not which");
    k.examples = db.scalar("select count(*) from subi");
    k.links = db.scalar("select count(*) from link");
    return k;
}

std::vector<std::string> remainingSolutions(KeyDatabase& db) {
    // A solution with answ1 of 2 or more drops out; equal titles are each listed, in recno order.
    Cursor c = db.select(
        "select title from info where not which and answ1 < 2 order by title "
        "collate " +
        std::string(kTextCollation) + ", recno");
    std::vector<std::string> titles;
    while (c.next()) titles.push_back(c.text(0));
    return titles;
}

}  // namespace tarsel::keydb
