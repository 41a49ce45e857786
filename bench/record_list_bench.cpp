// Record list over a key with 1,000,000 links: opening the link list and
// reading one page of 20 rows. The key (1,000 questions of 5 examples each,
// 1,000 solutions, each linked to one example of every question) is built
// once by bulk insert and kept in the build directory.
#include <SQLiteCpp/Database.h>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "keydb/key_build.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/record_list.h"

namespace {

using tarsel::keydb::KeyDatabase;
using tarsel::keydb::RecordList;

constexpr int kQuestions = 1000;
constexpr int kExamples = 5;
constexpr int kSolutions = 1000;
constexpr int kLinks = kQuestions * kSolutions;
constexpr int kPage = 20;

std::filesystem::path keyPath() {
    return std::filesystem::path(TARSEL_BENCH_DIR) / "record_list_bench_1m.mdb";
}

void buildKey(const std::filesystem::path& path) {
    std::filesystem::path part = path;
    part += ".part";
    std::filesystem::remove(part);
    {
        auto db = KeyDatabase::create(part);
        db->exec("pragma synchronous = off");
        tarsel::keydb::BulkLoad load(*db, {"link"});
        db->exec(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
            "insert into info (which, title) select -1, 'question ' || i from n",
            {std::int64_t{kQuestions}});
        db->exec(
            "with recursive n(i) as (select 1 union all select i + 1 from n where i < ?) "
            "insert into info (which, title) select 0, 'solution ' || i from n",
            {std::int64_t{kSolutions}});
        // Question q (recno q) has examples recno (q - 1) * kExamples + 1 ...
        db->exec(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?) "
            "insert into subi (subno, text) select 1 + i / ?, 'example ' || i from n",
            {std::int64_t{kQuestions * kExamples - 1}, std::int64_t{kExamples}});
        db->exec(
            "with recursive n(i) as (select 0 union all select i + 1 from n where i < ?1) "
            "insert into link (qst, sub, sol) "
            "select 1 + i / ?2, (i / ?2) * ?3 + 1 + (i * 7 + i / ?2) % ?3, ?4 + i % ?2 from n",
            {std::int64_t{kLinks - 1}, std::int64_t{kSolutions}, std::int64_t{kExamples},
             std::int64_t{kQuestions + 1}});
        load.commit();
    }
    std::filesystem::rename(part, path);
}

KeyDatabase& key() {
    static std::unique_ptr<KeyDatabase> db = [] {
        std::filesystem::path path = keyPath();
        if (std::filesystem::exists(path)) {
            try {
                auto opened = KeyDatabase::open(path);
                if (opened->scalar("select count(*) from link") == kLinks) return opened;
            } catch (const tarsel::keydb::KeyError&) {
            }
            std::filesystem::remove(path);
        }
        buildKey(path);
        return KeyDatabase::open(path);
    }();
    return *db;
}

void readPage(RecordList& list, int first) {
    for (int i = 0; i < kPage; ++i) benchmark::DoNotOptimize(list.rowAt(first + i));
}

void BM_LinkListOpen(benchmark::State& state) {
    KeyDatabase& db = key();
    for (auto _ : state) {
        auto list = RecordList::openQuery(db, "lnkset");
        benchmark::DoNotOptimize(list->recordCount());
    }
}
BENCHMARK(BM_LinkListOpen)->Unit(benchmark::kMillisecond);

// Opening the list and reading the page a grid shows first.
void BM_LinkListOpenFirstPage(benchmark::State& state) {
    KeyDatabase& db = key();
    for (auto _ : state) {
        auto list = RecordList::openQuery(db, "lnkset");
        readPage(*list, 0);
    }
}
BENCHMARK(BM_LinkListOpenFirstPage)->Unit(benchmark::kMillisecond);

// Opening the list, going to its last record and reading the final page.
void BM_LinkListOpenLastPage(benchmark::State& state) {
    KeyDatabase& db = key();
    for (auto _ : state) {
        auto list = RecordList::openQuery(db, "lnkset");
        list->moveLast();
        readPage(*list, list->recordCount() - kPage);
    }
}
BENCHMARK(BM_LinkListOpenLastPage)->Unit(benchmark::kMillisecond);

// The worst first jump: a page in the middle of a list just opened (half the
// questions are counted on the way).
void BM_LinkListOpenMiddlePage(benchmark::State& state) {
    KeyDatabase& db = key();
    for (auto _ : state) {
        auto list = RecordList::openQuery(db, "lnkset");
        readPage(*list, list->recordCount() / 2);
    }
}
BENCHMARK(BM_LinkListOpenMiddlePage)->Unit(benchmark::kMillisecond);

// One page at a position far from the last one, mostly in a question not read
// yet (its links are read and ordered first), over a list kept open.
void BM_LinkListPageJump(benchmark::State& state) {
    KeyDatabase& db = key();
    auto list = RecordList::openQuery(db, "lnkset");
    int pos = 0;
    for (auto _ : state) {
        readPage(*list, pos);
        pos = (pos + 7919 * kPage) % (list->recordCount() - kPage);
    }
}
BENCHMARK(BM_LinkListPageJump)->Unit(benchmark::kMicrosecond);

// One page while scrolling: the next 20 positions after the last page.
void BM_LinkListPageScroll(benchmark::State& state) {
    KeyDatabase& db = key();
    auto list = RecordList::openQuery(db, "lnkset");
    int pos = 0;
    for (auto _ : state) {
        readPage(*list, pos);
        pos = (pos + kPage) % (list->recordCount() - kPage);
    }
}
BENCHMARK(BM_LinkListPageScroll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
