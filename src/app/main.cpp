// The program tarsel: one copy per user at a time (a second start brings the
// first copy to the front), the settings file named on the command line (or
// the default one, installed from the delivered file on first use), the main
// window loaded and placed, and the event loop. The exit sequence is the main
// window's close.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <filesystem>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "ui/file_chooser.h"
#include "ui/main_window.h"
#include "ui/prompter.h"
#include "ui/single_instance.h"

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("tarsel");

    // A second copy ends at once, before it touches the settings file, and
    // brings the first copy's main window to the front.
    tarsel::ui::SingleInstance instance(tarsel::ui::SingleInstance::defaultBasePath());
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
    window.load();
    window.show();
    return QApplication::exec();
}
