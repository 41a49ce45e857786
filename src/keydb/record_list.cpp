#include "keydb/record_list.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>
#include <unordered_set>

#include "keydb/engine.h"
#include "keydb/key_error.h"
#include "keydb/write_behind.h"

namespace tarsel::keydb {

namespace {

std::string sqlName(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Lower case with runs of blanks folded into one and no blank before a comma,
// so that two spellings of the same simple statement compare equal.
std::string normalized(std::string_view sql) {
    std::string out;
    bool blank = false;
    for (char c : sql) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            blank = true;
            continue;
        }
        if (blank && !out.empty() && c != ',') out += ' ';
        blank = false;
        out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The table and key column of each stored query that opens as a list.
struct QueryTable {
    std::string_view query;
    std::string_view table;
};
constexpr QueryTable kQueryTables[] = {
    {"subset", "subi"},
    {"qstset", "info"},
    {"solset", "info"},
    {"lnkset", "link"},
};

}  // namespace

// The ordered keys are kept as segments. An ordinary list has one segment,
// read whole when the list opens. The link list has one segment per question
// (its order's leading column, which the link_qst index delivers in order).
// Opening it only counts the links; the questions not counted yet form one
// gap segment, which gives up questions (with their link counts, from the
// index alone) from whichever end is nearer when a position inside it is
// needed. A question's links are read and ordered the first time a position
// in it is needed. Rows added through the list form a last segment.
struct RecordList::Impl {
    struct Segment {
        std::int64_t group = 0;
        int count = 0;
        bool loaded = false;
        bool gap = false;  // questions not counted yet (count: their links together)
        std::vector<std::int64_t> keys;
    };

    KeyDatabase* db = nullptr;
    std::string table;
    std::string keyColumn;
    std::string keySelect;         // the select reading keys in order (one segment)
    std::vector<SqlValue> values;  // positional values of an ad hoc select
    Params params;                 // named parameters of a stored query
    bool grouped = false;          // the link list's per-question segments
    // A stored query's list: its rows and their order depend on no run
    // state, so reading its keys need not wait for a run's writing behind.
    bool stateFree = false;

    std::unique_ptr<KeyDatabase::AsStored> keyRead() const {
        return stateFree ? std::make_unique<KeyDatabase::AsStored>(*db) : nullptr;
    }

    std::vector<Segment> segments;            // the last one holds added rows
    std::vector<int> starts;                  // starts[i]: position of segment i's first row
    std::unordered_set<std::int64_t> pinned;  // rows placed by add/edit (grouped lists)
    int total = 0;
    std::int64_t countedGroups = 0;  // questions counted out of the gap so far
    std::int64_t countedRows = 0;    // and their links
    int pos = -1;                    // -1 bof, total eof, otherwise current
    bool onDeleted = false;          // the current record was just deleted

    std::unique_ptr<SQLite::Statement> fetch;
    std::vector<std::string> columns;

    // The row read last, kept while the connection has changed no row since
    // (a run step, a delete elsewhere), so a list never shows a stale field.
    mutable std::int64_t cachedKey = 0;
    mutable std::optional<std::vector<SqlValue>> cachedRow;
    mutable int cachedChanges = 0;

    void recount() {
        starts.resize(segments.size() + 1);
        int s = 0;
        for (size_t i = 0; i < segments.size(); ++i) {
            starts[i] = s;
            s += segments[i].count;
        }
        starts[segments.size()] = s;
        total = s;
    }

    void load() {
        segments.clear();
        pinned.clear();
        cachedRow.reset();
        if (grouped) {
            countedGroups = countedRows = 0;
            Segment gap;
            gap.gap = true;
            auto pause = keyRead();
            gap.count = static_cast<int>(db->scalar("select count(*) from link"));
            if (gap.count > 0) segments.push_back(std::move(gap));
        } else {
            Segment seg;
            seg.loaded = true;
            auto pause = keyRead();
            auto st = db->prepare(keySelect, values);
            engineCall([&] {
                bindNamed(*st, params);
                int keyIndex = -1;
                while (st->executeStep()) {
                    if (keyIndex < 0) {
                        for (int i = 0; i < st->getColumnCount(); ++i) {
                            if (equalsNoCase(st->getColumnName(i), keyColumn)) keyIndex = i;
                        }
                        if (keyIndex < 0)
                            throw KeyError("The list's select returns no column " + keyColumn);
                    }
                    seg.keys.push_back(st->getColumn(keyIndex).getInt64());
                }
            });
            seg.count = static_cast<int>(seg.keys.size());
            segments.push_back(std::move(seg));
        }
        Segment added;
        added.loaded = true;
        segments.push_back(std::move(added));
        recount();
        pos = total > 0 ? 0 : -1;
        onDeleted = false;
    }

