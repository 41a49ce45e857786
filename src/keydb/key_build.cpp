/*
 * Builds a key file from rows and reads a whole key back into memory. buildNewKey opens an empty
 * key under a work name, hands it to the caller's fill function, closes it and moves it into
 * place. Inside fill, a KeyLoader holds one BulkLoad, whose transaction spans the dropping of the
 * link indexes, the inserts and the making of the indexes again. Its prepared statements are
 * reused from row to row, and finish() must come last, or the rows roll back. readKeyContent is
 * independent of all that.
 */
#include "keydb/key_build.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "keydb/engine.h"
#include "keydb/import_leftovers.h"
#include "keydb/key_error.h"
#include "keydb/key_lock.h"
#include "keydb/key_readers.h"
#include "keydb/record_maintenance.h"
#include "keydb/schema.h"
#include "keydb/stored_queries.h"

namespace tarsel::keydb {

namespace fs = std::filesystem;

namespace {

// Errors go into ec and are ignored: some of these files are usually absent, and a throw here
// would replace the error buildNewKey is about to pass on.
void removeKeyFile(const fs::path& path) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        fs::remove(fs::path(path.string() + suffix), ec);
}

}  // namespace

void buildNewKey(const fs::path& keyPath, const std::function<void(KeyDatabase&)>& fill) {
    requireKeyPath(keyPath);
    if (fs::exists(keyPath)) throw KeyError("File already exists: " + keyPath.string());
    // Made under a name of its own beside its place and renamed there once
    // complete: the path never holds a half-made key, not even when the
    // process is killed in the middle. What killed builds left in the
    // directory goes first.
    removeImportLeftovers(keyPath.parent_path());
    fs::path work = importWorkPath(keyPath);
    // Stands outside the try: create refuses a name that is already taken, and a file it did not
    // make must not be removed below.
    auto db = KeyDatabase::create(work);
    try {
        // fill has to commit its own load. If it returns normally after a rollback, the key is
        // still put in place, without those rows.
        fill(*db);
        // Closed before the move, since SQLite normally folds the write-ahead log into the main
        // file when the last connection closes.
        db.reset();
        putKeyInPlace(work, keyPath, Replace::Never);
    } catch (...) {
        db.reset();
        removeKeyFile(work);
        throw;
    }
}

// m_tx starts before the body drops an index, so a failure halfway brings back those already
// dropped. m_tables holds views, not copies: the names must outlive the load.
BulkLoad::BulkLoad(KeyDatabase& db, std::initializer_list<std::string_view> tables)
    : m_db(db), m_tx(db), m_tables(tables) {
    for (std::string_view table : m_tables)
        for (const IndexDef& index : schemaTable(table).indexes)
            m_db.exec(dropIndexStatement(index));
}

void BulkLoad::rebuildIndexes() {
    if (m_indexed) return;
    for (std::string_view name : m_tables) {
        const TableDef& table = schemaTable(name);
        for (const IndexDef& index : table.indexes) m_db.exec(createIndexStatement(table, index));
    }
    m_indexed = true;
}

void BulkLoad::commit() {
    rebuildIndexes();
    m_tx.commit();
}

struct KeyLoader::Impl {
    // Only link loses its indexes; info and subi keep theirs during the load. The statements are
    // declared after load, so they are finalized before an unfinished transaction rolls back.
    explicit Impl(KeyDatabase& d) : db(d), load(d, {"link"}) {}
    KeyDatabase& db;
    BulkLoad load;
    std::unique_ptr<SQLite::Statement> info, subi, branchParent, link;
    const Blob blank = blankPicture();
};

KeyLoader::KeyLoader(KeyDatabase& db) : m(std::make_unique<Impl>(db)) {
    engineCall([&] {
        m->info = db.prepare("insert into info (which, title) values (?, ?)");
        m->subi = db.prepare("insert into subi (subno, lnkno, text, pict) values (?, ?, ?, ?)");
        // The first child of example 7 sets its lnkgo to 7; for later children the lnkgo = 0 test
        // matches no row.
        m->branchParent = db.prepare("update subi set lnkgo = recno where recno = ? and lnkgo = 0");
        m->link = db.prepare("insert into link (qst, sub, sol) values (?, ?, ?)");
    });
}

KeyLoader::~KeyLoader() = default;

