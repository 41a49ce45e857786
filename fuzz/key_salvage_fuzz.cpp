// Fuzzes the openers and repair on damaged and foreign key files: the input
// is the bytes of a key file, among the seeds keys of another program's
// shape (a view in a table's place, a generated column, an added CHECK, an
// expression or partial index, a trigger), each of which costs minutes or
// gigabytes if anything of it runs. Check and open either refuse the file or
// take it; repair either refuses it (a KeyError: empty, no row of a key, not
// a key) or leaves a key that opens and passes check (its shape the
// schema's), with the damaged original kept beside it. A key that is sound
// is left as it was. Anything else (a crash, a sanitizer report, another
// exception, a repaired key that check rejects, a run past libFuzzer's time
// or memory limits, as a foreign thing that ran would be) is a finding.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "keydb/key_check.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_file.h"

namespace {

namespace fs = std::filesystem;
using namespace tarsel::keydb;

fs::path scratchDir() {
    static const fs::path dir =
        fs::temp_directory_path() / ("tarsel-salvage-fuzz-" + std::to_string(::getpid()));
    return dir;
}

void removeScratch() {
    std::error_code ec;
    fs::remove_all(scratchDir(), ec);
}

[[noreturn]] void finding(const std::string& what) {
    std::fprintf(stderr, "finding: %s\n", what.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        removeScratch();
        std::atexit(removeScratch);
        return true;
    }();
    (void)once;
    fs::create_directories(scratchDir());
    const fs::path key = scratchDir() / "k.mdb";
    {
        std::ofstream out(key, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        auto db = KeyDatabase::openForCheck(key);
        checkKey(*db);
    } catch (const KeyError&) {
        // not a database the engine can read
    }
    try {
        KeyDatabase::open(key);
    } catch (const KeyError&) {
        // refused: damaged, not a key, or of another shape
    }
    bool repaired = false;
    try {
        RepairReport report = repairKeyFile(key);
        repaired = report.damaged;
        for (const TableSalvage& t : report.tables) {
            if (t.kept < 0 || t.lost < 0 || t.removed < 0 || t.unaccounted < 0 ||
                t.keptWithoutPicture > t.kept)
                finding("impossible counts for " + t.table);
        }
        if (repaired && !fs::exists(report.backup)) finding("no backup of the damaged file");
        if (!report.unmended.empty()) finding("repair left " + report.unmended.front());
    } catch (const KeyError&) {
        // refused as a whole
    }
    if (repaired) {
        try {
            auto db = KeyDatabase::open(key);
            std::vector<KeyProblem> problems = checkKey(*db);
            if (!problems.empty())
                finding("the repaired key fails check: " + problems.front().problem);
        } catch (const KeyError& e) {
            finding(std::string("the repaired key does not open: ") + e.what());
        }
    }
    removeScratch();
    return 0;
}