    // Reads the links of one question in list order, leaving out rows that
    // add or edit already placed elsewhere in the list.
    void loadSegment(size_t i) {
        Segment& seg = segments[i];
        auto pause = keyRead();
        auto st =
            db->prepare("select recno from link where qst = ? order by sub, recno", {seg.group});
        engineCall([&] {
            while (st->executeStep()) {
                std::int64_t k = st->getColumn(0).getInt64();
                if (!pinned.count(k)) seg.keys.push_back(k);
            }
        });
        seg.loaded = true;
        if (static_cast<int>(seg.keys.size()) != seg.count) {
            // Changed by other statements since the list was opened.
            seg.count = static_cast<int>(seg.keys.size());
            recount();
        }
    }

    size_t segmentOf(int p) const {
        auto it = std::upper_bound(starts.begin(), starts.end() - 1, p);
        return static_cast<size_t>(it - starts.begin()) - 1;
    }

    // The group values just outside the gap at i (exclusive bounds).
    std::pair<std::int64_t, std::int64_t> gapBounds(size_t i) const {
        std::int64_t lo = std::numeric_limits<std::int64_t>::min();
        std::int64_t hi = std::numeric_limits<std::int64_t>::max();
        if (i > 0) lo = segments[i - 1].group;
        if (i + 2 < segments.size()) hi = segments[i + 1].group;  // the last one holds added rows
        return {lo, hi};
    }

    // Counts the next questions of the gap at i from its front or its back,
    // about as many as `rows` links need (judged by the questions counted so
    // far), so that a jump into the gap counts little beyond its target.
    void extendGap(size_t i, bool fromFront, std::int64_t rows) {
        auto [lo, hi] = gapBounds(i);
        std::int64_t perGroup =
            countedGroups > 0 ? std::max<std::int64_t>(1, countedRows / countedGroups) : 0;
        std::int64_t gapBatch =
            perGroup > 0
                ? std::clamp<std::int64_t>(rows / perGroup + rows / perGroup / 4 + 2, 2, 1 << 16)
                : 4;
        auto pause = keyRead();
        auto st =
            db->prepare(std::string("select qst, count(*) from link where qst > ? and qst < ? "
                                    "group by qst order by qst") +
                            (fromFront ? "" : " desc") + " limit ?",
                        {lo, hi, std::int64_t{gapBatch}});
        std::vector<Segment> found;
        engineCall([&] {
            while (st->executeStep()) {
                Segment seg;
                seg.group = st->getColumn(0).getInt64();
                seg.count = st->getColumn(1).getInt();
                found.push_back(std::move(seg));
            }
        });
        bool exhausted = static_cast<std::int64_t>(found.size()) < gapBatch;
        int counted = 0;
        for (const Segment& seg : found) counted += seg.count;
        countedGroups += static_cast<std::int64_t>(found.size());
        countedRows += counted;
        Segment& gap = segments[i];
        gap.count = std::max(0, gap.count - counted);
        auto at = segments.begin() + static_cast<std::ptrdiff_t>(i);
        if (exhausted) at = segments.erase(at);  // a difference is from other statements
        if (fromFront) {
            segments.insert(at, found.begin(), found.end());
        } else {
            segments.insert(exhausted ? at : at + 1, found.rbegin(), found.rend());
        }
        recount();
    }

    // The key at position p, counting and reading its segment when needed;
    // nullopt when p is outside the list.
    std::optional<std::int64_t> keyAt(int p) {
        for (;;) {
            if (p < 0 || p >= total) return std::nullopt;
            size_t i = segmentOf(p);
            Segment& seg = segments[i];
            if (seg.gap) {
                int before = p - starts[i];
                int after = starts[i + 1] - 1 - p;
                extendGap(i, before <= after, std::int64_t{std::min(before, after)} + 1);
            } else if (!seg.loaded) {
                loadSegment(i);
            } else {
                return seg.keys[static_cast<size_t>(p - starts[i])];
            }
        }
    }

    std::optional<int> findLoaded(std::int64_t k) const {
        for (size_t i = 0; i < segments.size(); ++i) {
            const Segment& seg = segments[i];
            if (!seg.loaded) continue;
            auto it = std::find(seg.keys.begin(), seg.keys.end(), k);
            if (it != seg.keys.end()) return starts[i] + static_cast<int>(it - seg.keys.begin());
        }
        return std::nullopt;
    }

