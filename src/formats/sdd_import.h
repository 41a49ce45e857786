// The SDD importer: builds a new key from a file of the TDWG Structured
// Descriptive Data standard, version 1.1 (XML, read with pugixml; elements
// are matched by their namespace, http://rs.tdwg.org/UBIF/2006/, whatever
// prefix the file gives it).
//
// Every taxon name becomes a solution (a coded description without one is a
// solution of its own, under its label); a categorical character becomes a
// question whose states are its examples, and a coded description's states
// become links of its taxon. A quantitative character that maps ranges of
// its values to states (its Mappings) asks those ranges, each named after
// the state it maps to or after the range; one without mappings asks ranges
// cut from the descriptions' values (see numeric_ranges.h; a description
// without minimum and maximum gives its mean give or take two standard
// deviations). A description's values link to every range they meet. Text
// and sequence characters are skipped. One label is taken of each element:
// in the data set's language (a taxon's scientific name first), with markup
// removed; titles and names alike are told apart (see title_fit.h).
// Pictures of states (and of a character, for those of its states that have
// none) must be image files beside the SDD file or below its folder; a web
// address names the file at the longest tail of its path found there. Each
// becomes the example's picture, scaled into the picture box.
// Modifiers ("rare", "perhaps") are reported: their states are linked as
// plain states.
#pragma once

#include <filesystem>
#include <string_view>

#include "formats/format_error.h"
#include "formats/import_report.h"
#include "formats/key_matrix.h"
#include "formats/numeric_ranges.h"

namespace tarsel::formats {

// Reads the SDD document `xml` (the file's bytes; `file` names it in
// messages and its folder holds the pictures). Throws FormatError
// when the bytes are no XML, the document is no SDD, or it holds nothing a
// key can be made of (only identification keys, for example).
// `maxRanges`: the most ranges a quantitative character without mappings is
// cut into.
KeyMatrix readSdd(std::string_view xml, const std::filesystem::path& file, ImportLog& log,
                  std::size_t maxRanges = kDefaultMaxRanges);

// Reads `file` and creates the key `keyPath` from it: a whole key, or
// nothing (see importMatrix).
ImportReport importSdd(const std::filesystem::path& file, const std::filesystem::path& keyPath,
                       const ImportProgress& progress = {},
                       std::size_t maxRanges = kDefaultMaxRanges);

}  // namespace tarsel::formats
