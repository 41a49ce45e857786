// The rules by which the program remembers its windows in the settings file:
// where each remembered window stands (top and left edge, in twips from the
// screen's top left) and whether each of the three list windows (Questions,
// Solutions, Links) is open ("OPEN"), minimized ("ICON") or closed by the user
// ("CLOSED"). The state key is the only record of whether a list window counts
// as open: the Windows menus, the reopening after a key is opened and the
// refresh after a run step all read the key, never the window.
//
// Nothing here knows a widget: the windows pass their positions in and act on
// the answers. WindowLayout borrows the SettingsFile, which must outlive it;
// every read and write goes through getVar()/setVar(), so a missing or
// malformed key brings up the settings file's own message at each access.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "settings/settings_file.h"

namespace tarsel::settings {

// The settings keys of a window's top and left edge.
struct PositionKeys {
    const char* top;
    const char* left;
};

// The keys of a list window: its state and its position.
struct ListWindowKeys {
    const char* state;
    PositionKeys position;
};

inline constexpr PositionKeys kMainWindowKeys{"SpecTop", "SpecLeft"};
inline constexpr ListWindowKeys kQuestionsWindowKeys{"QuestWindow", {"QuestTop", "QuestLeft"}};
inline constexpr ListWindowKeys kSolutionsWindowKeys{"SolutWindow", {"SolutTop", "SolutLeft"}};
inline constexpr ListWindowKeys kLinksWindowKeys{"LinkWindow", {"LinkTop", "LinkLeft"}};
inline constexpr PositionKeys kTitleEntryKeys{"QSInpTop", "QSInpLeft"};
inline constexpr PositionKeys kExampleEntryKeys{"SpecInpTop", "SpecInpLeft"};
inline constexpr PositionKeys kLinkEntryKeys{"LinkInpTop", "LinkInpLeft"};

// A window's top left corner in twips.
struct TwipsPosition {
    long long top = 0;
    long long left = 0;
    friend bool operator==(const TwipsPosition&, const TwipsPosition&) = default;
};

// The value of a state key: exactly one of the three words, or none of them
// (a missing key, "open" in lower case, anything else).
enum class WindowState { Open, Icon, Closed, None };

inline constexpr const char* kStateOpen = "OPEN";
inline constexpr const char* kStateIcon = "ICON";
inline constexpr const char* kStateClosed = "CLOSED";

// Why a list window is being unloaded.
enum class CloseReason {
    User,     // its own close command
    Program,  // closing the key, or the program's exit
    Other,    // anything else (the system shutting down): nothing is stored
};

// The size state a list window has just entered.
enum class SizeState { Normal, Minimized, Maximized };

// What the Windows menu item of a list window asks of that window.
enum class ShowAction {
    Nothing,       // the state matches none of the three words
    BringToFront,  // "OPEN": to the front, with the focus
    Load,          // "CLOSED": now "OPEN"; load (placed from its keys) and show
    Restore,       // "ICON": now "OPEN"; restore, to the front, with the focus
};

// What reopening the list windows after a key is opened does with one.
enum class ReopenAction { LeaveClosed, Show, ShowMinimized };

class WindowLayout {
public:
    explicit WindowLayout(SettingsFile& settings) : m_settings(settings) {}

    // Place on load: top, then left. An empty value (the settings file has
    // already said why) counts as 0; a value that is not a number gives
    // nullopt: the window stays at its designed place.
    std::optional<TwipsPosition> storedPosition(PositionKeys keys) const;
    // Top first, then left.
    void storePosition(PositionKeys keys, TwipsPosition at);

    WindowState state(const ListWindowKeys& keys) const;

    // The close rule. User: "CLOSED", then the position. Program: an "OPEN"
    // window stores "OPEN" again and its position, an "ICON" one "ICON"
    // again and no position, any other state nothing. Other: nothing.
    void closeRule(const ListWindowKeys& keys, CloseReason reason, TwipsPosition at);
    // The resize rule: normal stores "OPEN", minimized "ICON", maximized
    // nothing.
    void resizeRule(const ListWindowKeys& keys, SizeState size);
    // The Windows menu item: reads the state, stores "OPEN" where the state
    // changes, and says what the window must do.
    ShowAction showRule(const ListWindowKeys& keys);
    // After a key is opened.
    ReopenAction reopenRule(const ListWindowKeys& keys) const;
    // After an answer, a skip or a clear: only an "OPEN" window is refilled.
    bool refreshRule(const ListWindowKeys& keys) const;

private:
    SettingsFile& m_settings;
};

// A rectangle on the screen in pixels (left, top, width, height).
struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// Where a window whose frame is `frame` should stand so that it cannot be
// lost: unchanged when any part of it lies on one of the available screen
// areas (the first is the primary screen's); otherwise moved onto the first
// area, as near its stored place as that allows, its top left corner inside
// the area even when the window is larger. With no area, unchanged.
ScreenRect keepOnScreen(ScreenRect frame, std::span<const ScreenRect> available);

}  // namespace tarsel::settings