    std::optional<int> find(std::int64_t k) {
        if (auto p = findLoaded(k)) return p;
        if (!grouped) return std::nullopt;
        auto pause = keyRead();
        auto st = db->prepare("select qst from link where recno = ?", {k});
        std::optional<std::int64_t> group;
        engineCall([&] {
            if (st->executeStep()) group = st->getColumn(0).getInt64();
        });
        if (!group) return std::nullopt;
        for (;;) {
            // Question segments are in group order, the gap (if any) among them.
            const size_t end = segments.size() - 1;  // the added rows
            size_t gapAt = end;
            for (size_t i = 0; i < end; ++i) {
                if (segments[i].gap) gapAt = i;
            }
            auto bySearch = [&](size_t from, size_t to) -> std::optional<size_t> {
                auto first = segments.begin() + static_cast<std::ptrdiff_t>(from);
                auto last = segments.begin() + static_cast<std::ptrdiff_t>(to);
                auto it =
                    std::lower_bound(first, last, *group,
                                     [](const Segment& s, std::int64_t g) { return s.group < g; });
                if (it != last && it->group == *group)
                    return static_cast<size_t>(it - segments.begin());
                return std::nullopt;
            };
            std::optional<size_t> i = bySearch(0, gapAt);
            if (!i && gapAt < end) i = bySearch(gapAt + 1, end);
            if (i) {
                if (segments[*i].loaded) return std::nullopt;  // not in this list
                loadSegment(*i);
                return findLoaded(k);
            }
            if (gapAt == end) return std::nullopt;
            auto [lo, hi] = gapBounds(gapAt);
            if (*group <= lo || *group >= hi) return std::nullopt;
            extendGap(gapAt, true, segments[gapAt].count);
        }
    }

    void prepareFetch() {
        fetch = db->prepare("select * from " + sqlName(table) + " where " + sqlName(keyColumn) +
                            " = ?");
        columns.clear();
        for (int i = 0; i < fetch->getColumnCount(); ++i)
            columns.push_back(fetch->getColumnName(i));
    }

    // The row with key k; nullopt when the table no longer holds it. While a
    // run held in memory writes its states behind, the run-state fields of
    // link and info rows come from it, and examples (which hold no run
    // state) are read without waiting for the writing.
    std::optional<std::vector<SqlValue>> fetchRow(std::int64_t k) const {
        const WriteBehind* states = db->writeBehind();
        const bool stateTable = table == "link" || table == "info";
        if (table == "subi" || (states && stateTable)) {
            KeyDatabase::AsStored pause(*db);
            auto row = storedRow(k);
            if (row && states && stateTable) overlayStates(*states, *row);
            return row;
        }
        db->beforeUse();
        return storedRow(k);
    }

    void overlayStates(const WriteBehind& states, std::vector<SqlValue>& row) const {
        auto findColumn = [&](std::string_view name) {
            for (size_t i = 0; i < columns.size(); ++i)
                if (equalsNoCase(columns[i], name)) return static_cast<int>(i);
            return -1;
        };
        const int recno = findColumn("recno");
        if (recno < 0 || !std::holds_alternative<std::int64_t>(row[static_cast<size_t>(recno)]))
            return;
        const std::int64_t rn = std::get<std::int64_t>(row[static_cast<size_t>(recno)]);
        if (table == "link") {
            const int tof = findColumn("tof");
            if (auto t = states.linkState(rn); t && tof >= 0) row[static_cast<size_t>(tof)] = *t;
        } else {
            const int a1 = findColumn("answ1"), a2 = findColumn("answ2");
            if (auto a = states.infoAnswers(rn); a && a1 >= 0 && a2 >= 0) {
                row[static_cast<size_t>(a1)] = a->first;
                row[static_cast<size_t>(a2)] = a->second;
            }
        }
    }

    std::optional<std::vector<SqlValue>> storedRow(std::int64_t k) const {
        const int changes = static_cast<int>(db->changeCount());
        if (cachedRow && cachedKey == k && cachedChanges == changes) return cachedRow;
        std::optional<std::vector<SqlValue>> row;
        engineCall([&] {
            fetch->reset();
            fetch->bind(1, static_cast<int64_t>(k));
            if (fetch->executeStep()) {
                std::vector<SqlValue> r;
                r.reserve(columns.size());
                for (int i = 0; i < fetch->getColumnCount(); ++i)
                    r.push_back(columnValue(fetch->getColumn(i)));
                row = std::move(r);
            }
            fetch->reset();  // a finished statement holds no lock on the table
        });
        cachedKey = k;
        cachedRow = row;
        cachedChanges = changes;
        return row;
    }

