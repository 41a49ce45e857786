// Shared pieces of the tarsel-key subcommands: the streams and output
// format of one invocation, the error that carries an exit status, the
// registry that maps each CLI11 subcommand to its handler, and helpers for
// opening keys and checking record numbers. Internal to src/cli.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/result_table.h"
#include "keydb/key_database.h"
#include "keydb/key_error.h"
#include "keydb/key_readers.h"
#include "run/run_session.h"
#include "run/tolerance.h"

namespace tarsel::cli {

struct ToolIo {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
    OutputFormat format = OutputFormat::Tsv;
};

// A failure the tool reports with its own message and exit status.
class ToolError : public std::runtime_error {
public:
    explicit ToolError(const std::string& message, int status = 1)
        : std::runtime_error(message), m_status(status) {}
    int status() const { return m_status; }

private:
    int m_status;
};

inline constexpr int kExitNoMoreQuestions = 3;
// A repair that put a key in place but lost rows or kept some only in part.
inline constexpr int kExitRepairedWithLosses = 4;

using Handler = std::function<void(ToolIo&)>;

class CommandRegistry {
public:
    void add(CLI::App* sub, Handler handler) { m_handlers.emplace_back(sub, std::move(handler)); }
    // The handler of the subcommand that was parsed; null when none was.
    const Handler* chosen() const;

private:
    std::vector<std::pair<CLI::App*, Handler>> m_handlers;
};

// new, info, add-question, add-solution, edit-title, add-example, edit-example,
// delete, delete-example, delete-link, link, list
void addKeyCommands(CLI::App& app, CommandRegistry& registry);
// start, answer, skip, clear, counts, best, identify
void addRunCommands(CLI::App& app, CommandRegistry& registry);
// compact, repair (below), check, the imports and the exports
void addFileCommands(CLI::App& app, CommandRegistry& registry);
void addKeyFileCommands(CLI::App& app, CommandRegistry& registry);
// why, differences
void addExplainCommands(CLI::App& app, CommandRegistry& registry);

// The solutions with mismatches in the run the key holds, by record number;
// nullopt when the run has no tolerance (then every solution with a mismatch
// is eliminated).
std::optional<run::MismatchList> runMismatches(keydb::KeyDatabase& db);
// The tolerance of mismatches of the run the key holds (0 for a key never run
// with one).
int runTolerance(keydb::KeyDatabase& db);

// The tool's settings for a run: no switch is on, and Tolerance is `tolerance`.
run::SettingReader toolSettings(int tolerance);

// Adds the KEY positional every subcommand takes first.
CLI::Option* addKeyOption(CLI::App* sub, std::string& key);

// Adds the record-number argument or option `name` (a positional "RECNO",
// or "--branch-of") reading into `value`, one number or a list of them. A
// record number as typed is decimal digits without a sign or a leading zero,
// at most the largest record number there can be; anything else ("", "-0",
// "0x10", "010", "99999999999999999999") is refused with the value as given,
// never read as some other number. Every record number the tool takes goes
// through here.
CLI::Option* addRecordNumber(CLI::App* sub, const std::string& name, std::int64_t& value,
                             const std::string& description);
CLI::Option* addRecordNumber(CLI::App* sub, const std::string& name,
                             std::vector<std::int64_t>& values, const std::string& description);

// Adds a subcommand that takes the key file alone; `handler` gets its path.
using KeyHandler = std::function<void(ToolIo&, const std::string& key)>;
void addKeyCommand(CLI::App& app, CommandRegistry& registry, const std::string& name,
                   const std::string& description, KeyHandler handler);

// `e` as a ToolError whose message names the file `path`.
ToolError namingFile(const std::string& path, const std::exception& e);

// Throws ToolError unless `path` names an existing file that is no directory.
void requireKeyFile(const std::string& path);

// Runs `op` on the key file `path`. A key error whose message does not name
// the file is thrown again as a ToolError that does, so that "file is not a
// database" reads "k.mdb: file is not a database".
template <typename Op>
decltype(auto) onKeyFile(const std::string& path, Op&& op) {
    try {
        return op();
    } catch (const keydb::KeyError& e) {
        throw namingFile(path, e);
    }
}

// Opens an existing key; a missing file is refused with a clear message,
// and so is one that cannot be written ("The key file ... is read-only").
std::unique_ptr<keydb::KeyDatabase> openKey(const std::string& path);
// The same for the commands that only read a key or run it without keeping
// the run (info, list, counts, best, identify, why, differences, the
// exports): a key that cannot be written is read into memory and worked on
// there (KeyDatabase::openToRead).
std::unique_ptr<keydb::KeyDatabase> openKeyToRead(const std::string& path);

// The picture file `path` (PNG, JPEG, BMP, GIF...) as the key stores it: a
// PNG that fits the example picture box as it is, any other scaled into the
// box as the imports' pictures are. A file that is no regular file, too
// large, or no picture is refused.
keydb::Blob readPicture(const std::string& path);

// Throws ToolError unless `recno` is a question.
void requireQuestion(keydb::KeyDatabase& db, std::int64_t recno);

}  // namespace tarsel::cli
