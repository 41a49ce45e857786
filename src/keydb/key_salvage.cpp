#include "keydb/key_salvage.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "keydb/engine.h"
#include "keydb/example_ranges.h"
#include "keydb/key_build.h"
#include "keydb/key_check.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_shape.h"
#include "keydb/page_reader.h"
#include "keydb/schema.h"

namespace tarsel::keydb {

namespace {

using Row = std::vector<SqlValue>;  // in the table's column order; [0] is recno

// A table as the salvage reads it: the schema's columns and indexes.
struct TableShape {
    const char* name;
    std::vector<const char*> columns;  // the first is recno
    const char* optionalColumn;        // dropped when a row can't be read with it
    std::span<const IndexDef> indexes;
};

const std::vector<TableShape>& tableShapes() {
    static const std::vector<TableShape> shapes = [] {
        std::vector<TableShape> out;
        for (const char* name : {"info", "subi", "link"}) {
            const TableDef& table = schemaTable(name);
            TableShape shape{table.name, {}, nullptr, table.indexes};
            for (const ColumnDef& c : table.columns) shape.columns.push_back(c.name);
            // An example whose picture cannot be read is kept without it.
            if (std::string_view(name) == "subi") shape.optionalColumn = "pict";
            out.push_back(std::move(shape));
        }
        return out;
    }();
    return shapes;
}

std::string joinColumns(const std::vector<const char*>& columns, const char* skip = nullptr) {
    std::string out;
    for (const char* c : columns) {
        if (skip && std::strcmp(c, skip) == 0) continue;
        if (!out.empty()) out += ", ";
        out += c;
    }
    return out;
}

std::string marks(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += i ? ", ?" : "?";
    return out;
}

const std::int64_t* integer(const SqlValue& v) { return std::get_if<std::int64_t>(&v); }

bool atLeast(const SqlValue& v, std::int64_t min) {
    const std::int64_t* i = integer(v);
    return i && *i >= min;
}

bool textOrNull(const SqlValue& v) {
    return std::holds_alternative<std::string>(v) || std::holds_alternative<std::monostate>(v);
}

// The schema's rule a salvaged row breaks; empty when it keeps them all.
// Record numbers start at 1, and a field that names a record names one.
std::string ruleBroken(std::string_view table, const Row& r) {
    if (!atLeast(r[0], 1)) return "record number below 1";
    const std::int64_t recno = *integer(r[0]);
    if (table == "info") {
        const std::int64_t* which = integer(r[1]);
        if (!which || (*which != 0 && *which != -1)) return "which is not a Boolean";
        if (!textOrNull(r[2])) return "title is not text";
        if (!atLeast(r[3], 0) || !atLeast(r[4], 0)) return "run state out of range";
    } else if (table == "subi") {
        if (!atLeast(r[1], 1)) return "owner is no record number";
        const std::int64_t* lnkgo = integer(r[2]);
        if (!lnkgo || (*lnkgo != 0 && *lnkgo != recno)) return "lnkgo is neither 0 nor its own";
        const std::int64_t* lnkno = integer(r[3]);
        if (!lnkno || *lnkno < 0 || *lnkno == recno) return "parent is no other example";
        if (!textOrNull(r[4])) return "text is not text";
        if (r.size() > 5 && !std::holds_alternative<Blob>(r[5]) &&
            !std::holds_alternative<std::monostate>(r[5]))
            return "picture is not a picture";
    } else {
        if (!atLeast(r[1], 1) || !atLeast(r[2], 1) || !atLeast(r[3], 1))
            return "question, example or solution is no record number";
        const std::int64_t* tof = integer(r[4]);
        if (!tof || *tof < 0 || *tof > 3) return "state out of range";
    }
    return {};
}

// Salvages the rows of one table. Each record number is handled once:
// kept, refused (lost), or named by an index and unreadable so far (lost
// unless a page or the indexes give it later).
class TableSalvager {
public:
    TableSalvager(SQLite::Database* from, SQLite::Database& to, const TableShape& shape,
                  std::vector<std::string>& notes)
        : m_from(from), m_to(to), m_shape(shape), m_notes(notes) {
        m_result.table = shape.name;
        const std::string table = m_shape.name;
        m_insertAll = std::make_unique<SQLite::Statement>(
            m_to, "insert into " + table + " (" + joinColumns(m_shape.columns) + ") values (" +
                      marks(m_shape.columns.size()) + ")");
    }

