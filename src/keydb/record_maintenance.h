// Every change the user makes to a key outside the linking dialog: adding
// and retitling questions and solutions, adding and editing examples
// (top-level and in a branch), and deleting examples, questions, solutions
// and single links with their cascades.
//
// The functions take plain record numbers: the windows pass the key of their
// current record. They only write; asking the user first is the windows'
// business (the confirmation texts are below so windows and command line
// share them). Each function is one transaction: it lands whole or throws
// KeyError and leaves the key as it was. No scratch table is used, so none
// can be left behind.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "keydb/key_database.h"
#include "keydb/key_readers.h"

namespace tarsel::keydb {

// Confirmations the windows ask before a delete, in a box titled
// kDeleteBoxTitle with OK and Cancel; anything but OK writes nothing.
inline constexpr std::string_view kDeleteBoxTitle = "Delete";
inline constexpr std::string_view kConfirmDeleteExample = "Destroy record and links?";
inline constexpr std::string_view kConfirmDeleteQuestionOrSolution =
    "Destroy record and all sub records?";
inline constexpr std::string_view kConfirmDeleteLink = "Destroy record";

// The longest title and example text the key accepts (its CHECK rules).
inline constexpr int kMaxTitleLength = 40;
inline constexpr int kMaxTextLength = 255;

// --- titles ---------------------------------------------------------------

// Adds a question or solution with `title` (answ1 and answ2 0); returns its
// record number. A title longer than kMaxTitleLength characters is refused.
std::int64_t addTitle(KeyDatabase& db, RecordKind kind, std::string_view title);

// Sets the title of question or solution `recno`. Throws when there is no
// such record or the title is too long.
void editTitle(KeyDatabase& db, std::int64_t recno, std::string_view title);

// --- pictures -------------------------------------------------------------

// PNG bytes of a 1 by 1 white picture: what an example without a picture
// stores.
inline constexpr std::array<unsigned char, 72> kBlankPicturePng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A,                          // signature
    0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,                          // IHDR
    0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01,                          // 1 x 1
    0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE,                    // 8-bit RGB, crc
    0x00, 0x00, 0x00, 0x0F, 0x49, 0x44, 0x41, 0x54,                          // IDAT
    0x78, 0x01, 0x01, 0x04, 0x00, 0xFB, 0xFF,                                // zlib, stored block
    0x00, 0xFF, 0xFF, 0xFF,                                                  // filter 0, white
    0x05, 0xFE, 0x02, 0xFE, 0x49, 0x66, 0x6E, 0x2B,                          // adler32, crc
    0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82,  // IEND
};

// kBlankPicturePng as a Blob.
Blob blankPicture();

// The picture to store for `picture`: the blank picture when it is empty,
// else `picture` unchanged (PNG bytes from the picture layer).
Blob storedPicture(Blob picture);

// --- examples -------------------------------------------------------------

// Adds a top-level example (lnkgo 0, lnkno 0) owned by question or solution
// `owner`; returns its record number. An empty picture is stored as the
// blank picture. Throws when `owner` is no question or solution, or the text
// is longer than kMaxTextLength characters.
std::int64_t addExample(KeyDatabase& db, std::int64_t owner, std::string_view text,
                        const Blob& picture);

// Adds an example to the branch of example `parent`: the parent's lnkgo
// becomes its own record number; the child gets lnkno = parent, the parent's
// owner as subno, and lnkgo 0. Returns the child's record number. Throws
// when there is no example `parent`.
std::int64_t addBranchExample(KeyDatabase& db, std::int64_t parent, std::string_view text,
                              const Blob& picture);

// Sets text and picture of example `recno` (an empty picture: the blank).
void editExample(KeyDatabase& db, std::int64_t recno, std::string_view text, const Blob& picture);

// --- deletes --------------------------------------------------------------

// What a delete removed; the Links window lowers its row count by `links`.
struct DeleteCounts {
    int examples = 0;
    int links = 0;
    int titles = 0;  // info rows: 1 for a question or solution, else 0
};

// Example `recno` with every branch level below it, and every link whose
// `sub` names any of them. Its parent keeps its lnkgo. Nothing is deleted
// (all counts 0) when there is no such example.
DeleteCounts deleteExample(KeyDatabase& db, std::int64_t recno);

// Question `recno`: all its examples on every branch level, the links that
// name any of them, then the question itself. Throws when `recno` is not a
// question.
DeleteCounts deleteQuestion(KeyDatabase& db, std::int64_t recno);

// Solution `recno`: its own examples on every branch level, every link whose
// `sol` names it, then the solution itself. Throws when `recno` is not a
// solution.
DeleteCounts deleteSolution(KeyDatabase& db, std::int64_t recno);

// The link with record number `linkRecno`; returns the rows deleted (0 or 1).
int deleteLink(KeyDatabase& db, std::int64_t linkRecno);

}  // namespace tarsel::keydb
