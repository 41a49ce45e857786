// Two tarsel-key processes on one key: a compact and a command that writes
// beside it. Whatever the timing, the writer is either refused as "in use"
// or its change is in the key afterwards, and the key stays sound.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "keydb/import_leftovers.h"
#include "keydb/key_database.h"

namespace tarsel::cli {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One tarsel-key process with its standard error in a file.
class Process {
public:
    Process(std::vector<std::string> words, fs::path err) : m_err(std::move(err)) {
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, m_err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        words.insert(words.begin(), TARSEL_KEY_BINARY);
        std::vector<char*> argv;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_pid, TARSEL_KEY_BINARY, &files, nullptr, argv.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&files);
    }
    bool running() {
        if (m_done) return false;
        int raw = 0;
        if (waitpid(m_pid, &raw, WNOHANG) == m_pid) finish(raw);
        return !m_done;
    }
    int wait() {
        if (!m_done) {
            int raw = 0;
            waitpid(m_pid, &raw, 0);
            finish(raw);
        }
        return m_status;
    }
    std::string err() const { return slurp(m_err); }
    bool stop() { return running() && kill(m_pid, SIGSTOP) == 0; }
    bool killNow() { return running() && kill(m_pid, SIGKILL) == 0; }
    void resume() { kill(m_pid, SIGCONT); }
    bool started() const { return m_pid > 0; }

private:
    void finish(int raw) {
        m_done = true;
        m_status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    pid_t m_pid = -1;
    fs::path m_err;
    bool m_done = false;
    int m_status = -1;
};

// Whether a compact's copy of k.mdb ("k.mdb.compact-PID") is in `dir`.
bool compactCopyIn(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("k.mdb.compact-")) return true;
    return false;
}

// A key of a few megabytes, so that a compact takes a while: 300 examples
// with a 16 KB picture each, and a question.
void buildKey(const fs::path& path) {
    auto db = keydb::KeyDatabase::create(path);
    keydb::KeyDatabase::Transaction tx(*db);
    db->exec("insert into info (which, title) values (-1, 'question')");
    db->exec(
        "with recursive n(i) as (select 1 union all select i + 1 from n where i < 300) "
        "insert into subi (subno, text, pict) select 1, 'example ' || i, randomblob(16384) "
        "from n");
    tx.commit();
}

// Waits until the directory `watch` watches reports an event for a file
// whose name `matches`; false after `seconds` without one. The watch's mask
// says which events (removed, closed after writing) count.
bool waitForEvent(int watch, const std::function<bool(const std::string&)>& matches, int seconds) {
    alignas(inotify_event) char buf[4096];
    pollfd p{watch, POLLIN, 0};
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
        if (poll(&p, 1, 100) <= 0) continue;
        ssize_t n = read(watch, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
            auto* e = reinterpret_cast<inotify_event*>(buf + at);
            if (e->len > 0 && matches(e->name)) return true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return false;
}

// Waits until a file named `name` is removed (the watch's mask: IN_DELETE).
bool waitForRemoval(int watch, const std::string& name, int seconds) {
    return waitForEvent(
        watch, [&](const std::string& n) { return n == name; }, seconds);
}

// A compact is stopped right after it has closed the key (its WAL file is
// gone) and before the compacted copy has taken the key's name; a writer
// runs to its end meanwhile, and the compact goes on. The writer must be
// refused as "in use", or its change must be in the compacted key.
TEST(TwoProcesses, AWriterInTheMiddleOfACompactIsRefusedOrKeepsItsChange) {
    tarsel::testing::TempDir dir;
    const fs::path key = dir / "k.mdb";
    buildKey(key);
    int caught = 0, refused = 0;
    std::vector<std::string> done;  // titles whose add-question reported success
    for (int attempt = 0; attempt < 40 && caught < 5; ++attempt) {
        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_DELETE), 0);
        Process compact({"compact", key.string()}, dir / "compact.err");
        ASSERT_TRUE(compact.started());
        bool stopped = waitForRemoval(watch, "k.mdb-wal", 20) && compact.stop();
        close(watch);
        // Only a compact stopped before its copy took the key's name counts.
        if (stopped && compactCopyIn(dir.path())) {
            ++caught;
            std::string title = "w" + std::to_string(attempt);
            Process writer({"add-question", key.string(), title}, dir / "writer.err");
            if (writer.wait() == 0) {
                done.push_back(title);
            } else {
                EXPECT_NE(std::string::npos, writer.err().find("in use")) << writer.err();
                ++refused;
            }
        }
        if (stopped) compact.resume();
        EXPECT_EQ(0, compact.wait()) << compact.err();
    }
    ASSERT_GT(caught, 0) << "no compact was stopped between closing the key and renaming";

    auto db = keydb::KeyDatabase::open(key);
    EXPECT_EQ(std::vector<std::string>{}, db->integrityProblems());
    EXPECT_EQ(std::vector<std::string>{}, db->storedQueryProblems());
    std::vector<std::string> lost;
    for (const std::string& title : done) {
        if (db->scalar("select count(*) from info where title = ?", {title}) != 1)
            lost.push_back(title);
    }
    EXPECT_EQ(std::vector<std::string>{}, lost)
        << lost.size() << " of " << done.size() << " changes reported done are gone (" << caught
        << " compacts stopped, " << refused << " writers refused)";
}

}  // namespace
}  // namespace tarsel::cli