    // Reads through the damaged table:
    //  1. in record-number order from the start, until a read fails;
    //  2. in reverse order from the end, until a read fails;
    //  3. every record number that a readable index entry names and that is
    //     not read yet, one by one; from each one found, onwards in order
    //     again until a read fails or reaches a row already read.
    // Each row is read at most once, so the work stays linear in the rows.
    void readTree() {
        if (!m_from) return;
        const std::string table = m_shape.name;
        const std::string all = joinColumns(m_shape.columns);
        try {
            m_readOne = std::make_unique<SQLite::Statement>(
                *m_from, "select " + all + " from " + table + " where recno = ?");
            if (m_shape.optionalColumn)
                m_readPart = std::make_unique<SQLite::Statement>(
                    *m_from, "select " + joinColumns(m_shape.columns, m_shape.optionalColumn) +
                                 " from " + table + " where recno = ?");
        } catch (const SQLite::Exception& e) {
            // The schema itself is unreadable: only the pages can tell.
            ++m_failures;
            note(std::string("unreadable: ") + e.what());
            return;
        }
        const std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
        const std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        if (readInOrder(kMin, true))
            m_treeWhole = m_failures == 0;
        else
            readInOrder(kMax, false);
        readNamedByIndexes();
    }

    // Whether the engine reads the table's rows (its shape is the schema's).
    bool readsTree() const { return m_from != nullptr; }

    // Whether the table's rows are to be looked for on the file's pages.
    bool needsPages() const { return !m_from || m_failures > 0 || !m_lostIds.empty(); }

    // Whether a row found on a page has this table's shape: the rowid alias
    // first (NULL in the record), then integers, except info.title and
    // subi.text (text or NULL) and subi.pict (blob or NULL).
    bool matches(const PageRow& row) const {
        if (row.values.size() != m_shape.columns.size()) return false;
        if (!std::holds_alternative<std::monostate>(row.values[0])) return false;
        for (size_t i = 1; i < row.values.size(); ++i) {
            if (i >= row.firstMissing) continue;
            const SqlValue& v = row.values[i];
            std::string_view col = m_shape.columns[i];
            bool ok = (col == "title" || col == "text") ? textOrNull(v)
                      : col == "pict"                   ? std::holds_alternative<Blob>(v) ||
                                            std::holds_alternative<std::monostate>(v)
                                      : std::holds_alternative<std::int64_t>(v);
            if (!ok) return false;
        }
        return true;
    }

    // Takes a row found on a page unless the tree gave it already.
    void takePageRow(const PageRow& page) {
        const std::int64_t recno = page.rowid;
        if (m_done.count(recno) && !m_lostIds.count(recno)) return;
        const bool complete = page.firstMissing == page.values.size();
        const bool withoutPicture =
            !complete && m_shape.optionalColumn && page.firstMissing == page.values.size() - 1;
        if (!complete && !withoutPicture) {
            // Known, but not readable whole: lost unless its indexes tell.
            if (!m_done.count(recno)) {
                handled(recno);
                m_lostIds.insert(recno);
            }
            return;
        }
        m_lostIds.erase(recno);
        handled(recno);
        Row row = page.values;
        row[0] = recno;
        ++m_fromPages;
        if (insert(row) && withoutPicture) m_withoutPicture.push_back(recno);
    }

    // The values the indexes hold for the rows named by an index and not
    // read (m_lostIds), through the engine.
    void collectIndexParts() {
        if (!m_from || m_lostIds.empty()) return;
        for (const IndexDef& idx : m_shape.indexes) {
            const size_t at = columnOf(idx);
            if (at == 0) continue;
            for (const char* direction : {"", " desc"}) {
                try {
                    SQLite::Statement st(*m_from, std::string("select ") + idx.column +
                                                      ", recno from " + m_shape.name +
                                                      " indexed by " + idx.name + " order by " +
                                                      idx.column + direction);
                    while (st.executeStep())
                        takePart(st.getColumn(1).getInt64(), at, columnValue(st.getColumn(0)));
                    break;  // read to its end
                } catch (const SQLite::Exception&) {
                }
            }
        }
    }

