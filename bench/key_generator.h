// Synthetic identification keys for the benchmarks: S solutions, Q questions
// of 2 to 8 examples each, every solution linked on every question to one
// example (now and then two), drawn from a fixed seed so that the same shape
// always gives the same key, byte for byte in its rows.
//
// generateKey writes a complete key file (schema, stored queries, rows) that
// KeyDatabase::open accepts. It owns nothing after it returns.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace tarsel::bench {

struct KeyShape {
    std::string name;         // "small", "large", "stress": names the cached file
    int solutions = 0;        // S
    int questions = 0;        // Q
    std::uint64_t seed = 1;   // fixed per shape
    double doubleLink = 0.2;  // chance that a solution shows two examples of a question
};

KeyShape smallShape();   // 100 x 50
KeyShape largeShape();   // 800 x 500, about 480k links
KeyShape stressShape();  // 5000 x 1000, about 6M links

enum class IndexTiming {
    AfterRows,   // bulk load: rows first, then the indexes (the fast way)
    BeforeRows,  // the schema as KeyDatabase::create writes it, then the rows
};

struct GeneratedKey {
    std::int64_t infoRows = 0;
    std::int64_t exampleRows = 0;
    std::int64_t linkRows = 0;
};

// Writes the key to `path`, which must not exist. One transaction, prepared
// inserts. Throws std::runtime_error (or SQLite::Exception) on failure; a
// half-written file is removed.
GeneratedKey generateKey(const std::filesystem::path& path, const KeyShape& shape,
                         IndexTiming timing = IndexTiming::AfterRows);

}  // namespace tarsel::bench
