#pragma once
// The machine-local display preferences: their storage keys, defaults, the rules their setters apply,
// and how each is read back. Booleans are stored as "1"/"0", numbers as decimal text.

#include "model/platform.h"

#include <optional>
#include <string>

namespace velvane {

enum class CurveSnap { Whole, Dec };
enum class CurveBendMode { Pinned, Free };

// The interface scale: a number, or "auto" (follow the screen).
struct UiScale {
    bool automatic = false;
    double value = 1;
    friend bool operator==(const UiScale&, const UiScale&) = default;
};

struct DisplayPrefs {
    bool showFilm = false;
    int filmH = 52;
    UiScale uiScale;
    std::optional<int> viewerH; // none: the shell's default cap
    double workSplit = 0.5;
    int musicLaneH = 64;
    int rollH = 88;
    bool tempoLane = false;
    bool showWave = true;
    std::optional<std::string> clickSinkId; // none: the system's default output
    CurveSnap curveSnap = CurveSnap::Whole;
    CurveBendMode curveBendMode = CurveBendMode::Pinned;
    bool showNotes = true;
    bool feetFrames = false;
    friend bool operator==(const DisplayPrefs&, const DisplayPrefs&) = default;
};

namespace prefkey {
inline constexpr const char* SHOW_FILM = "vl:showFilm";
inline constexpr const char* FILM_H = "vl:filmH";
inline constexpr const char* UI_SCALE = "vl:uiScale";
inline constexpr const char* VIEWER_H = "vl:viewerH";
inline constexpr const char* WORK_SPLIT = "vl:workSplit";
inline constexpr const char* MUSIC_LANE_H = "vl:musicLaneH";
inline constexpr const char* ROLL_H = "vl:rollH";
inline constexpr const char* TEMPO_LANE = "vl:tempoLane";
inline constexpr const char* SHOW_WAVE = "vl:showWave";
inline constexpr const char* CLICK_SINK = "vl:clickSink";
inline constexpr const char* CURVE_SNAP = "vl:curveSnap";
inline constexpr const char* CURVE_BEND = "vl:curveBend";
inline constexpr const char* SHOW_NOTES = "vl:showNotes";
inline constexpr const char* FEET_FRAMES = "vl:feetFrames";
} // namespace prefkey

// Every value from storage, each falling back to its default; no storage gives the defaults.
[[nodiscard]] DisplayPrefs readDisplayPrefs(Preferences* storage);

// The setters' rules: what a requested value becomes before it is kept and stored.
[[nodiscard]] int ruleFilmH(double px);                                 // rounded, 36-120
[[nodiscard]] int ruleMusicLaneH(double px);                            // rounded, 40-140
[[nodiscard]] int ruleRollH(double px);                                 // rounded, 56-200
[[nodiscard]] double ruleWorkSplit(double fraction);                    // 0.25-0.75, not rounded
[[nodiscard]] std::optional<int> ruleViewerH(std::optional<double> px); // rounded

// The stored text of a value: "1"/"0", shortest decimal, "auto", "null".
[[nodiscard]] std::string prefBoolText(bool on);
[[nodiscard]] std::string prefNumberText(double value);
[[nodiscard]] std::string prefUiScaleText(const UiScale& scale);

// A dragged tempo to the curve's snap: a whole number, or one decimal.
[[nodiscard]] double snapCurveTempo(double tempo, CurveSnap snap);

} // namespace velvane