    // The indexes of a table the engine does not read, from the file's
    // pages: every record number they name that no page gave is lost unless
    // its index values rebuild it, and an index read whole tells how many
    // rows the table had. Only indexes the file defines as the schema does.
    void readIndexPages(PageReader& pages, const std::vector<SchemaRow>& schema) {
        if (m_from) return;
        for (const IndexDef& idx : m_shape.indexes) {
            const size_t at = columnOf(idx);
            auto row = std::find_if(schema.begin(), schema.end(), [&](const SchemaRow& r) {
                return r.type == "index" && r.name == idx.name && r.rootPage > 0 &&
                       isOwnDefinition("index", r.name, r.table, r.sql);
            });
            if (row == schema.end()) continue;
            const bool whole =
                pages.indexEntries(row->rootPage, [&](const std::vector<SqlValue>& entry) {
                    const std::int64_t* recno = integer(entry.back());
                    if (entry.size() != 2 || !recno || *recno < 1) return;
                    if (!m_done.count(*recno)) {
                        handled(*recno);
                        m_lostIds.insert(*recno);
                    }
                    if (at > 0 && m_lostIds.count(*recno)) takePart(*recno, at, entry[0]);
                });
            if (whole) m_indexWhole = true;
        }
        if (m_indexWhole) note("the table's indexes were read from its pages");
    }

    // Rows named by an index whose own page is lost, made again from the
    // values the indexes hold. Fields no index holds: info.which from the
    // links (a record that a link names as its question is a question, as
    // its solution a solution), run states 0, an example's lnkgo from its
    // branch, no picture.
    void rebuildFromIndexes() {
        collectIndexParts();
        if (m_lostIds.empty() || m_parts.empty()) return;
        std::unordered_set<std::int64_t> questions, solutions;
        if (std::string_view(m_shape.name) == "info") {
            SQLite::Statement st(m_to, "select qst, sol from link");
            while (st.executeStep()) {
                questions.insert(st.getColumn(0).getInt64());
                solutions.insert(st.getColumn(1).getInt64());
            }
        }
        std::vector<std::int64_t> ids(m_lostIds.begin(), m_lostIds.end());
        std::sort(ids.begin(), ids.end());
        std::int64_t rebuilt = 0;
        std::vector<std::int64_t> rebuiltExamples;
        for (std::int64_t recno : ids) {
            auto it = m_parts.find(recno);
            if (it == m_parts.end()) continue;
            std::optional<Row> row = complete(recno, it->second, questions, solutions);
            if (!row) continue;
            m_lostIds.erase(recno);
            if (!insert(*row)) continue;
            ++rebuilt;
            if (m_shape.optionalColumn) {
                m_withoutPicture.push_back(recno);
                rebuiltExamples.push_back(recno);
            }
        }
        markBranches(rebuiltExamples);
        m_parts.clear();
        if (rebuilt > 0)
            note(std::to_string(rebuilt) + " rows rebuilt from the values their indexes hold");
    }

    // The counts, once the rows that the salvage left without what they
    // refer to (`removed` of them) are gone from the fresh key. `sequence`:
    // the highest record number the file's counter says was given.
    TableSalvage result(std::int64_t removed, std::int64_t sequence) {
        TableSalvage r = m_result;
        r.removed = removed;
        r.kept -= removed;
        r.lost = m_refusedRows + static_cast<std::int64_t>(m_lostIds.size());
        SQLite::Statement present(
            m_to, std::string("select 1 from ") + m_shape.name + " where recno = ?");
        for (std::int64_t recno : m_withoutPicture) {
            present.reset();
            present.bind(1, static_cast<int64_t>(recno));
            if (present.executeStep()) ++r.keptWithoutPicture;
        }
        r.unaccounted = unaccounted(sequence);
        r.readWhole = m_treeWhole || m_indexWhole;
        if (m_fromPages > 0)
            note(std::to_string(m_fromPages) + " rows read from pages the table no longer reaches");
        if (!m_lostIds.empty())
            note(std::to_string(m_lostIds.size()) +
                 " rows named by an index could neither be read nor rebuilt");
        if (r.unaccounted > 0)
            note("of the record numbers up to " + std::to_string(std::max(sequence, m_highest)) +
                 ", " + std::to_string(r.unaccounted) +
                 " left no trace: deleted before the damage, or lost with it");
        return r;
    }

