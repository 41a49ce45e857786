#include "session_script.h"

#include <SQLiteCpp/Database.h>

#include <cstdlib>
#include <sstream>

#include "keydb/key_database.h"

namespace tarsel::bench {

run::SettingReader sessionSettings() {
    return [](const std::string& key) -> std::string {
        if (key == "AutoCount" || key == "AutoBestQuestion") return "ON";
        if (key == "AutoUpdateForms" || key == "WarnNoQuestions") return "OFF";
        return "CLOSED";
    };
}

std::int64_t targetSolution(keydb::KeyDatabase& db) {
    const std::int64_t n = db.scalar("select count(*) from info where not which");
    // The offset counts from zero and the division truncates: 10 solutions give offset 3, the
    // fourth record number.
    return db.scalar("select recno from info where not which order by recno limit 1 offset ?",
                     {n / 3});
}

std::int64_t exampleShownBy(keydb::KeyDatabase& db, std::int64_t sol, std::int64_t qst) {
    // min over no rows yields one null row, which coalesce turns into 0.
    return db.scalar("select coalesce(min(sub), 0) from link where sol = ? and qst = ?",
                     {sol, qst});
}

void applyBenchPragmas(keydb::KeyDatabase& db) {
    const char* env = std::getenv("TARSEL_BENCH_PRAGMAS");
    if (!env) return;
    std::stringstream ss(env);
    for (std::string p; std::getline(ss, p, ';');) {
        if (!p.empty()) db.exec("pragma " + p);
    }
}

void applyBenchKeySql(const std::string& path) {
    const char* env = std::getenv("TARSEL_BENCH_KEY_SQL");
    if (!env) return;
    // Without OPEN_CREATE a missing file throws instead of becoming an empty database.
    SQLite::Database db(path, SQLite::OPEN_READWRITE);
    db.exec(env);
}

}  // namespace tarsel::bench