namespace {
std::int64_t insertTitle(KeyDatabase& db, SQLite::Statement& st, int which,
                         std::string_view title) {
    try {
        st.bind(1, which);
        st.bind(2, std::string(title));
        st.exec();
        // SQLite refuses new bindings on a statement that has run until it is reset.
        st.reset();
        return db.lastInsertRowid();
    } catch (const SQLite::Exception& e) {
        st.tryReset();  // reset() would throw the same error again
        throw KeyError(e.what());
    }
}
}  // namespace

std::int64_t KeyLoader::addQuestion(std::string_view title) {
    // readKeyContent takes any nonzero which as a question, and 0 as a solution.
    return insertTitle(m->db, *m->info, -1, title);
}

std::int64_t KeyLoader::addSolution(std::string_view title) {
    return insertTitle(m->db, *m->info, 0, title);
}

std::int64_t KeyLoader::addExample(std::int64_t owner, std::string_view text, const Blob& picture,
                                   std::int64_t parent) {
    try {
        // A parent must be added before its branch: the update of a record that is not there
        // changes nothing and raises no error.
        if (parent != 0) {
            m->branchParent->bind(1, static_cast<int64_t>(parent));
            m->branchParent->exec();
            m->branchParent->reset();
        }
        const Blob& pict = picture.empty() ? m->blank : picture;
        m->subi->bind(1, static_cast<int64_t>(owner));
        m->subi->bind(2, static_cast<int64_t>(parent));
        m->subi->bind(3, std::string(text));
        m->subi->bind(4, pict.data(), static_cast<int>(pict.size()));
        m->subi->exec();
        m->subi->reset();
        return m->db.lastInsertRowid();
    } catch (const SQLite::Exception& e) {
        m->subi->tryReset();  // reset() would throw the same error again
        m->branchParent->tryReset();
        throw KeyError(e.what());
    }
}

// Nothing here checks that the three records exist or belong together; the link rules of checkKey
// report those that do not.
void KeyLoader::addLink(std::int64_t question, std::int64_t example, std::int64_t solution) {
    try {
        m->link->bind(1, static_cast<int64_t>(question));
        m->link->bind(2, static_cast<int64_t>(example));
        m->link->bind(3, static_cast<int64_t>(solution));
        m->link->exec();
        m->link->reset();
    } catch (const SQLite::Exception& e) {
        m->link->tryReset();  // reset() would throw the same error again
        throw KeyError(e.what());
    }
}

// Ends the transaction, so rows added afterwards would no longer be covered by the loader's
// rollback.
void KeyLoader::finish() { m->load.commit(); }

KeyContent readKeyContent(KeyDatabase& db) {
    KeyContent out;
    engineCall([&] {
        auto info = db.prepare("select recno, which, title from info order by recno");
        while (info->executeStep())
            out.records.push_back({info->getColumn(0).getInt64(), info->getColumn(1).getInt() != 0,
                                   info->getColumn(2).getString()});
        // A picture over the bound is not read at all (length() reads its
        // size alone).
        auto subi =
            db.prepare("select recno, subno, lnkno, lnkgo, text, case when length(pict) <= " +
                       std::to_string(kMaxPictureBytes) +
                       " then pict end, length(pict) from subi order by recno");
        while (subi->executeStep()) {
            ContentExample e;
            e.recno = subi->getColumn(0).getInt64();
            e.owner = subi->getColumn(1).getInt64();
            e.parent = subi->getColumn(2).getInt64();
            e.opensBranch = subi->getColumn(3).getInt64() != 0;
            e.text = subi->getColumn(4).getString();
            const SQLite::Column pict = subi->getColumn(5);
            const auto* p = static_cast<const unsigned char*>(pict.getBlob());
            // The pointer is null for a picture over the bound, and also for a stored null or an
            // empty blob; picture then stays empty.
            if (p != nullptr) e.picture.assign(p, p + pict.getBytes());
            // Tells an oversized picture from an absent one: one byte over the bound gives true,
            // exactly at the bound false, and a null length reads as 0, so false.
            e.pictureTooLarge = subi->getColumn(6).getInt64() > kMaxPictureBytes;
            out.examples.push_back(std::move(e));
        }
        auto link = db.prepare("select qst, sub, sol from link order by recno");
        while (link->executeStep())
            out.links.push_back({link->getColumn(0).getInt64(), link->getColumn(1).getInt64(),
                                 link->getColumn(2).getInt64()});
    });
    return out;
}

}  // namespace tarsel::keydb