    std::int64_t highestSeen() const { return m_highest; }

private:
    void note(const std::string& text) {
        m_notes.push_back(std::string(m_shape.name) + ": " + text);
    }

    // The position of an index's column in the table's row (0: recno).
    size_t columnOf(const IndexDef& idx) const {
        return std::find_if(m_shape.columns.begin(), m_shape.columns.end(),
                            [&](const char* c) { return std::strcmp(c, idx.column) == 0; }) -
               m_shape.columns.begin();
    }

    void takePart(std::int64_t recno, size_t at, const SqlValue& value) {
        if (!m_lostIds.count(recno)) return;
        auto& p = m_parts[recno];
        p.resize(m_shape.columns.size());
        p[at] = value;
    }

    // A rebuilt example that is the parent of others opens a branch.
    void markBranches(const std::vector<std::int64_t>& examples) {
        for (std::int64_t recno : examples) {
            SQLite::Statement st(m_to,
                                 "update subi set lnkgo = recno where recno = ? and exists "
                                 "(select 1 from subi c where c.lnkno = ?)");
            st.bind(1, static_cast<int64_t>(recno));
            st.bind(2, static_cast<int64_t>(recno));
            st.exec();
        }
    }

    // Record numbers up to the highest given of which no trace is left; 0
    // when the table, or one of its indexes, was read whole (then every row
    // it had is known).
    std::int64_t unaccounted(std::int64_t sequence) const {
        if (m_treeWhole || m_indexWhole) return 0;
        const std::int64_t ceiling = std::max(sequence, m_highest);
        std::int64_t known = 0;
        for (std::int64_t recno : m_done)
            if (recno >= 1 && recno <= ceiling) ++known;
        return ceiling - known;
    }

    void handled(std::int64_t recno) {
        m_done.insert(recno);
        m_highest = std::max(m_highest, recno);
    }

    // A whole row from the index values of `recno`; none when a field that
    // only an index can give is missing.
    std::optional<Row> complete(std::int64_t recno, const std::vector<std::optional<SqlValue>>& p,
                                const std::unordered_set<std::int64_t>& questions,
                                const std::unordered_set<std::int64_t>& solutions) const {
        const std::string_view table = m_shape.name;
        Row row(m_shape.columns.size());
        row[0] = recno;
        auto need = [&](size_t i) {
            if (!p[i]) return false;
            row[i] = *p[i];
            return true;
        };
        if (table == "link") {
            if (!need(1) || !need(2) || !need(3)) return std::nullopt;
            row[4] = p[4] ? *p[4] : SqlValue{std::int64_t{0}};
        } else if (table == "subi") {
            if (!need(1) || !need(3) || !need(4)) return std::nullopt;
            row[2] = std::int64_t{0};
            row[5] = std::monostate{};
        } else {
            if (!need(2)) return std::nullopt;
            bool question = questions.count(recno) > 0, solution = solutions.count(recno) > 0;
            if (question == solution) return std::nullopt;  // no link tells, or both do
            row[1] = std::int64_t{question ? -1 : 0};
            row[3] = std::int64_t{0};
            row[4] = std::int64_t{0};
        }
        return row;
    }

