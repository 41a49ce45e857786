// The DELTA importer: builds a new key from a DELTA data set (see
// delta_reader.h). Each multistate character (UM, OM) becomes a question
// whose states are its examples; an integer or real character (IN, RN)
// becomes a question whose examples are its key states when the data give
// key states, and else ranges cut from the items' values (numeric_ranges.h);
// text characters (TE) are skipped.
// Each item becomes a solution and each state an item codes a link:
//   "/" or, "&" and, "a-b" every state from a to b (ordered) or a and b
//   (unordered), "V" every state, "U" and "-" no link; a numeric value links
//   to every key state its range meets.
// A character an item does not code takes its implicit value; a variant
// item ("#+") takes every attribute it does not code from the main item
// before it. Titles are the characters' whole texts, comments in
// parentheses (readableDeltaText), fitted to 40 characters by fitTitles;
// state comments stay in the example texts, shortened to 255 on a word
// boundary and marked with "…"; items whose names read alike are told apart
// by their comments (their authority), or else by their numbers.
//
// The report says what was made and what was left out, and why; an empty
// `skipped` means everything in the data became part of the key.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "formats/delta_reader.h"
#include "formats/format_error.h"
#include "formats/import_report.h"
#include "formats/numeric_ranges.h"

namespace tarsel::keydb {
class KeyDatabase;
}

namespace tarsel::formats {

// Reads `dir` and creates the key `keyPath` from it (an existing file is
// refused). Runs in one transaction, in a file of its own beside `keyPath`
// that is renamed to `keyPath` once complete; on any failure that file is
// removed and the error is thrown (keydb::KeyError from the key,
// FormatError from reading the data), so `keyPath` holds a whole key
// or nothing.
// `maxRanges`: the most ranges a numeric character without key states is
// cut into.
ImportReport importDelta(const std::filesystem::path& dir, const std::filesystem::path& keyPath,
                         const ImportProgress& progress = {},
                         std::size_t maxRanges = kDefaultMaxRanges);

// Writes an already read data set into an open, empty key, in one
// transaction that rolls back on failure.
ImportReport writeDeltaKey(const DeltaDataset& data, keydb::KeyDatabase& db,
                           const ImportProgress& progress = {},
                           std::size_t maxRanges = kDefaultMaxRanges);

}  // namespace tarsel::formats
