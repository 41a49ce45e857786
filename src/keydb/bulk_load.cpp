/*
 * Inserts rows through four prepared statements while the link table is without its indexes. The
 * constructor drops the indexes and prepares the inserts; addTitle and addExample return row
 * numbers that later calls take as owner or link ends, so titles go in before their examples and
 * links. finish() comes last and works from the same schema list as the constructor.
 */
#include "keydb/bulk_load.h"

#include <SQLiteCpp/Statement.h>

#include <string>
#include <vector>

#include "keydb/key_error.h"
#include "keydb/stored_queries.h"

namespace tarsel::keydb {

namespace {

template <typename F>
decltype(auto) translated(F&& f) {
    try {
        return f();
    } catch (const SQLite::Exception& e) {
        throw KeyError(e.what());
    }
}

// The schema's index statements over the link table.
std::vector<std::string> linkIndexStatements() {
    std::vector<std::string> out;
    // The spaces around the table name keep out an index on a table whose name merely begins with
    // "link".
    for (std::string_view sql : schemaStatements())
        if (sql.starts_with("create index") && sql.find(" on link ") != std::string_view::npos)
            out.emplace_back(sql);
    return out;
}

// "create index link_qst on link (qst)" -> "link_qst"
std::string indexName(const std::string& sql) {
    // The prefix is 13 characters long; in the example above the next space is at 21, so 8
    // characters from 13 are taken.
    std::size_t start = std::string_view("create index ").size();
    return sql.substr(start, sql.find(' ', start) - start);
}

// The reset makes the statement ready for new bindings; SQLite refuses to bind to one that has
// been stepped and not reset.
void execAndReset(SQLite::Statement& st) {
    st.exec();
    st.reset();
}

}  // namespace

struct BulkLoad::Statements {
    std::unique_ptr<SQLite::Statement> question;
    std::unique_ptr<SQLite::Statement> solution;
    std::unique_ptr<SQLite::Statement> example;
    std::unique_ptr<SQLite::Statement> link;
};

BulkLoad::BulkLoad(KeyDatabase& db) : m_db(db), m_statements(std::make_unique<Statements>()) {
    for (const auto& sql : linkIndexStatements()) m_db.exec("drop index " + indexName(sql));
    m_statements->question = m_db.prepare("insert into info (which, title) values (-1, ?)");
    m_statements->solution = m_db.prepare("insert into info (which, title) values (0, ?)");
    m_statements->example = m_db.prepare("insert into subi (subno, text, pict) values (?, ?, ?)");
    m_statements->link = m_db.prepare("insert into link (qst, sub, sol) values (?, ?, ?)");
}

// Defined here because unique_ptr needs the complete Statements type to delete it.
BulkLoad::~BulkLoad() = default;

std::int64_t BulkLoad::addTitle(RecordKind kind, std::string_view title) {
    SQLite::Statement& st =
        kind == RecordKind::Question ? *m_statements->question : *m_statements->solution;
    translated([&] {
        st.bind(1, std::string(title));
        execAndReset(st);
    });
    // Read straight after the insert, since another insert on this connection would replace the
    // number.
    return m_db.lastInsertRowid();
}

std::int64_t BulkLoad::addExample(std::int64_t owner, std::string_view text,
                                  const Blob& picture) {
    SQLite::Statement& st = *m_statements->example;
    translated([&] {
        st.bind(1, static_cast<int64_t>(owner));
        st.bind(2, std::string(text));
        st.bind(3, picture.data(), static_cast<int>(picture.size()));
        execAndReset(st);
    });
    return m_db.lastInsertRowid();
}

void BulkLoad::addLink(std::int64_t question, std::int64_t example, std::int64_t solution) {
    SQLite::Statement& st = *m_statements->link;
    translated([&] {
        st.bind(1, static_cast<int64_t>(question));
        st.bind(2, static_cast<int64_t>(example));
        st.bind(3, static_cast<int64_t>(solution));
        execAndReset(st);
    });
}

void BulkLoad::finish() {
    for (const auto& sql : linkIndexStatements()) m_db.exec(sql);
}

}  // namespace tarsel::keydb
