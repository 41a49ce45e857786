// The program-wide state of an open key: the connection, the three shared
// record lists (questions over qstset, solutions over solset, links over
// lnkset) and the identification run on it. It lives from the after-open step
// to Close; no key is open exactly when there is no OpenKey (and the key path
// is empty).
//
// Destruction order matters: the run session and the record lists go before
// the connection they borrow.
#pragma once

#include <memory>
#include <string>

#include "keydb/key_database.h"
#include "keydb/record_list.h"
#include "run/run_session.h"

namespace tarsel::app {

struct OpenKey {
    std::unique_ptr<keydb::KeyDatabase> db;
    std::unique_ptr<keydb::RecordList> questions;
    std::unique_ptr<keydb::RecordList> solutions;
    std::unique_ptr<keydb::RecordList> links;
    std::unique_ptr<run::RunSession> run;

    ~OpenKey() {
        run.reset();
        links.reset();
        solutions.reset();
        questions.reset();
        db.reset();
    }
};

}  // namespace tarsel::app
