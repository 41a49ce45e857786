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

void addRepair(CLI::App& app, CommandRegistry& r) {
    addKeyCommand(app, r, "repair",
                  "repair a damaged key file in place, keeping the damaged original beside it",
                  [](ToolIo& io, const std::string& key) {
                      requireKeyFile(key);
                      keydb::RepairReport report =
                          onKeyFile(key, [&] { return keydb::repairKeyFile(key); });
                      for (const auto& p : report.problems)
                          io.err << "tarsel-key: " << terminalText(p) << '\n';
                      if (!report.damaged)
                          io.err << "tarsel-key: the key was not damaged; nothing changed\n";
                      if (!report.backup.empty())
                          io.err << "tarsel-key: the damaged file is kept as "
                                 << report.backup.string() << '\n';
                      RowWriter w(io.out, io.format,
                                  {"table", "kept", "lost", "removed", "kept_without_picture"});
                      for (const auto& t : report.tables)
                          w.row({t.table, t.kept, t.lost, t.removed, t.keptWithoutPicture});
                      w.finish();
                  });
}

}  // namespace

void addKeyFileCommands(CLI::App& app, CommandRegistry& registry) {
    addCompact(app, registry);
    addRepair(app, registry);
}

}  // namespace tarsel::cli
