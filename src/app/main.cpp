// The program tarsel: one copy per user at a time (a second start brings the
// first copy to the front), the settings file named on the command line (or
// the default one, installed from the delivered file on first use), the main
// window loaded and placed, and the event loop. The exit sequence is the main
// window's close.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/single_instance.h"
#include "settings/settings_file.h"
#include "ui/file_chooser.h"
#include "ui/main_window.h"
#include "ui/prompter.h"

namespace {

// The data directory (delivered settings, help, cursors, sample keys): the
// installed share/tarsel beside the program's bin directory; when the program
// runs from its build, the build's data directory (the sample key is built
// there), or else the source tree's data folder.
std::filesystem::path dataDirectory() {
    const QDir installed(QCoreApplication::applicationDirPath() + "/../share/tarsel");
    if (QFileInfo::exists(installed.filePath("tarsel.ini"))) {
        return installed.canonicalPath().toStdString();
    }
    const std::filesystem::path build = TARSEL_BUILD_DATA_DIR;
    if (std::filesystem::exists(build / "tarsel.hlp")) return build;
    return TARSEL_SOURCE_DATA_DIR;
}

const char* const kUsage =
    "Usage: tarsel [SETTINGS-FILE]\n"
    "Builds identification keys and runs identifications with them: a key is one file of\n"
    "questions, their examples, the solutions to identify and the links between them.\n"
    "\n"
    "The whole argument text names the settings file to read; with none, the settings are\n"
    "$XDG_CONFIG_HOME/tarsel/tarsel.ini (~/.config/tarsel/tarsel.ini), made from the\n"
    "delivered settings on first use. Only one copy runs per user: starting it again brings\n"
    "the running one to the front. Help > Help in the program opens the user's help; the\n"
    "command-line tool tarsel-key works on the same key files.\n"
    "\n"
    "Options (each alone on the command line; ./--help names a settings file called --help):\n"
    "  -h, --help     print this help and exit\n"
    "      --version  print the version and exit\n";

// --help and --version, alone on the command line, are answered on standard
// output before anything else starts (no display is needed); anything else is
// the settings path.
std::optional<int> answerOption(int argc, char** argv) {
    if (argc != 2) return std::nullopt;
    const std::string_view arg = argv[1];
    if (arg == "--version") {
        std::fputs("tarsel " TARSEL_VERSION "\n", stdout);
    } else if (arg == "--help" || arg == "-h") {
        std::fputs(kUsage, stdout);
    } else {
        return std::nullopt;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = answerOption(argc, argv)) return *status;
    QApplication app(argc, argv);
    QApplication::setApplicationName("tarsel");

    // A second copy ends at once, before it touches the settings file, and
    // brings the first copy's main window to the front.
    tarsel::app::SingleInstance instance(tarsel::app::SingleInstance::defaultBasePath());
    if (!instance.claim()) return 0;

    // Qt has taken its own options out of argv; the rest is the settings path.
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::filesystem::path settingsPath = tarsel::settings::settingsPath(args);
    if (args.empty()) {
        const std::filesystem::path data = dataDirectory();
        tarsel::settings::installDefaultSettings(settingsPath, data / "tarsel.ini", data);
    }

    tarsel::ui::QtPrompter prompter;
    tarsel::ui::QtFileChooser chooser;
    tarsel::settings::SettingsFile settings(settingsPath, prompter);
    tarsel::ui::MainWindow window(settings, prompter, chooser);
    instance.setWindow(&window);
    prompter.setMainWindow(&window);
    chooser.setMainWindow(&window);
    window.load();
    window.show();
    return QApplication::exec();
}
