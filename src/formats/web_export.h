// A key published as a web page: a folder that runs the identification in
// any browser, from a web server or straight from the disk, with no network
// and no libraries. It holds index.html, the page's script and style
// (engine.js runs the identification with the program's rules, player.js
// the page), key-data.js (the key's records, examples and links packed as
// arrays) and pictures/RECNO.png for every example with a picture.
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

// Writes the folder `dir`, which must not exist: everything is written into
// a new folder beside it that is renamed to `dir` at the end, so a failure
// leaves no folder behind. `title` is the page's title. The report counts
// what was written.
ImportReport exportWeb(keydb::KeyDatabase& db, const std::filesystem::path& dir,
                       const std::string& title);

}  // namespace tarsel::formats
