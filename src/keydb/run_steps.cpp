/*
 * Keeps a run's steps in the table run_step and computes the fingerprint that ties them to the
 * key's states. Writing replaces the whole list: a header row at position 0, then the steps from
 * 1. Reading relies on that order, since the header must have been seen before a step is accepted.
 */
#include "keydb/run_steps.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <algorithm>

#include "keydb/engine.h"
#include "keydb/key_database.h"
#include "keydb/run_states.h"
#include "keydb/schema.h"

namespace tarsel::keydb {

namespace {

// Position 0 holds the fingerprint (in `example`) and the tolerance (in
// `question`); the steps follow from 1.
constexpr std::int64_t kFingerprintKind = 0;

}  // namespace

std::optional<StoredRunSteps> readRunSteps(KeyDatabase& db) {
    if (!db.tableExists(kRunStepTable)) return std::nullopt;
    auto st = db.prepare(
        "select position, kind, question, example, undone from run_step order by position");
    std::optional<StoredRunSteps> out;
    engineCall([&] {
        while (st->executeStep()) {
            const std::int64_t position = st->getColumn(0).getInt64();
            if (position == 0) {
                // A row at position 0 of another kind is no header, so the result stays empty and
                // the steps after it are dropped as well.
                if (st->getColumn(1).getInt64() != kFingerprintKind) continue;
                if (!out) out.emplace();
                // The column is a signed 64-bit integer; the casts here and in writeRunSteps keep
                // the bits, so a fingerprint of 2^64 - 1 is stored as -1 and comes back whole.
                out->fingerprint = static_cast<std::uint64_t>(st->getColumn(3).getInt64());
                out->tolerance = std::max<std::int64_t>(0, st->getColumn(2).getInt64());
                continue;
            }
            if (!out) continue;  // steps without a fingerprint are no list
            out->steps.push_back({st->getColumn(1).getInt64(), st->getColumn(2).getInt64(),
                                  st->getColumn(3).getInt64(), st->getColumn(4).getInt64() != 0});
        }
    });
    return out;
}

void writeRunSteps(KeyDatabase& db, const StoredRunSteps& steps) {
    if (!db.tableExists(kRunStepTable)) db.exec(createTableStatement(schemaTable(kRunStepTable)));
    // The old rows must go first: position is the primary key, and the new rows use the same
    // numbers again from 0.
    db.exec("delete from run_step");
    auto st = db.prepare(
        "insert into run_step (position, kind, question, example, undone) values (?, ?, ?, ?, ?)");
    auto insert = [&](std::int64_t position, const RunStepRow& r) {
        engineCall([&] {
            bindValues(*st, {position, r.kind, r.question, r.example, std::int64_t{r.undone}});
            st->exec();
            st->reset();
        });
    };
    // With tolerance 1 and two steps the table gets positions 0, 1 and 2, and row 0 has kind 0 and
    // question 1.
    insert(0, {kFingerprintKind, steps.tolerance, static_cast<std::int64_t>(steps.fingerprint),
               false});
    std::int64_t position = 0;
    for (const RunStepRow& r : steps.steps) insert(++position, r);
}

std::uint64_t keyStateFingerprint(KeyDatabase& db) {
    std::uint64_t sum = 0;
    for (const InfoStateRow& r : readInfoStates(db)) {
        sum += stateFingerprint(r.recno, StateColumn::Answ1, r.answ1);
        sum += stateFingerprint(r.recno, StateColumn::Answ2, r.answ2);
    }
    // Adding the terms makes the result independent of row order, and info and link rows can share
    // one sum because the column number goes into each term.
    forEachLinkState(db, [&](const LinkStateRow& l) {
        sum += stateFingerprint(l.recno, StateColumn::Tof, l.tof);
    });
    return sum;
}

}  // namespace tarsel::keydb
