// The steps of an identification run since its Start, kept in the key with
// the states they lead to, so that a step can be taken back (or an earlier
// answer forgotten) by replaying the rest from Start, also after the key was
// closed and opened again. They live in the program's own table run_step
// (schema.h), made the first time a run keeps its steps.
//
// Beside the steps the table holds the fingerprint of the run states (every
// link's tof, every info row's answ1 and answ2) that the steps lead to: a
// key whose states no longer have that fingerprint was changed by someone
// else, and its steps cannot be replayed to its states.
//
// All functions borrow the KeyDatabase; failures throw KeyError with the
// engine's message. writeRunSteps belongs inside the caller's transaction,
// with the states it describes.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace tarsel::keydb {

class KeyDatabase;

struct RunStepRow {
    std::int64_t kind = 0;  // the run's own code for answer, skip, clear
    std::int64_t question = 0;
    std::int64_t example = 0;  // the answer; 0 for the others
    bool undone = false;       // taken back, and not redone yet
    bool operator==(const RunStepRow&) const = default;
};

struct StoredRunSteps {
    std::uint64_t fingerprint = 0;
    std::vector<RunStepRow> steps;  // in the order they were taken
    // The tolerance of mismatches the states were made with (0 in a key kept
    // before there was one).
    std::int64_t tolerance = 0;
};

// The steps the key keeps; nullopt when it keeps none.
std::optional<StoredRunSteps> readRunSteps(KeyDatabase& db);
// Replaces what the key keeps (making the table when missing).
void writeRunSteps(KeyDatabase& db, const StoredRunSteps& steps);

// The fingerprint of a state: what one link's tof, or one info row's answ1
// or answ2, adds to the sum (modulo 2^64) that is the states' fingerprint.
// All states 0 (right after Start) give 0.
enum class StateColumn { Tof = 0, Answ1 = 1, Answ2 = 2 };
inline std::uint64_t stateFingerprint(std::int64_t recno, StateColumn column, std::int64_t value) {
    // splitmix64 of the row and column.
    std::uint64_t z = static_cast<std::uint64_t>(recno) * 4 + static_cast<std::uint64_t>(column) +
                      0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) * static_cast<std::uint64_t>(value);
}

// The fingerprint of every state the key holds now (a pass over all links).
std::uint64_t keyStateFingerprint(KeyDatabase& db);

}  // namespace tarsel::keydb