    int columnIndex(std::string_view name) const {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (equalsNoCase(columns[i], name)) return static_cast<int>(i);
        }
        throw KeyError("Item not found in this collection: " + std::string(name));
    }

    bool hasCurrent() const { return !onDeleted && pos >= 0 && pos < total; }

    std::int64_t currentKey() {
        if (!hasCurrent()) throw KeyError("No current record");
        auto k = keyAt(pos);
        if (!k) throw KeyError("No current record");
        return *k;
    }

    void removeAt(int p) {
        size_t i = segmentOf(p);
        Segment& seg = segments[i];
        seg.keys.erase(seg.keys.begin() + (p - starts[i]));
        --seg.count;
        recount();
    }
};

RecordList::RecordList(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
RecordList::~RecordList() = default;

std::unique_ptr<RecordList> RecordList::openQuery(KeyDatabase& db, std::string_view name,
                                                  const Params& params) {
    const QueryTable* qt = nullptr;
    for (const QueryTable& q : kQueryTables) {
        if (q.query == name) qt = &q;
    }
    if (!qt)
        throw KeyError("Stored query '" + std::string(name) + "' does not open as a record list");
    // A stored list's rows and order depend on no run state: opening it need
    // not wait for a run's writing behind (the display of every proposed
    // question opens one).
    KeyDatabase::AsStored pause(db);
    std::string sql = db.queryText(name);
    db.openQuery(name, params);  // refuses parameters the query does not declare, or lacks

    auto impl = std::make_unique<Impl>();
    impl->db = &db;
    impl->table = std::string(qt->table);
    impl->keyColumn = "recno";
    impl->stateFree = true;
    std::string norm = normalized(sql);
    impl->grouped = name == "lnkset" && (norm == "select * from link order by qst, sub" ||
                                         norm == "select * from link order by qst, sub, recno");
    const std::string_view star = "select * from ";
    if (norm.rfind(star, 0) == 0) {
        // Only the key column is read; the order still sees every column.
        size_t at = sql.find('*');
        impl->keySelect = sql.substr(0, at) + sqlName(impl->keyColumn) + sql.substr(at + 1);
    } else {
        impl->keySelect = sql;
    }
    impl->params = params;
    impl->prepareFetch();
    impl->load();
    return std::unique_ptr<RecordList>(new RecordList(std::move(impl)));
}

std::unique_ptr<RecordList> RecordList::openSelect(KeyDatabase& db, std::string table,
                                                   std::string keyColumn, std::string select,
                                                   std::vector<SqlValue> values) {
    auto impl = std::make_unique<Impl>();
    impl->db = &db;
    impl->table = std::move(table);
    impl->keyColumn = std::move(keyColumn);
    impl->keySelect = std::move(select);
    impl->values = std::move(values);
    impl->prepareFetch();
    impl->load();
    return std::unique_ptr<RecordList>(new RecordList(std::move(impl)));
}

int RecordList::recordCount() const { return m_impl->total; }

bool RecordList::bof() const {
    return m_impl->total == 0 || (!m_impl->onDeleted && m_impl->pos < 0);
}

bool RecordList::eof() const {
    return m_impl->total == 0 || (!m_impl->onDeleted && m_impl->pos >= m_impl->total);
}

int RecordList::position() const { return m_impl->hasCurrent() ? m_impl->pos : -1; }

void RecordList::moveFirst() {
    m_impl->onDeleted = false;
    m_impl->pos = m_impl->total > 0 ? 0 : -1;
}

void RecordList::moveLast() {
    m_impl->onDeleted = false;
    m_impl->pos = m_impl->total - 1;
}

void RecordList::moveNext() {
    Impl& d = *m_impl;
    if (d.onDeleted) {
        d.onDeleted = false;  // the row after the deleted one now holds its position
    } else if (d.pos < d.total) {
        ++d.pos;
    }
    if (d.total == 0) d.pos = -1;
}

void RecordList::movePrevious() {
    Impl& d = *m_impl;
    d.onDeleted = false;
    if (d.pos >= 0) --d.pos;
    if (d.pos >= d.total) d.pos = d.total - 1;
}

void RecordList::moveTo(int pos) {
    Impl& d = *m_impl;
    d.onDeleted = false;
    d.pos = std::clamp(pos, -1, d.total);
    if (d.total == 0) d.pos = -1;
}

RecordList::Bookmark RecordList::bookmark() const { return m_impl->currentKey(); }

bool RecordList::setBookmark(Bookmark b) {
    auto p = m_impl->find(b);
    if (!p) return false;
    m_impl->onDeleted = false;
    m_impl->pos = *p;
    return true;
}

std::int64_t RecordList::key() const { return m_impl->currentKey(); }

std::vector<std::string> RecordList::columnNames() const { return m_impl->columns; }

SqlValue RecordList::field(std::string_view column) const {
    int index = m_impl->columnIndex(column);
    auto row = m_impl->fetchRow(m_impl->currentKey());
    if (!row) throw KeyError("Record is deleted");
    return (*row)[static_cast<size_t>(index)];
}

std::int64_t RecordList::intField(std::string_view column) const {
    SqlValue v = field(column);
    if (auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    if (auto* s = std::get_if<std::string>(&v)) return std::atoll(s->c_str());
    return 0;
}

std::string RecordList::textField(std::string_view column) const {
    SqlValue v = field(column);
    if (auto* s = std::get_if<std::string>(&v)) return *s;
    if (auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (auto* d = std::get_if<double>(&v)) return std::to_string(*d);
    if (auto* b = std::get_if<Blob>(&v)) return std::string(b->begin(), b->end());
    return {};
}

Blob RecordList::blobField(std::string_view column) const {
    SqlValue v = field(column);
    if (auto* b = std::get_if<Blob>(&v)) return *b;
    if (auto* s = std::get_if<std::string>(&v)) return Blob(s->begin(), s->end());
    return {};
}

std::vector<SqlValue> RecordList::rowAt(int pos) const {
    auto k = m_impl->keyAt(pos);
    if (!k) return {};
    auto row = m_impl->fetchRow(*k);
    return row ? *row : std::vector<SqlValue>{};
}

std::int64_t RecordList::add(const std::vector<FieldValue>& fields) {
    Impl& d = *m_impl;
    std::string sql = "insert into " + sqlName(d.table);
    std::vector<SqlValue> values;
    std::optional<std::int64_t> givenKey;
    if (fields.empty()) {
        sql += " default values";
    } else {
        std::string cols, marks;
        for (const FieldValue& f : fields) {
            if (!cols.empty()) {
                cols += ", ";
                marks += ", ";
            }
            cols += sqlName(f.name);
            marks += "?";
            values.push_back(f.value);
            if (equalsNoCase(f.name, d.keyColumn)) {
                if (auto* i = std::get_if<std::int64_t>(&f.value)) givenKey = *i;
            }
        }
        sql += " (" + cols + ") values (" + marks + ")";
    }
    d.db->exec(sql, values);
    std::int64_t k = givenKey ? *givenKey : d.db->lastInsertRowid();
    Impl::Segment& added = d.segments.back();
    added.keys.push_back(k);
    ++added.count;
    d.pinned.insert(k);
    d.recount();
    d.onDeleted = false;
    d.pos = d.total - 1;
    d.cachedRow.reset();
    return k;
}

void RecordList::edit(const std::vector<FieldValue>& fields) {
    Impl& d = *m_impl;
    std::int64_t k = d.currentKey();
    if (fields.empty()) return;
    std::string sql = "update " + sqlName(d.table) + " set ";
    std::vector<SqlValue> values;
    std::optional<std::int64_t> newKey;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) sql += ", ";
        sql += sqlName(fields[i].name) + " = ?";
        values.push_back(fields[i].value);
        if (equalsNoCase(fields[i].name, d.keyColumn)) {
            if (auto* v = std::get_if<std::int64_t>(&fields[i].value)) newKey = *v;
        }
    }
    sql += " where " + sqlName(d.keyColumn) + " = ?";
    values.emplace_back(k);
    d.cachedRow.reset();
    d.db->exec(sql, values);
    d.pinned.insert(k);
    if (newKey && *newKey != k) {
        size_t i = d.segmentOf(d.pos);
        d.segments[i].keys[static_cast<size_t>(d.pos - d.starts[i])] = *newKey;
        d.pinned.insert(*newKey);
    }
}

void RecordList::deleteCurrent() {
    Impl& d = *m_impl;
    std::int64_t k = d.currentKey();
    d.cachedRow.reset();
    d.db->exec("delete from " + sqlName(d.table) + " where " + sqlName(d.keyColumn) + " = ?", {k});
    d.removeAt(d.pos);
    d.pinned.erase(k);
    d.onDeleted = d.total > 0;
    if (d.total == 0) d.pos = -1;
}

void RecordList::requery() {
    auto pause = m_impl->keyRead();
    m_impl->prepareFetch();
    m_impl->load();
}

}  // namespace tarsel::keydb