namespace tarsel::cli {
namespace {

// The name in `dir` that starts with `prefix`; empty when there is none.
std::string fileStartingWith(const fs::path& dir, const std::string& prefix) {
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(prefix)) return e.path().filename();
    return {};
}

// Waits until a file whose name starts with `prefix` is closed after
// writing (the watch's mask: IN_CLOSE_WRITE).
bool waitForWritten(int watch, const std::string& prefix, int seconds) {
    return waitForEvent(
        watch, [&](const std::string& n) { return n.starts_with(prefix); }, seconds);
}

// A repair of a key whose header is gone reads it through a copy of its
// own; killed then, it leaves the copy, marked as the program's, and the
// next open of a key in that folder removes it.
TEST(TwoProcesses, TheCopyOfAKilledRepairIsALeftoverTheNextOpenRemoves) {
    tarsel::testing::TempDir dir;
    const fs::path key = dir / "k.mdb";
    buildKey(key);
    {
        std::fstream f(key, std::ios::in | std::ios::out | std::ios::binary);
        f.write(std::string(100, 'Z').data(), 100);
    }
    std::string copy;
    for (int attempt = 0; attempt < 20 && copy.empty(); ++attempt) {
        int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_CLOSE_WRITE), 0);
        Process repair({"repair", key.string()}, dir / "repair.err");
        ASSERT_TRUE(repair.started());
        if (waitForWritten(watch, "k.mdb.readable-", 20) && repair.killNow())
            copy = fileStartingWith(dir.path(), "k.mdb.readable-");
        close(watch);
        repair.wait();
        if (copy.empty()) {
            // The repair ended first: put the damaged original back.
            fs::path backup = dir / fileStartingWith(dir.path(), "k.mdb.damaged");
            ASSERT_TRUE(fs::exists(backup));
            fs::rename(backup, key);
        }
    }
    ASSERT_FALSE(copy.empty()) << "no repair was killed while it held its copy";
    EXPECT_TRUE(keydb::hasKeyFileMark(dir / copy));

    keydb::KeyDatabase::create(dir / "other.mdb");
    keydb::KeyDatabase::open(dir / "other.mdb");
    EXPECT_EQ("", fileStartingWith(dir.path(), "k.mdb.readable-"));
    EXPECT_EQ("", fileStartingWith(dir.path(), "k.mdb.repair-"));
    EXPECT_TRUE(fs::exists(key));
}

}  // namespace
}  // namespace tarsel::cli
