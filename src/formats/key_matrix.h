// The character matrix every interchange format maps to: questions with
// their examples (a text and a picture each), and solutions with the
// examples that hold for them. The SDD and CSV importers read their files
// into a KeyMatrix and write it with importMatrix; the exporters read a key
// into one with readKeyMatrix and write it out in their format, so a key
// read back from any of them compares equal to the key it came from.
//
// A branch of a key becomes its finer examples: each leaf of the branch is
// an example whose text is the path down to it, "coarse: fine".
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "formats/import_report.h"
#include "keydb/key_database.h"

namespace tarsel::formats {

struct MatrixExample {
    std::string text;
    keydb::Blob picture;  // PNG bytes; empty for none
    bool operator==(const MatrixExample&) const = default;
};

struct MatrixQuestion {
    std::string title;
    std::vector<MatrixExample> examples;
    bool operator==(const MatrixQuestion&) const = default;
};

// A link: example `example` of question `question` (indexes into the matrix).
struct MatrixLink {
    std::size_t question = 0;
    std::size_t example = 0;
    auto operator<=>(const MatrixLink&) const = default;
};

struct MatrixSolution {
    std::string title;
    std::vector<MatrixLink> links;        // in ascending order, each once
    std::vector<MatrixExample> examples;  // the solution's own examples, in order
    bool operator==(const MatrixSolution&) const = default;
};

struct KeyMatrix {
    std::vector<MatrixQuestion> questions;
    std::vector<MatrixSolution> solutions;
    bool operator==(const KeyMatrix&) const = default;
};

// The separator of a branch path in a flattened example's text.
inline constexpr const char* kBranchPathSeparator = ": ";

// Writes `matrix` into an open, empty key in one transaction (rolled back
// on failure): titles and texts too long for the key are shortened and
// logged in `log`, whose entries end up in the report.
ImportReport writeMatrixKey(const KeyMatrix& matrix, keydb::KeyDatabase& db, ImportLog& log,
                            const ImportProgress& progress = {});

// Creates the key `keyPath` from `matrix` as every importer does (see
// keydb::buildNewKey): a whole key at `keyPath`, or nothing.
ImportReport importMatrix(const KeyMatrix& matrix, const std::filesystem::path& keyPath,
                          ImportLog& log, const ImportProgress& progress = {});

// The key as a matrix: questions and solutions in record-number order,
// examples in record-number order with branches flattened to their leaves.
// The solutions' own top-level examples come with them. What a matrix cannot
// hold is logged in `log`: links that break the key's rules, links given
// twice.
KeyMatrix readKeyMatrix(keydb::KeyDatabase& db, ImportLog& log);

// Whether `png` is no picture: empty, or the 1 by 1 picture the key stores
// for none.
bool isBlankPicture(const keydb::Blob& png);

}  // namespace tarsel::formats
