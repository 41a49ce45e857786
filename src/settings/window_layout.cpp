/*
 * Turns the words and numbers kept in the settings file into decisions about windows, and window
 * events back into stored values. state() is the shared reading step: the show, reopen, refresh
 * and program-close rules branch on its result, so they act on what the settings hold at that
 * moment. keepOnScreen() stands apart: it works on pixel rectangles and touches no settings.
 */
#include "settings/window_layout.h"

#include <algorithm>

namespace tarsel::settings {

namespace {

// The value of a position key: 0 when empty (the settings file has said
// why), nullopt when it is not a number.
std::optional<long long> positionValue(const SettingsFile& settings, const char* key) {
    const std::string value = settings.getVar(key);
    if (value.empty()) return 0;
    if (!isNumber(value)) return std::nullopt;
    return toNumber(value);
}

// The edges are half-open, so rectangles that merely touch do not intersect: a frame with left
// 1920 misses an area from 0 with width 1920, because 1920 < 1920 is false.
bool intersects(const ScreenRect& a, const ScreenRect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// start moved so that [start, start + length) lies inside [lo, lo + room), or
// starts at lo when it is longer.
int clampInto(int start, int length, int lo, int room) {
    // max() comes last so that lo wins when length exceeds room. With lo 0 and room 1920, start
    // 2000 and length 300 give 1620; length 2500 gives min(2000, -580), which is raised to 0.
    return std::max(lo, std::min(start, lo + room - length));
}

}  // namespace

std::optional<TwipsPosition> WindowLayout::storedPosition(PositionKeys keys) const {
    // Both keys are read before either is tested, so a bad top does not hide the message for a
    // missing left.
    const auto top = positionValue(m_settings, keys.top);
    const auto left = positionValue(m_settings, keys.left);
    if (!top || !left) return std::nullopt;
    return TwipsPosition{*top, *left};
}

void WindowLayout::storePosition(PositionKeys keys, TwipsPosition at) {
    m_settings.setVar(keys.top, at.top);
    m_settings.setVar(keys.left, at.left);
}

WindowState WindowLayout::state(const ListWindowKeys& keys) const {
    const std::string value = m_settings.getVar(keys.state);
    if (value == kStateOpen) return WindowState::Open;
    if (value == kStateIcon) return WindowState::Icon;
    if (value == kStateClosed) return WindowState::Closed;
    return WindowState::None;
}

void WindowLayout::closeRule(const ListWindowKeys& keys, CloseReason reason, TwipsPosition at) {
    switch (reason) {
        case CloseReason::User:
            m_settings.setVar(keys.state, kStateClosed);
            storePosition(keys.position, at);
            return;
        case CloseReason::Program:
            // A "CLOSED" window falls to the default branch and keeps its word, so reopenRule()
            // later answers LeaveClosed for it.
            switch (state(keys)) {
                case WindowState::Open:
                    m_settings.setVar(keys.state, kStateOpen);
                    storePosition(keys.position, at);
                    return;
                case WindowState::Icon:
                    m_settings.setVar(keys.state, kStateIcon);
                    return;
                default:
                    return;
            }
        case CloseReason::Other:
            return;
    }
}

void WindowLayout::resizeRule(const ListWindowKeys& keys, SizeState size) {
    if (size == SizeState::Normal) m_settings.setVar(keys.state, kStateOpen);
    if (size == SizeState::Minimized) m_settings.setVar(keys.state, kStateIcon);
}

ShowAction WindowLayout::showRule(const ListWindowKeys& keys) {
    // The old word decides the answer, so it is read before "OPEN" is stored over it.
    switch (state(keys)) {
        case WindowState::Open:
            return ShowAction::BringToFront;
        case WindowState::Closed:
            m_settings.setVar(keys.state, kStateOpen);
            return ShowAction::Load;
        case WindowState::Icon:
            m_settings.setVar(keys.state, kStateOpen);
            return ShowAction::Restore;
        case WindowState::None:
            break;
    }
    return ShowAction::Nothing;
}

ReopenAction WindowLayout::reopenRule(const ListWindowKeys& keys) const {
    switch (state(keys)) {
        case WindowState::Open:
            return ReopenAction::Show;
        case WindowState::Icon:
            return ReopenAction::ShowMinimized;
        default:
            return ReopenAction::LeaveClosed;
    }
}

bool WindowLayout::refreshRule(const ListWindowKeys& keys) const {
    return state(keys) == WindowState::Open;
}

ScreenRect keepOnScreen(ScreenRect frame, std::span<const ScreenRect> available) {
    if (available.empty()) return frame;
    for (const ScreenRect& area : available) {
        if (intersects(frame, area)) return frame;
    }
    const ScreenRect& area = available.front();
    // Reached only when the frame overlaps no area. Each axis is clamped alone, so a coordinate
    // already within range keeps its value.
    frame.left = clampInto(frame.left, frame.width, area.left, area.width);
    frame.top = clampInto(frame.top, frame.height, area.top, area.height);
    return frame;
}

}  // namespace tarsel::settings
