#pragma once
// The shell's rules as plain functions: the UI scale and its steps, the preflight count, the coach line,
// and the fixed questions. The window only applies what these answer.

#include "model/display_prefs.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

class CueStore;

inline constexpr std::array<double, 6> SCALE_STEPS{0.75, 0.85, 1, 1.1, 1.25, 1.4};
// The window size the interface is designed for: 100% there under auto-fit.
inline constexpr double DESIGN_W = 1320;
inline constexpr double DESIGN_H = 860;
inline constexpr double MIN_WINDOW_W = 640;
inline constexpr double MIN_WINDOW_H = 480;
// At this window width or less the work row stacks its two columns.
inline constexpr double STACK_BELOW_W = 860;

inline constexpr const char* DISCARD_QUESTION = "You have unsaved changes. Discard them?";
inline constexpr const char* CLOSE_QUESTION = "This project has never been saved to a file. Close "
                                              "anyway?\n(A local snapshot will restore it next launch.)";
inline constexpr const char* UPDATE_FAILED = "Couldn't check for updates right now. Try again later.";

// Room a window manager's title bar and borders take beside a window's own size.
inline constexpr int WINDOW_FRAME_W = 16;
inline constexpr int WINDOW_FRAME_H = 40;

// A rectangle of the desktop, in its logical pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};
// The window's first place on a screen's available area: the design size where it fits with the frame the
// window manager adds, else as much of the area as that frame leaves, centred. The interface then fits
// itself to the window, so every control is on screen.
[[nodiscard]] ScreenRect openingPlacement(const ScreenRect& available);

[[nodiscard]] double effectiveScale(const UiScale& scale, double winW, double winH);
// The next step up (dir > 0) or down from the scale in force.
[[nodiscard]] double stepScale(double current, int dir);
// The whole percentage shown for a scale: 0.9 gives 90.
[[nodiscard]] int scalePercent(double scale);

struct Preflight {
    int offHits = 0;
    int offMust = 0;
};
[[nodiscard]] Preflight preflightCount(const CueStore& store);
// None when every hit lands.
[[nodiscard]] std::optional<std::string> preflightText(const Preflight& p);
// The Export menu's first line and whether it reads as a warning (else good); none when there is nothing.
struct PreflightLine {
    std::string text;
    bool warning = false;
};
[[nodiscard]] std::optional<PreflightLine> preflightLine(const CueStore& store);

[[nodiscard]] std::string coachText(const CueStore& store);

// The file name in the toolbar: the name or "not saved yet", a dot when dirty, cut beyond 32 characters.
[[nodiscard]] std::string toolbarFileName(const std::optional<std::string>& fileName, bool dirty);

// Whether closing must ask first: a dirty project that has never been saved to a file.
[[nodiscard]] bool closeNeedsQuestion(bool dirty, bool hasProjectPath);

// The uncaught-failure detail: "{message} @ {source}:{line}" and, with a trace, its first four lines.
[[nodiscard]] std::string glitchDetail(const std::string& message, const std::string& source, int line,
                                       const std::vector<std::string>& trace);

} // namespace velvane