    // Inserts `row` (recno first; a row without the optional column stops
    // before it) unless it breaks a rule; counts it kept or refused.
    bool insert(const Row& row) {
        std::string broken = ruleBroken(m_shape.name, row);
        if (broken.empty()) {
            try {
                SQLite::Statement& st = *m_insertAll;
                st.reset();
                st.clearBindings();
                for (size_t i = 0; i < m_shape.columns.size(); ++i) {
                    const int at = static_cast<int>(i + 1);
                    if (i >= row.size()) {
                        st.bind(at);
                        continue;
                    }
                    std::visit(
                        [&](const auto& x) {
                            using T = std::decay_t<decltype(x)>;
                            if constexpr (std::is_same_v<T, std::monostate>)
                                st.bind(at);
                            else if constexpr (std::is_same_v<T, Blob>)
                                st.bind(at, x.data(), static_cast<int>(x.size()));
                            else if constexpr (std::is_same_v<T, std::int64_t>)
                                st.bind(at, static_cast<int64_t>(x));
                            else
                                st.bind(at, x);
                        },
                        row[i]);
                }
                st.exec();
                ++m_result.kept;
                return true;
            } catch (const SQLite::Exception& e) {
                broken = e.what();
            }
        }
        if (m_refusedNotes++ < 3) note("row refused (" + broken + ")");
        // A record number below 1 is none a row ever had: the damage made
        // the row up, and nothing of the key is lost with it.
        if (!atLeast(row[0], 1)) return false;
        ++m_refusedRows;
        return false;
    }

    // Takes the current row of `src` (record number `recno`, not read before).
    bool take(SQLite::Statement& src, std::int64_t recno) {
        handled(recno);
        Row row;
        for (int i = 0; i < src.getColumnCount(); ++i) row.push_back(columnValue(src.getColumn(i)));
        return insert(row);
    }

    // Reads rows past `from` in order (ascending or descending) until the end,
    // a failing read, or a row already read. Returns true when it reached the
    // end of the table.
    bool readInOrder(std::int64_t from, bool ascending) {
        const std::string sql = "select " + joinColumns(m_shape.columns) + " from " + m_shape.name +
                                " where recno " + (ascending ? ">" : "<") + " ? order by recno" +
                                (ascending ? "" : " desc");
        std::int64_t last = from;
        try {
            SQLite::Statement st(*m_from, sql);
            st.bind(1, static_cast<int64_t>(from));
            while (st.executeStep()) {
                std::int64_t recno = st.getColumn(0).getInt64();
                // A damaged tree can hand back rows out of order: stop there.
                if (ascending ? recno <= last : recno >= last) return false;
                if (m_done.count(recno)) return false;
                last = recno;
                take(st, recno);
            }
            return true;
        } catch (const SQLite::Exception& e) {
            if (m_failures++ < 3) note(std::string("unreadable pages: ") + e.what());
            return false;
        }
    }

    // Record numbers from one index, reading from both ends so that one bad
    // page costs only the entries it holds.
    void collectFromIndex(const IndexDef& idx, std::vector<std::int64_t>& out) {
        for (const char* direction : {"", " desc"}) {
            try {
                SQLite::Statement st(*m_from, "select recno from " + std::string(m_shape.name) +
                                                  " indexed by " + idx.name + " order by " +
                                                  idx.column + direction);
                while (st.executeStep()) out.push_back(st.getColumn(0).getInt64());
                // Read to its end from the start: it named every row.
                if (*direction == '\0') m_indexWhole = true;
                return;
            } catch (const SQLite::Exception&) {
            }
        }
    }

    enum class Read { kKept, kRefused, kAbsent, kBad };

    Read readOne(SQLite::Statement& st, std::int64_t recno, bool& withoutPicture) {
        try {
            st.reset();
            st.bind(1, static_cast<int64_t>(recno));
            if (!st.executeStep()) {
                st.reset();
                return Read::kAbsent;
            }
        } catch (const SQLite::Exception&) {
            st.tryReset();
            return Read::kBad;
        }
        bool ok = take(st, recno);
        st.reset();
        if (ok && withoutPicture) m_withoutPicture.push_back(recno);
        return ok ? Read::kKept : Read::kRefused;
    }

