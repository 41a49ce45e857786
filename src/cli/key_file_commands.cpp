// Subcommands over the key file utilities: compact and repair.
#include "cli/tool_commands.h"
#include "keydb/key_file.h"

namespace tarsel::cli {

namespace {

void addCompact(CLI::App& app, CommandRegistry& r) {
    addKeyCommand(app, r, "compact",
                  "compact a key file (copied without free space, then renamed into place)",
                  [](ToolIo&, const std::string& key) {
                      requireKeyFile(key);
                      onKeyFile(key, [&] { keydb::compactKeyFile(key); });
                  });
}

// What a repair that did not keep everything lost, one table after another
// ("link: 17712 lost, 3 removed"; "info: up to 230 lost").
std::string lossSummary(const keydb::RepairReport& report) {
    std::string out;
    for (const keydb::TableSalvage& t : report.tables) {
        if (t.whole()) continue;
        std::vector<std::string> parts;
        const std::int64_t counted = t.lost + t.unaccounted;
        if (t.uncounted)
            parts.push_back((counted > 0 ? std::to_string(counted) + " and an unknown number more"
                                         : std::string("an unknown number")) +
                            " lost with the file's missing pages");
        else if (t.unaccounted > 0)
            parts.push_back("up to " + std::to_string(t.lost + t.unaccounted) + " lost");
        else if (t.lost > 0)
            parts.push_back(std::to_string(t.lost) + " lost");
        if (t.removed > 0) parts.push_back(std::to_string(t.removed) + " removed");
        if (t.keptWithoutPicture > 0)
            parts.push_back(std::to_string(t.keptWithoutPicture) + " kept without their picture");
        std::string line = t.table + ":";
        for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? ", " : " ") + parts[i];
        out += (out.empty() ? "" : "; ") + line;
    }
    return out;
}

void repairKey(ToolIo& io, const std::string& key) {
    requireKeyFile(key);
    keydb::RepairReport report = onKeyFile(key, [&] { return keydb::repairKeyFile(key); });
    for (const auto& p : report.problems) io.err << "tarsel-key: " << terminalText(p) << '\n';
    if (!report.damaged) io.err << "tarsel-key: the key was not damaged; nothing changed\n";
    if (!report.backup.empty())
        io.err << "tarsel-key: the damaged file is kept as " << report.backup.string() << '\n';
    RowWriter w(io.out, io.format,
                {"table", "kept", "lost", "removed", "kept_without_picture", "up_to_lost"});
    for (const auto& t : report.tables)
        w.row({t.table, t.kept, t.lost, t.removed, t.keptWithoutPicture, t.lost + t.unaccounted});
    w.finish();
    for (const auto& p : report.unmended)
        io.err << "tarsel-key: not mended: " << terminalText(p) << '\n';
    if (report.clean()) return;
    std::string message = "the key was repaired, but not everything could be saved";
    if (const std::string losses = lossSummary(report); !losses.empty())
        message += " (" + losses + ")";
    if (!report.unmended.empty()) message += "; check still finds problems in the repaired key";
    throw ToolError(message, kExitRepairedWithLosses);
}

void addRepair(CLI::App& app, CommandRegistry& r) {
    addKeyCommand(app, r, "repair",
                  "repair a damaged key file in place, keeping the damaged original beside it; "
                  "exits with status 4 when rows were lost or kept only in part",
                  repairKey);
}

}  // namespace

void addKeyFileCommands(CLI::App& app, CommandRegistry& registry) {
    addCompact(app, registry);
    addRepair(app, registry);
}

}  // namespace tarsel::cli
