/*
 * Fills a new SQLite file in one transaction: tables, stored queries, then rows drawn from a
 * generator seeded by the shape. Questions and their examples are inserted before the solutions,
 * because a link needs the row ids of all three. Every draw comes from the same generator in a
 * fixed order, so adding, dropping or moving one shifts the draws after it and gives a different
 * key for the same seed. The cache learns of such a change only through its generator version.
 */
#include "key_generator.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "keydb/schema.h"
#include "keydb/stored_queries.h"

namespace tarsel::bench {

namespace {

// SplitMix64: fully specified, so a seed gives the same key on every
// platform and standard library (std:: distributions are not).
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // The state only advances by a constant, wrapping modulo 2^64; the mixing works on a copy and
    // never feeds back into it.
    std::uint64_t next() {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Uniform in [lo, hi].
    int between(int lo, int hi) {
        // The + 1 makes hi reachable: between(2, 8) takes next() % 7, which is 0 to 6, and adds 2.
        // hi must not be below lo, as hi = lo - 1 would divide by zero.
        return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
    }

private:
    std::uint64_t m_state;
};

// examples and cumulative run in parallel: entry i of cumulative is the upper end of the range of
// draws that picks example i.
struct Question {
    std::int64_t recno = 0;
    std::vector<std::int64_t> examples;
    std::vector<double> cumulative;  // example weights, summed, ending at 1
};

// An example of `q` drawn by its weight; never `unlike` (0 names none).
std::int64_t drawExample(Random& rnd, const Question& q, std::int64_t unlike) {
    // Draws again until the example differs from `unlike`, so a question needs at least two
    // examples; writeRows gives each between 2 and 8.
    for (;;) {
        double u = rnd.unit();
        // With cumulative 0.2, 0.7, 1.0 and u = 0.5, the first bound is passed and the second is
        // not, so the second example is taken.
        std::size_t i = 0;
        while (i + 1 < q.cumulative.size() && u >= q.cumulative[i]) ++i;
        if (q.examples[i] != unlike) return q.examples[i];
    }
}

GeneratedKey writeRows(SQLite::Database& db, const KeyShape& shape) {
    Random rnd(shape.seed);
    GeneratedKey out;

    // Each statement is prepared once and reset after every exec, ready for the next row.
    SQLite::Statement addInfo(db, "insert into info (which, title) values (?, ?)");
    SQLite::Statement addExample(db, "insert into subi (subno, text) values (?, ?)");
    SQLite::Statement addLink(db, "insert into link (qst, sub, sol) values (?, ?, ?)");

    std::vector<Question> questions(static_cast<std::size_t>(shape.questions));
    for (int qi = 0; qi < shape.questions; ++qi) {
        Question& q = questions[static_cast<std::size_t>(qi)];
        // Questions and solutions share the info table; `which` is -1 for a question and 0 for a
        // solution.
        addInfo.bind(1, -1);
        addInfo.bind(2, "Question " + std::to_string(qi + 1));
        addInfo.exec();
        addInfo.reset();
        // Read before the example inserts below, which change the last row id.
        q.recno = db.getLastInsertRowid();
        ++out.infoRows;

        // Uneven popularity: some answers are common, some rare.
        const int k = rnd.between(2, 8);
        double total = 0;
        std::vector<double> weights;
        for (int e = 0; e < k; ++e) {
            // Weights lie in [0.1, 1.1), so no example has a zero chance and the commonest is less
            // than eleven times as likely as the rarest.
            weights.push_back(0.1 + rnd.unit());
            total += weights.back();
            addExample.bind(1, static_cast<std::int64_t>(q.recno));
            addExample.bind(
                2, "Answer " + std::to_string(e + 1) + " of question " + std::to_string(qi + 1));
            addExample.exec();
            addExample.reset();
            q.examples.push_back(db.getLastInsertRowid());
            ++out.exampleRows;
        }
        // Weights 0.3 and 0.9 total 1.2 and give bounds 0.25 and 1.0. The last bound is then set
        // outright, because rounding can leave the sum slightly off 1.
        double sum = 0;
        for (double w : weights) q.cumulative.push_back(sum += w / total);
        q.cumulative.back() = 1.0;
    }

    // Links are written solution by solution, as the linking dialog does.
    for (int si = 0; si < shape.solutions; ++si) {
        addInfo.bind(1, 0);
        addInfo.bind(2, "Solution " + std::to_string(si + 1));
        addInfo.exec();
        addInfo.reset();
        const std::int64_t sol = db.getLastInsertRowid();
        ++out.infoRows;
        for (const Question& q : questions) {
            // SQLite numbers rows from 1 in a new table, so 0 can stand for "no example" both here
            // and in the second slot of shown.
            const std::int64_t first = drawExample(rnd, q, 0);
            std::int64_t shown[2] = {first, 0};
            // unit() stays below 1, so a doubleLink of 0 never adds a second link and 1 always
            // does.
            if (rnd.unit() < shape.doubleLink) shown[1] = drawExample(rnd, q, first);
            for (std::int64_t sub : shown) {
                if (sub == 0) continue;
                addLink.bind(1, static_cast<std::int64_t>(q.recno));
                addLink.bind(2, static_cast<std::int64_t>(sub));
                addLink.bind(3, static_cast<std::int64_t>(sol));
                addLink.exec();
                addLink.reset();
                ++out.linkRows;
            }
        }
    }
    return out;
}

}  // namespace

// All three shapes keep the default doubleLink of 0.2: the small one has 100 x 50 = 5000 pairs of
// solution and question, and so about 6000 links.
KeyShape smallShape() { return {"small", 100, 50, 0x5EED0001}; }
KeyShape largeShape() { return {"large", 800, 500, 0x5EED0002}; }
KeyShape stressShape() { return {"stress", 5000, 1000, 0x5EED0003}; }

GeneratedKey generateKey(const std::filesystem::path& path, const KeyShape& shape,
                         IndexTiming timing) {
    // Checked outside the try block, so that the cleanup in the catch cannot delete a file that
    // was there before the call.
    if (std::filesystem::exists(path))
        throw std::runtime_error("generateKey: file exists: " + path.string());
    try {
        GeneratedKey out;
        {
            // The inner block closes the database before the function returns, so the caller can
            // rename the file at once.
            SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
            // A half-written file is deleted, so it needs no journal.
            db.exec("pragma journal_mode = off");
            // Set before the transaction begins, since SQLite does not change this setting inside
            // one.
            db.exec("pragma synchronous = off");
            SQLite::Transaction tx(db);
            std::vector<std::string> indexes;
            for (const keydb::TableDef& table : keydb::schemaTables()) {
                db.exec(keydb::createTableStatement(table));
                for (const keydb::IndexDef& index : table.indexes) {
                    std::string sql = keydb::createIndexStatement(table, index);
                    if (timing == IndexTiming::AfterRows)
                        indexes.push_back(std::move(sql));
                    else
                        db.exec(sql);
                }
            }
            // Prepared after the loop, because the insert compiles only once its table exists.
            SQLite::Statement addQuery(
                db, "insert into stored_queries (name, params, text) values (?, ?, ?)");
            for (const keydb::StoredQueryDef& q : keydb::storedQueryDefs()) {
                addQuery.bind(1, std::string(q.name));
                addQuery.bind(2, std::string(q.params));
                addQuery.bind(3, std::string(q.text));
                addQuery.exec();
                addQuery.reset();
            }
            out = writeRows(db, shape);
            // Empty with BeforeRows, where the indexes were created along with their tables.
            for (const std::string& sql : indexes) db.exec(sql);
            tx.commit();
        }
        return out;
    } catch (...) {
        // The error code keeps a failed delete from replacing the exception being rethrown.
        std::error_code ec;
        std::filesystem::remove(path, ec);
        throw;
    }
}

}  // namespace tarsel::bench