    void readNamedByIndexes() {
        std::vector<std::int64_t> named;
        for (const IndexDef& idx : m_shape.indexes) collectFromIndex(idx, named);
        std::sort(named.begin(), named.end());
        named.erase(std::unique(named.begin(), named.end()), named.end());
        for (std::int64_t recno : named) {
            if (m_done.count(recno)) continue;
            bool whole = false, part = true;
            Read r = readOne(*m_readOne, recno, whole);
            if (r == Read::kBad && m_readPart) r = readOne(*m_readPart, recno, part);
            if (r == Read::kKept || r == Read::kRefused) readInOrder(recno, true);
            // kAbsent: the index names a row the table no longer gives, which
            // only damage does; lost unless its indexes tell.
            if (r == Read::kBad || r == Read::kAbsent) {
                handled(recno);
                m_lostIds.insert(recno);
            }
        }
    }

    SQLite::Database* m_from;
    SQLite::Database& m_to;
    const TableShape& m_shape;
    std::vector<std::string>& m_notes;
    std::unique_ptr<SQLite::Statement> m_insertAll;
    std::unique_ptr<SQLite::Statement> m_readOne;
    std::unique_ptr<SQLite::Statement> m_readPart;
    TableSalvage m_result;
    std::unordered_set<std::int64_t> m_done;     // record numbers handled (kept or lost)
    std::unordered_set<std::int64_t> m_lostIds;  // named by an index, unreadable so far
    // The index values of rows of m_lostIds, by record number and column.
    std::unordered_map<std::int64_t, std::vector<std::optional<SqlValue>>> m_parts;
    bool m_treeWhole = false;                    // the table's tree read from start to end
    bool m_indexWhole = false;                   // an index read whole: it named every row
    std::vector<std::int64_t> m_withoutPicture;  // kept without their picture
    std::int64_t m_refusedRows = 0;              // read, but refused by the rules
    std::int64_t m_fromPages = 0;
    std::int64_t m_highest = 0;
    int m_refusedNotes = 0;
    int m_failures = 0;
};

std::map<std::string, std::int64_t> oldSequences(SQLite::Database* db) {
    std::map<std::string, std::int64_t> seq;
    if (!db) return seq;
    try {
        SQLite::Statement st(*db, "select name, seq from sqlite_sequence");
        while (st.executeStep()) seq[st.getColumn(0).getString()] = st.getColumn(1).getInt64();
    } catch (const SQLite::Exception&) {
    }
    return seq;
}

// A row of sqlite_sequence found on a page: the counter of one of the tables.
bool takeSequenceRow(const PageRow& row, std::map<std::string, std::int64_t>& seq) {
    if (row.values.size() != 2 || row.firstMissing != 2) return false;
    const auto* name = std::get_if<std::string>(&row.values[0]);
    const auto* value = std::get_if<std::int64_t>(&row.values[1]);
    if (!name || !value || (*name != "info" && *name != "subi" && *name != "link")) return false;
    seq[*name] = std::max(seq[*name], *value);
    return true;
}

// The indexes of the tables the engine does not read, from the file's
// pages, with the file's schema as its pages hold it.
void readIndexesFromPages(const std::filesystem::path& file,
                          std::vector<std::unique_ptr<TableSalvager>>& salvagers,
                          std::vector<std::string>& notes) {
    if (std::all_of(salvagers.begin(), salvagers.end(),
                    [](const auto& s) { return s->readsTree(); }))
        return;
    try {
        PageReader pages(file);
        const std::vector<SchemaRow> schema = pages.schemaRows();
        for (auto& s : salvagers) s->readIndexPages(pages, schema);
    } catch (const KeyError& e) {
        notes.push_back(std::string("indexes not read from the pages: ") + e.what());
    }
}

// The ranges of the numeric questions' examples, as far as the damaged key
// still reads them (the table is small and wholly rebuilt by no index); the
// ranges of examples the salvage lost go with the key's check afterwards.
void salvageRanges(SQLite::Database* damaged, KeyDatabase& key, std::vector<std::string>& notes) {
    if (!damaged) return;
    std::vector<ExampleRange> ranges;
    try {
        if (!damaged->tableExists(kExampleRangeTable)) return;
        SQLite::Statement st(*damaged, "select recno, qst, lo, hi from example_range");
        auto bound = [](const SQLite::Column& c) {
            return c.isNull() ? std::optional<double>() : std::optional<double>(c.getDouble());
        };
        while (st.executeStep())
            ranges.push_back({st.getColumn(0).getInt64(), st.getColumn(1).getInt64(),
                              bound(st.getColumn(2)), bound(st.getColumn(3))});
    } catch (const SQLite::Exception& e) {
        notes.push_back(std::string("example_range: not read whole (") + e.what() + "), " +
                        std::to_string(ranges.size()) + " ranges kept");
    }
    writeExampleRanges(key, ranges);
}

}  // namespace

std::vector<TableSalvage> salvageInto(const SalvageSource& from, const std::filesystem::path& fresh,
                                      std::vector<std::string>& notes) {
    const bool sequenceReadable = from.db && from.ownTables.count("sqlite_sequence");
    std::map<std::string, std::int64_t> sequences =
        oldSequences(sequenceReadable ? from.db : nullptr);
    const std::filesystem::path& file = from.file;
    const bool pagesReadable = from.pagesReadable;
    auto key = KeyDatabase::create(fresh);
    SQLite::Database& to = key->connection();
    BulkLoad load(*key, {"info", "subi", "link"});
    std::vector<std::unique_ptr<TableSalvager>> salvagers;
    for (const TableShape& shape : tableShapes()) {
        SQLite::Database* tree = from.ownTables.count(shape.name) ? from.db : nullptr;
        salvagers.push_back(std::make_unique<TableSalvager>(tree, to, shape, notes));
        salvagers.back()->readTree();
    }
    std::vector<TableSalvager*> needPages;
    for (auto& s : salvagers) {
        if (s->needsPages()) needPages.push_back(s.get());
    }
    if (!needPages.empty() && !pagesReadable) {
        notes.push_back("pages not read directly: the key's WAL file could not be written back");
    } else if (!needPages.empty()) {
        try {
            readLeafRows(file, [&](const PageRow& row) {
                if (!sequenceReadable && takeSequenceRow(row, sequences)) return;
                for (TableSalvager* s : needPages) {
                    if (s->matches(row)) {
                        s->takePageRow(row);
                        break;
                    }
                }
            });
        } catch (const KeyError& e) {
            notes.push_back(std::string("pages not read directly: ") + e.what());
        }
    }
    if (pagesReadable) readIndexesFromPages(file, salvagers, notes);
    // Links first: a rebuilt info row learns from them what it is.
    for (auto it = salvagers.rbegin(); it != salvagers.rend(); ++it) (*it)->rebuildFromIndexes();
    for (size_t i = 0; i < salvagers.size(); ++i) {
        const std::string name = tableShapes()[i].name;
        std::int64_t next = std::max(sequences[name], salvagers[i]->highestSeen());
        key->exec("delete from sqlite_sequence where name = ?", {name});
        if (next > 0)
            key->exec("insert into sqlite_sequence (name, seq) values (?, ?)", {name, next});
    }
    load.rebuildIndexes();
    // A range table the file redefined is not read (its rows would run
    // what it defines): its ranges are lost with it.
    salvageRanges(from.ownTables.count(kExampleRangeTable) ? from.db : nullptr, *key, notes);
    // What the salvage left without the rows it refers to goes, so that the
    // key passes its check.
    std::map<std::string, std::int64_t> removed;
    for (const RemovedRows& r : removeInconsistentRows(*key)) {
        notes.push_back(r.table + ": " + std::to_string(r.rows) + " rows removed (" + r.problem +
                        ")");
        removed[r.table] += r.rows;
    }
    std::vector<TableSalvage> tables;
    for (size_t i = 0; i < salvagers.size(); ++i)
        tables.push_back(
            salvagers[i]->result(removed[tableShapes()[i].name], sequences[tableShapes()[i].name]));
    load.commit();
    return tables;
}

}  // namespace tarsel::keydb
