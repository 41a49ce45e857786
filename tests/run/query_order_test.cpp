// The stored queries each run operation executes, by name and in order, as the
// key's connection sees them: a run operation is exactly its queries, with no
// step left out, added or moved.
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "keydb/stored_queries.h"
#include "run_driver.h"
#include "test_key.h"

namespace tarsel::testing {
namespace {

// Logs every statement the connection starts as the name of the stored query
// it opens, or "which" for the check that a record is a question; transaction
// control and other statements are left out.
class QueryLog {
public:
    explicit QueryLog(keydb::KeyDatabase& db) : m_handle(db.connection().getHandle()) {
        for (const keydb::StoredQueryDef& q : keydb::storedQueryDefs())
            m_queries.push_back({std::string(q.name), db.queryText(q.name)});
        sqlite3_trace_v2(m_handle, SQLITE_TRACE_STMT, &QueryLog::onStatement, this);
    }
    ~QueryLog() { sqlite3_trace_v2(m_handle, 0, nullptr, nullptr); }
    QueryLog(const QueryLog&) = delete;
    QueryLog& operator=(const QueryLog&) = delete;

    // The names logged since the last call, space-separated.
    std::string take() {
        std::string out = m_names;
        m_names.clear();
        return out;
    }

private:
    static int onStatement(unsigned, void* self, void*, void* sql) {
        static_cast<QueryLog*>(self)->log(static_cast<const char*>(sql));
        return 0;
    }
    void log(std::string sql) {
        while (!sql.empty() && (sql.back() == ';' || sql.back() == ' ')) sql.pop_back();
        std::string name;
        if (sql.starts_with("select which from info")) name = "which";
        for (const auto& [queryName, text] : m_queries) {
            // A query of several statements is logged at its first one.
            if (text == sql || (text.starts_with(sql) && text[sql.size()] == ';')) name = queryName;
        }
        if (!name.empty()) m_names += (m_names.empty() ? "" : " ") + name;
    }

    sqlite3* m_handle;
    std::vector<std::pair<std::string, std::string>> m_queries;
    std::string m_names;
};

struct OrderCase {
    const char* step;
    const char* queries;
};

// Steps in turn on one key, every switch on: q has two examples, r one.
const OrderCase kSteps[] = {
    {"start", "zero_i zero_l cntsol cntqst bq_gather bq_domath bq_retrieve which deltmp1 deltmp2"},
    {"answer P e1", "which"},
    {"skip q", "skipqst bq_gather bq_domath bq_retrieve which deltmp1 deltmp2"},
    {"clear q", "clearqst bq_gather bq_domath bq_retrieve which deltmp1 deltmp2"},
    {"best", "bq_gather bq_domath bq_retrieve which deltmp1 deltmp2"},
    {"answer q e1",
     "which mrk_tmp1 mrk_tmp2 mrk_false mrk_true deltmp1 deltmp2 mrk_solGroup mrk_solTrue "
     "mrk_solFalse deltmp1 mrk_qst cntsol cntqst bq_gather bq_domath bq_retrieve which deltmp1 "
     "deltmp2"},
    // No open link is left: the gathering table is dropped at once.
    {"answer r e3",
     "which mrk_tmp1 mrk_tmp2 mrk_false mrk_true deltmp1 deltmp2 mrk_solGroup mrk_solTrue "
     "mrk_solFalse deltmp1 mrk_qst cntsol cntqst bq_gather deltmp1"},
    {"best", "bq_gather deltmp1"},
    {"stop", ""},
};

TEST(QueryOrder, EachOperationRunsItsStoredQueriesInOrder) {
    TestKey key({{"q", "e1", "P"}, {"q", "e2", "Q"}, {"r", "e3", "P"}});
    RunDriver run(key);
    QueryLog log(key.db());
    for (const OrderCase& c : kSteps) {
        run.step(c.step);
        EXPECT_EQ(c.queries, log.take()) << c.step;
    }
}

}  // namespace
}  // namespace tarsel::testing
