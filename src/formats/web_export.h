// A key published as a web page: a folder that runs the identification in
// any browser, from a web server or straight from the disk, with no network
// and no libraries. It holds index.html, the page's script and style
// (engine.js runs the identification with the program's rules, player.js
// the page), key-data.js (the key's records, examples and links packed as
// arrays), favicon.svg and pictures/RECNO.png for every example with a
// picture, the solutions' own examples included.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "formats/format_error.h"
#include "formats/import_report.h"
#include "keydb/key_database.h"

namespace tarsel::formats {

struct WebFile {
    const char* name;
    const char* text;
};

// The page's own files, as built into the program.
const std::vector<WebFile>& webPlayerFiles();

// What the page says about the key besides its contents.
struct WebOptions {
    std::string title;    // the page's title and heading
    std::string credits;  // shown under the run ("" for none)
    std::string licence;  // shown under the run ("" for none)
    std::string lang;     // the language of the key's texts, a BCP 47 tag ("" for "en")
};

// Writes the folder `dir`, which must not exist: everything is written into
// a new folder beside it that is renamed to `dir` at the end, so a failure
// leaves no folder behind. The report counts what was written and lists
// what of the key the page does not show. A `lang` that is not a language
// tag is refused before anything is written.
ImportReport exportWeb(keydb::KeyDatabase& db, const std::filesystem::path& dir,
                       const WebOptions& options);

}  // namespace tarsel::formats
