// Typed readers of a key for the windows and the command-line tool: the kind
// of a record, example rows (one example, the examples of an owner, the
// branch under an example), an example's picture, the counts of a key and the
// solutions still possible (a key's problems: key_check.h). The statements
// behind them live here and nowhere else.
//
// All of them read only and borrow the KeyDatabase. An absent record gives
// nullopt (or an empty list); failures throw KeyError with the engine's
// message.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarsel::keydb {

class KeyDatabase;
class RecordList;
using Blob = std::vector<unsigned char>;

// Whether an info row is a question (which = -1) or a solution (which = 0).
enum class RecordKind { Question, Solution };

// The kind of info row `recno`; nullopt when there is no such row.
std::optional<RecordKind> recordKind(KeyDatabase& db, std::int64_t recno);

// One example: a subi row.
struct ExampleRow {
    std::int64_t recno = 0;
    std::int64_t subno = 0;  // its question or solution
    std::int64_t lnkgo = 0;  // > 0: it leads into a branch
    std::int64_t lnkno = 0;  // > 0: the example whose branch holds it
    std::string text;
    Blob picture;  // PNG bytes (the blank picture when it has none drawn)
    // The stored picture's size. One larger than kMaxPictureBytes is no
    // picture this program stores (a stranger's key may hold any bytes):
    // it is not read, and `picture` stays empty.
    std::int64_t pictureBytes = 0;
    bool pictureTooLarge() const;
};

// The largest stored picture read (the program stores pictures of a few
// kilobytes).
inline constexpr std::int64_t kMaxPictureBytes = 64 * 1024 * 1024;

std::optional<ExampleRow> exampleRow(KeyDatabase& db, std::int64_t recno);
// The current row of a list over subi rows (an example list or a branch).
ExampleRow exampleRow(const RecordList& list);

// The top-level examples of question or solution `owner`, in the order of
// the example list (stored query subset).
std::vector<ExampleRow> examplesOf(KeyDatabase& db, std::int64_t owner);
// The branch under example `parent`, in the Branch window's order (text,
// then record number).
std::vector<ExampleRow> branchExamples(KeyDatabase& db, std::int64_t parent);
// The same branch as a record list, for the Branch window.
std::unique_ptr<RecordList> openBranchList(KeyDatabase& db, std::int64_t parent);

// The picture of example `recno`; nullopt when there is no such example.
std::optional<Blob> examplePicture(KeyDatabase& db, std::int64_t recno);

struct KeyCounts {
    std::int64_t questions = 0;
    std::int64_t solutions = 0;
    std::int64_t examples = 0;
    std::int64_t links = 0;
    // A link state or an answer is set: a run has left its states in the key.
    bool runState = false;
};
KeyCounts keyCounts(KeyDatabase& db);

// The titles of the solutions still possible (answ1 0 or 1), by title, then
// record number.
std::vector<std::string> remainingSolutions(KeyDatabase& db);

}  // namespace tarsel::keydb
