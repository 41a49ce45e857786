// Fuzzes the DELTA reader and the importer behind it. The input is the
// bytes of one directives file, read as if specs, chars and items were one
// text; when it holds both a character list and item descriptions, it is
// imported into a scratch key that is emptied again after each input.
// Errors the importer reports (formats::FormatError and keydb::KeyError) are
// expected outcomes; anything else (a crash, a sanitizer report, another
// exception, a run past libFuzzer's time or memory limit) is a finding.
// A character may declare any number of states, and the key gets an example
// for each: inputs that ask for more than kMaxExamples are read but not
// imported, since writing them is slow by nature, not by fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/delta_import.h"
#include "formats/delta_reader.h"
#include "formats/delta_text.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"

namespace {

namespace fs = std::filesystem;
using tarsel::keydb::KeyDatabase;

constexpr long long kMaxExamples = 20000;

// About as many examples as the import would make: each listed character's
// declared states, or its highest listed state.
long long examplesAskedFor(const tarsel::formats::DeltaDataset& data) {
    long long n = 0;
    for (const auto& [c, ch] : data.characters) {
        const int* declared = data.stateCounts.find(c);
        n += declared ? *declared : (ch.states.empty() ? 2 : ch.states.rbegin()->first);
    }
    return n;
}

fs::path scratchDir() {
    static const fs::path dir =
        fs::temp_directory_path() / ("tarsel-fuzz-" + std::to_string(::getpid()));
    return dir;
}

void removeScratch() {
    std::error_code ec;
    fs::remove_all(scratchDir(), ec);
}

KeyDatabase& scratchKey() {
    static std::unique_ptr<KeyDatabase> db = [] {
        removeScratch();
        fs::create_directories(scratchDir());
        std::atexit(removeScratch);
        auto key = KeyDatabase::create(scratchDir() / "key.mdb");
        key->exec("pragma synchronous = off");
        return key;
    }();
    return *db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    tarsel::formats::DeltaDataset dataset;
    tarsel::formats::readDeltaText(dataset, tarsel::formats::decodeDeltaText(bytes), "input");
    if (!dataset.hasCharacterList || !dataset.hasItemDescriptions) return 0;
    if (examplesAskedFor(dataset) > kMaxExamples) return 0;
    KeyDatabase& db = scratchKey();
    try {
        tarsel::formats::writeDeltaKey(dataset, db);
    } catch (const tarsel::formats::FormatError&) {
        // refused as a whole: nothing written
    } catch (const tarsel::keydb::KeyError&) {
        // refused by the key as a whole: nothing written
    }
    db.exec("delete from link");
    db.exec("delete from subi");
    db.exec("delete from info");
    return 0;
}
