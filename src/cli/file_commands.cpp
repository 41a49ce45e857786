// Subcommands over whole key files: check, the imports (import-delta,
// import-sdd, import-csv) and the exports (export-delta, export-sdd,
// export-csv); compact and repair are in key_file_commands.cpp.
#include <array>
#include <csignal>
#include <fstream>

#include "cli/tool_commands.h"
#include "formats/csv_import.h"
#include "formats/delta_import.h"
#include "formats/key_export.h"
#include "formats/sdd_import.h"
#include "formats/web_export.h"
#include "keydb/key_check.h"

namespace tarsel::cli {

namespace fs = std::filesystem;
using formats::CsvOptions;
using formats::ExportFormat;
using formats::exportKey;
using formats::importCsv;
using formats::importDelta;
using formats::ImportProgress;
using formats::ImportReport;
using formats::importSdd;
using formats::ImportStep;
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

// The report of an import or an export: the counts, then each entry.
void printReport(ToolIo& io, const ImportReport& report) {
    ResultTable t({"what", "count", "detail"});
    t.addRow({std::string("solutions"), std::int64_t{report.solutions}, std::string()});
    t.addRow({std::string("questions"), std::int64_t{report.questions}, std::string()});
    t.addRow({std::string("examples"), std::int64_t{report.examples}, std::string()});
    t.addRow({std::string("links"), std::int64_t{report.links}, std::string()});
    for (const auto& e : report.skipped) t.addRow({e.what, std::int64_t{e.count}, e.reason});
    t.print(io.out, io.format);
}

// The whole report into `file`: every entry with every one it names, as
// tab-separated lines or JSON (what the screen's report shortens).
void writeWholeReport(const std::string& file, OutputFormat format, const ImportReport& report) {
    ResultTable t({"what", "count", "reason", "which"});
    t.addRow(
        {std::string("solutions"), std::int64_t{report.solutions}, std::string(), std::string()});
    t.addRow(
        {std::string("questions"), std::int64_t{report.questions}, std::string(), std::string()});
    t.addRow(
        {std::string("examples"), std::int64_t{report.examples}, std::string(), std::string()});
    t.addRow({std::string("links"), std::int64_t{report.links}, std::string(), std::string()});
    for (const auto& e : report.skipped) {
        std::string which;
        for (const auto& w : e.which) which += (which.empty() ? "" : "; ") + w;
        t.addRow({e.what, std::int64_t{e.count}, e.cause, which});
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    if (!out) throw ToolError("Cannot write the report file " + file);
    t.print(out, format);
    out.flush();
    if (!out) throw ToolError("Cannot write the report file " + file);
}

// Runs `import` into the new key `key`, which must not exist, with the
// progress every importer shows on standard error (for imports of at least
// kProgressItems items) and an interrupt that stops it leaving no key; then
// prints the report.
void runImport(ToolIo& io, const std::string& key, const std::string& reportFile,
               const std::function<ImportReport(const ImportProgress&)>& import) {
    if (fs::exists(key)) throw ToolError("The key file " + key + " exists already");
    SignalCatcher signals;
    int lastTenth = -1;
    ImportProgress progress = [&](ImportStep step, int done, int total) {
        if (int sig = signals.caught())
            throw ToolError("The import was interrupted; no key was made", 128 + sig);
        if (step == ImportStep::Indexes) {
            // The items' progress was shown: say what the last pause is.
            if (lastTenth >= 0) io.err << "Making the link indexes over " << total << " links\n";
            return;
        }
        if (total < kProgressItems) return;
        int tenth = done * 10 / total;
        if (tenth == lastTenth) return;
        lastTenth = tenth;
        io.err << "Importing items: " << tenth * 10 << "% (" << done << " of " << total << ")\n";
    };
    ImportReport report = onKeyFile(key, [&] { return import(progress); });
    printReport(io, report);
    if (!reportFile.empty()) writeWholeReport(reportFile, io.format, report);
}

// Opens the key `key`, runs `write` (an export) on it and prints the report.
void runExport(ToolIo& io, const std::string& key,
               const std::function<ImportReport(KeyDatabase&)>& write) {
    auto db = openKeyToRead(key);
    ImportReport report = onKeyFile(key, [&] { return write(*db); });
    printReport(io, report);
}

// What an import subcommand takes: its source (a directory or a file) and
// the new key, and for CSV the cell separator.
struct ImportOpts {
    std::string source, key, report;
    std::size_t ranges = formats::kDefaultMaxRanges;
    CsvOptions csv;
};
using Importer = std::function<ImportReport(const ImportOpts&, const ImportProgress&)>;

// Adds the import subcommand `name`: SOURCE (checked by `sourceCheck`),
// then the new KEY. Returns the subcommand for options of its own.
CLI::App* addImport(CLI::App& app, CommandRegistry& r, const std::shared_ptr<ImportOpts>& o,
                    const std::string& name, const std::string& description,
                    const std::string& sourceName, const std::string& sourceHelp,
                    const CLI::Validator& sourceCheck, Importer import) {
    auto* sub = app.add_subcommand(name, description);
    sub->add_option(sourceName, o->source, sourceHelp)->required()->check(sourceCheck);
    sub->add_option("KEY", o->key, "new key file (an existing file is refused)")->required();
    sub->add_option("--report", o->report,
                    "write the whole report into this file: every entry with every one it names "
                    "(tab-separated, or JSON with --json); the screen shows the short form")
        ->type_name("FILE");
    r.add(sub, [o, import = std::move(import)](ToolIo& io) {
        runImport(io, o->key, o->report, [&](const ImportProgress& p) { return import(*o, p); });
    });
    return sub;
}

// The --separator option of the CSV commands: one character.
void addSeparatorOption(CLI::App* sub, char& separator) {
    sub->add_option_function<std::string>(
           "--separator",
           [&separator](const std::string& s) {
               if (s.size() != 1 || s[0] == '"' || s[0] == ',' || s[0] == ';' || s[0] == '\t' ||
                   s[0] == '\n' || s[0] == '\r')
                   throw CLI::ValidationError(
                       "--separator",
                       "one character other than a quote, comma, semicolon, tab or line end");
               separator = s[0];
           },
           "separator between the examples of one cell (default |)")
        ->type_name("CHAR");
}

// The --ranges option of the DELTA and SDD imports.
void addRangesOption(CLI::App* sub, std::size_t& ranges) {
    sub->add_option("--ranges", ranges,
                    "the most ranges a numeric character without key states (or mappings) is "
                    "cut into (default 8)")
        ->check(CLI::Range(1, 1000))
        ->type_name("N");
}

void addImports(CLI::App& app, CommandRegistry& r) {
    auto delta = std::make_shared<ImportOpts>();
    auto* deltaSub =
        addImport(app, r, delta, "import-delta",
                  "make a new key from the DELTA files specs, chars and items of a directory; "
                  "reports what was made and what was skipped",
                  "DIR", "directory of the DELTA data set", CLI::ExistingDirectory,
                  [](const ImportOpts& o, const ImportProgress& p) {
                      return importDelta(o.source, o.key, p, o.ranges);
                  });
    addRangesOption(deltaSub, delta->ranges);
    auto sdd = std::make_shared<ImportOpts>();
    auto* sddSub = addImport(
        app, r, sdd, "import-sdd",
        "make a new key from an SDD 1.1 file (taxa, categorical characters, coded "
        "descriptions, state pictures beside the file); reports what was made and what was "
        "skipped",
        "FILE", "the SDD file", CLI::ExistingFile,
        [](const ImportOpts& o, const ImportProgress& p) {
            return importSdd(o.source, o.key, p, o.ranges);
        });
    addRangesOption(sddSub, sdd->ranges);
    auto csv = std::make_shared<ImportOpts>();
    auto* sub = addImport(
        app, r, csv, "import-csv",
        "make a new key from a CSV matrix: a header row naming the questions, then one row per "
        "solution, each cell the examples that hold (separated by |); reports what was made",
        "FILE", "the CSV file", CLI::ExistingFile,
        [](const ImportOpts& o, const ImportProgress& p) {
            return importCsv(o.source, o.key, o.csv, p);
        });
    addSeparatorOption(sub, csv->csv.cellSeparator);
}

void addExport(CLI::App& app, CommandRegistry& r, const std::string& name, ExportFormat format,
               const std::string& description, const std::string& targetName,
               const std::string& targetHelp) {
    struct Opts {
        std::string key, target;
        CsvOptions csv;
    };
    auto o = std::make_shared<Opts>();
    auto* sub = app.add_subcommand(name, description);
    addKeyOption(sub, o->key);
    sub->add_option(targetName, o->target, targetHelp)->required();
    if (format == ExportFormat::Csv) addSeparatorOption(sub, o->csv.cellSeparator);
    r.add(sub, [o, format](ToolIo& io) {
        runExport(io, o->key,
                  [&](KeyDatabase& db) { return exportKey(db, format, o->target, o->csv); });
    });
}

void addExportWeb(CLI::App& app, CommandRegistry& r) {
    struct Opts {
        std::string key, dir;
        formats::WebOptions page;
    };
    auto o = std::make_shared<Opts>();
    auto* sub = app.add_subcommand(
        "export-web",
        "write the key as a web page that runs the identification in any browser, from a web "
        "server or from the disk: index.html, its script and style, the key's data and the "
        "pictures as PNG files, in a new folder; reports what was written and what of the key "
        "the page does not show");
    addKeyOption(sub, o->key);
    sub->add_option("DIR", o->dir, "new folder (an existing one is refused)")->required();
    sub->add_option("--title", o->page.title, "the page's title (default: the key's file name)");
    sub->add_option("--credits", o->page.credits, "who made the key, shown on the page");
    sub->add_option("--licence", o->page.licence, "the key's licence, shown on the page");
    sub->add_option("--lang", o->page.lang,
                    "the language of the key's texts, a language tag such as en, de or pt-BR "
                    "(default en)");
    r.add(sub, [o](ToolIo& io) {
        formats::WebOptions page = o->page;
        if (page.title.empty()) page.title = fs::path(o->key).stem().string();
        runExport(io, o->key,
                  [&](KeyDatabase& db) { return formats::exportWeb(db, o->dir, page); });
    });
}

}  // namespace

void addFileCommands(CLI::App& app, CommandRegistry& registry) {
    addKeyFileCommands(app, registry);
    addCheck(app, registry);
    addImports(app, registry);
    addExport(app, registry, "export-delta", ExportFormat::Delta,
              "write the key as a DELTA data set (specs, chars, items) into a directory; "
              "reports what was written and what the format cannot hold",
              "DIR", "directory to write into (made when missing; existing files are refused)");
    addExport(app, registry, "export-sdd", ExportFormat::Sdd,
              "write the key as an SDD 1.1 file, pictures as PNG files in FILE's stem + "
              "_pictures beside it; reports what was written",
              "FILE", "new SDD file (an existing file is refused)");
    addExport(app, registry, "export-csv", ExportFormat::Csv,
              "write the key as a CSV matrix (a row per solution, a column per question); "
              "reports what was written",
              "FILE", "new CSV file (an existing file is refused)");
    addExportWeb(app, registry);
}

}  // namespace tarsel::cli
