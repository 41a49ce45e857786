// The main window's load: the start-up read of the settings file, the help
// association and the placement, and what a bad settings file does to them.
#include "media/help_viewer.h"
#include "ui/twips.h"
#include "ui_fixture.h"

namespace tarsel::testing {
namespace {

struct Startup {
    const char* name;
    const char* settings;  // nullptr: no settings file at all
    const char* boxes;
    bool placed;           // moved to SpecTop/SpecLeft = 1500/3000
    const char* helpFile;  // the association afterwards
};

const Startup kStartups[] = {
    {"sound", "tarselDir=/opt/t\nSpecTop=1500\nSpecLeft=3000\n", "", true, "/opt/t/tarsel.hlp"},
    {"no file", nullptr,
     "Error: Cannot read the settings file @/tarsel.ini: No such file or directory", false, "-"},
    {"position not a number", "tarselDir=/opt/t\nSpecTop=abc\nSpecLeft=3000\n",
     "Error: Invalid argument", false, "/opt/t/tarsel.hlp"},
    {"no tarselDir", "SpecTop=1500\nSpecLeft=3000\n", "tarsel.ini: Variable not found", true,
     "/tarsel.hlp"},
};

TEST(Startup, TheLoadReadsTheSettingsAssociatesHelpAndPlacesTheWindow) {
    for (const Startup& s : kStartups) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        if (s.settings != nullptr) std::ofstream(dir / "tarsel.ini") << s.settings;
        RecordingPrompter prompter;
        ScriptedFileChooser chooser;
        settings::SettingsFile settings(dir / "tarsel.ini", prompter);
        media::HelpViewer::associate("-");
        ui::MainWindow window(settings, prompter, chooser);
        const QPoint designed = window.pos();
        window.load();
        std::string boxes = s.boxes;  // @ stands for the folder
        if (const auto at = boxes.find('@'); at != std::string::npos) {
            boxes.replace(at, 1, dir.path().string());
        }
        EXPECT_EQ(boxes, prompter.take());
        EXPECT_EQ(s.placed ? ui::Twips::point(3000, 1500) : designed, window.pos());
        EXPECT_EQ(s.helpFile, media::HelpViewer::associatedFile().toStdString());
    }
}

}  // namespace
}  // namespace tarsel::testing
