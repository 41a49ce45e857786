// Subcommands over whole key files: check and import-delta (compact and
// repair are in key_file_commands.cpp).
#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>

#include <array>
#include <csignal>

#include "cli/tool_commands.h"
#include "formats/delta_import.h"
#include "keydb/key_check.h"

namespace tarsel::cli {

namespace fs = std::filesystem;
using formats::DeltaImportReport;
using formats::DeltaProgress;
using formats::DeltaStep;
using formats::importDelta;
using keydb::KeyDatabase;

namespace {

// Imports of at least this many items report their progress.
constexpr int kProgressItems = 500;

// Lists every problem of the key: the file's, its stored queries' and each
// row that breaks a rule.
void checkKey(ToolIo& io, const std::string& key) {
    requireKeyFile(key);
    auto db = onKeyFile(key, [&] { return KeyDatabase::openForCheck(key); });
    RowWriter w(io.out, io.format, {"problem", "recno"});
    std::vector<keydb::KeyProblem> problems = onKeyFile(key, [&] { return keydb::checkKey(*db); });
    for (const keydb::KeyProblem& p : problems) w.row({p.problem, p.recno});
    w.finish();
    if (!problems.empty())
        throw ToolError(std::to_string(problems.size()) +
                        (problems.size() == 1 ? " problem found" : " problems found"));
}

void addCheck(CLI::App& app, CommandRegistry& r) {
    addKeyCommand(app, r, "check",
                  "check the key file's integrity and the key's consistency; lists every problem "
                  "and exits with status 1 when there is one",
                  checkKey);
}

// While it lives, an interrupt, a termination or a hang-up only records its
// signal, so that a long import can stop between two items and clean up. A
// signal the program was started to ignore (nohup) stays ignored.
class SignalCatcher {
public:
    SignalCatcher() {
        s_caught = 0;
        for (std::size_t i = 0; i < kSignals.size(); ++i) {
            m_previous[i] = std::signal(kSignals[i], [](int sig) { s_caught = sig; });
            if (m_previous[i] == SIG_IGN) std::signal(kSignals[i], SIG_IGN);
        }
    }
    ~SignalCatcher() {
        for (std::size_t i = 0; i < kSignals.size(); ++i) std::signal(kSignals[i], m_previous[i]);
    }
    SignalCatcher(const SignalCatcher&) = delete;
    SignalCatcher& operator=(const SignalCatcher&) = delete;

    // The signal caught so far; 0 for none.
    int caught() const { return s_caught; }

private:
    static constexpr std::array<int, 3> kSignals = {SIGINT, SIGTERM, SIGHUP};
    static inline volatile std::sig_atomic_t s_caught = 0;
    std::array<void (*)(int), 3> m_previous{};
};

void addImportDelta(CLI::App& app, CommandRegistry& r) {
    struct Opts {
        std::string dir, key;
    };
    auto o = std::make_shared<Opts>();
    auto* sub = app.add_subcommand(
        "import-delta",
        "make a new key from the DELTA files specs, chars and items of a directory; reports "
        "what was made and what was skipped");
    sub->add_option("DIR", o->dir, "directory of the DELTA data set")
        ->required()
        ->check(CLI::ExistingDirectory);
    sub->add_option("KEY", o->key, "new key file (an existing file is refused)")->required();
    r.add(sub, [o](ToolIo& io) {
        if (fs::exists(o->key)) throw ToolError("The key file " + o->key + " exists already");
        SignalCatcher signals;
        int lastTenth = -1;
        DeltaProgress progress = [&](DeltaStep step, int done, int total) {
            if (int sig = signals.caught())
                throw ToolError("The import was interrupted; no key was made", 128 + sig);
            if (step == DeltaStep::Indexes) {
                // The items' progress was shown: say what the last pause is.
                if (lastTenth >= 0)
                    io.err << "Making the link indexes over " << total << " links\n";
                return;
            }
            if (total < kProgressItems) return;
            int tenth = done * 10 / total;
            if (tenth == lastTenth) return;
            lastTenth = tenth;
            io.err << "Importing items: " << tenth * 10 << "% (" << done << " of " << total
                   << ")\n";
        };
        DeltaImportReport report =
            onKeyFile(o->key, [&] { return importDelta(o->dir, o->key, progress); });
        ResultTable t({"what", "count", "detail"});
        t.addRow({std::string("solutions"), std::int64_t{report.solutions}, std::string()});
        t.addRow({std::string("questions"), std::int64_t{report.questions}, std::string()});
        t.addRow({std::string("examples"), std::int64_t{report.examples}, std::string()});
        t.addRow({std::string("links"), std::int64_t{report.links}, std::string()});
        for (const auto& e : report.skipped) t.addRow({e.what, std::int64_t{e.count}, e.reason});
        t.print(io.out, io.format);
    });
}

}  // namespace

void addFileCommands(CLI::App& app, CommandRegistry& registry) {
    addKeyFileCommands(app, registry);
    addCheck(app, registry);
    addImportDelta(app, registry);
}

}  // namespace tarsel::cli
