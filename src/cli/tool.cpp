#include "cli/tool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

#include "cli/tool_commands.h"
#include "formats/file_bytes.h"
#include "formats/picture_fit.h"

namespace tarsel::cli {

namespace fs = std::filesystem;
using keydb::KeyDatabase;

const Handler* CommandRegistry::chosen() const {
    for (const auto& [sub, handler] : m_handlers)
        if (sub->parsed()) return &handler;
    return nullptr;
}

namespace {

const CLI::Validator kRecordNumber(
    [](std::string& value) -> std::string {
        const std::string kMax = std::to_string(std::numeric_limits<std::int64_t>::max());
        bool digits = !value.empty() && std::all_of(value.begin(), value.end(),
                                                    [](char c) { return c >= '0' && c <= '9'; });
        bool ok = digits && (value == "0" || value[0] != '0') &&
                  (value.size() < kMax.size() || (value.size() == kMax.size() && value <= kMax));
        if (ok) return {};
        return "not a record number: \"" + value + "\"";
    },
    "RECNO");

}  // namespace

CLI::Option* addRecordNumber(CLI::App* sub, const std::string& name, std::int64_t& value,
                             const std::string& description) {
    return sub->add_option(name, value, description)->check(kRecordNumber);
}

CLI::Option* addRecordNumber(CLI::App* sub, const std::string& name,
                             std::vector<std::int64_t>& values, const std::string& description) {
    return sub->add_option(name, values, description)->check(kRecordNumber);
}

CLI::Option* addKeyOption(CLI::App* sub, std::string& key) {
    return sub->add_option("KEY", key, "key file")
        ->required()
        ->check(CLI::Validator(
            [](const std::string& path) {
                return path.empty() ? std::string("the key file's path is empty") : std::string();
            },
            "PATH"));
}

ToolError namingFile(const std::string& path, const std::exception& e) {
    std::string message = e.what();
    if (message.find(path) != std::string::npos) return ToolError(message);
    return ToolError(path + ": " + message);
}

void requireKeyFile(const std::string& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) throw ToolError("No key file " + path);
    if (fs::is_directory(path, ec)) throw ToolError(path + " is a directory, not a key file");
}

void addKeyCommand(CLI::App& app, CommandRegistry& registry, const std::string& name,
                   const std::string& description, KeyHandler handler) {
    auto key = std::make_shared<std::string>();
    auto* sub = app.add_subcommand(name, description);
    addKeyOption(sub, *key);
    registry.add(sub, [key, handler = std::move(handler)](ToolIo& io) { handler(io, *key); });
}

std::unique_ptr<KeyDatabase> openKey(const std::string& path) {
    requireKeyFile(path);
    return onKeyFile(path, [&] { return KeyDatabase::open(path); });
}

std::unique_ptr<KeyDatabase> openKeyToRead(const std::string& path) {
    requireKeyFile(path);
    return onKeyFile(path, [&] { return KeyDatabase::openToRead(path); });
}

keydb::Blob readPicture(const std::string& path) {
    const std::string bytes = formats::readWholeFile(path, formats::kMaxPictureBytes);
    std::string problem;
    auto png = formats::pictureToStore(
        std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()), problem);
    if (!png) throw ToolError(path + " is " + problem);
    return std::move(*png);
}

void requireQuestion(KeyDatabase& db, std::int64_t recno) {
    if (keydb::recordKind(db, recno) != keydb::RecordKind::Question)
        throw ToolError("Record " + std::to_string(recno) + " is not a question");
}

namespace {

const char* const kToolDescription =
    "tarsel-key: build identification keys, run identifications, check, compact and repair key "
    "files, import keys from DELTA, SDD and CSV data and export them to CSV, SDD, DELTA and a "
    "web page";

const char* const kToolFooter =
    "A key that cannot be written (its file or its folder is read-only, or it lies on a\n"
    "read-only medium) is read into memory by the commands that only read it: info, list,\n"
    "counts, best, identify, why, differences, check and the exports; the commands that\n"
    "change a key or keep a run in it refuse it.\n"
    "\n"
    "best and identify take --rule spread (the default: the question whose open links show the\n"
    "most examples; it asks while any link is open, to go through what the key says), --rule\n"
    "fewest (the question whose answer leaves the fewest solutions on average; it asks only\n"
    "questions that can still narrow the run down, and needs about half as many) or --rule\n"
    "ahead (fewest played ahead for every solution still possible; about a tenth fewer\n"
    "questions again on keys of many close solutions, each a moment longer). Each subcommand\n"
    "has --help.";

}  // namespace

int runTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
            std::ostream& err) {
    CLI::App app{kToolDescription, "tarsel-key"};
    app.set_version_flag("--version", std::string("tarsel-key ") + TARSEL_VERSION,
                         "print the version and exit");
    app.footer(kToolFooter);
    app.require_subcommand(1);
    app.fallthrough();
    bool json = false;
    app.add_flag("--json", json, "write results as JSON instead of tab-separated lines");
    CommandRegistry registry;
    addKeyCommands(app, registry);
    addRunCommands(app, registry);
    addExplainCommands(app, registry);
    addFileCommands(app, registry);

    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& e) {
        // --help and --version are a success; every refused command line is
        // status 2.
        return app.exit(e, out, err) == 0 ? 0 : 2;
    }
    const Handler* handler = registry.chosen();
    if (!handler) {
        err << "tarsel-key: no subcommand given (see --help)\n";
        return 2;
    }
    ToolIo io{in, out, err, json ? OutputFormat::Json : OutputFormat::Tsv};
    auto fail = [&](const std::exception& e, int status) {
        out.flush();
        err << "tarsel-key: " << terminalText(e.what()) << '\n';
        return status;
    };
    try {
        (*handler)(io);
        out.flush();
        return 0;
    } catch (const ToolError& e) {
        return fail(e, e.status());
    } catch (const std::exception& e) {
        return fail(e, 1);  // key errors and the data's, each with its own message
    }
}

}  // namespace tarsel::cli
