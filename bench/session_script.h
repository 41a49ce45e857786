// The fixed identification session that every session benchmark follows:
// Start, the best question, then ten times: answer the proposed question with
// the example that a fixed target solution shows, followed by the counts and
// the best question, as the program does with AutoCount and AutoBestQuestion
// on. The target stays possible throughout, so every answer narrows the run
// the way a user keying out that very specimen would.
//
// The settings are those switches; the list windows count as closed (their
// refill is window work, not run work).
#pragma once

#include <cstdint>
#include <string>

#include "run/run_session.h"

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::bench {

inline constexpr int kSessionAnswers = 10;

// AutoCount and AutoBestQuestion on; AutoUpdateForms and WarnNoQuestions off.
run::SettingReader sessionSettings();

// The target solution: the solution a third of the way through the key's
// solutions in record-number order.
std::int64_t targetSolution(keydb::KeyDatabase& db);

// The example that `sol` shows on `qst` (the smaller record number when it
// shows two); 0 when none.
std::int64_t exampleShownBy(keydb::KeyDatabase& db, std::int64_t sol, std::int64_t qst);

// For measuring connection settings: runs each ";"-separated pragma of the
// environment variable TARSEL_BENCH_PRAGMAS (e.g. "cache_size=-65536") on
// `db`. Does nothing when it is unset; the published figures leave it unset.
void applyBenchPragmas(keydb::KeyDatabase& db);

// For measuring schema alternatives: runs the statements of the environment
// variable TARSEL_BENCH_KEY_SQL (e.g. "drop index link_tof") on the key file
// at `path` before it is opened. Does nothing when it is unset.
void applyBenchKeySql(const std::string& path);

}  // namespace tarsel::bench
