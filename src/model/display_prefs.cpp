/*
 * Turns stored preference text into a DisplayPrefs and turns single values back into text. Reading
 * starts from the defaults, and a number replaces its default only when its whole text parses, so
 * one damaged entry costs one preference and not the rest. Lane heights and the work split then go
 * through the same rules as a setter's request, which pulls an out-of-range entry back into range
 * on load.
 */
#include "model/display_prefs.h"

#include "timing-core/rounding.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

namespace velvane {
namespace {

// A stored number: absent, "null", unparsable or non-finite gives nothing.
std::optional<double> storedNumber(Preferences* s, const char* key) {
    const std::optional<std::string> text = s->read(key);
    if (!text || *text == "null" || text->empty()) return std::nullopt;
    double v = 0;
    const char* first = text->data();
    const char* last = first + text->size();
    const auto [ptr, ec] = std::from_chars(first, last, v);
    // from_chars stops at the first character it cannot use, so the ptr test is what rejects
    // "52px". It also accepts "inf" and "nan", which the isfinite test turns away.
    if (ec != std::errc() || ptr != last || !std::isfinite(v)) return std::nullopt;
    return v;
}

bool storedIs(Preferences* s, const char* key, std::string_view wanted) {
    const std::optional<std::string> text = s->read(key);
    return text && *text == wanted;
}

// Rounds before clamping, so the result is a whole number inside the limits: with 36 and 120, a
// request of 500 gives 120.
int roundClamp(double px, int lo, int hi) { return std::clamp(saturatingInt(roundHalfUp(px)), lo, hi); }

} // namespace

int ruleFilmH(double px) { return roundClamp(px, 36, 120); }
int ruleMusicLaneH(double px) { return roundClamp(px, 40, 140); }
int ruleRollH(double px) { return roundClamp(px, 56, 200); }
double ruleWorkSplit(double fraction) { return std::clamp(fraction, 0.25, 0.75); }
std::optional<int> ruleViewerH(std::optional<double> px) {
    if (!px || !std::isfinite(*px)) return std::nullopt;
    return saturatingInt(roundHalfUp(*px));
}

std::string prefBoolText(bool on) { return on ? "1" : "0"; }

std::string prefNumberText(double value) {
    // Without a precision, to_chars writes the shortest text that reads back to the same double,
    // which fits in 32 characters.
    char buf[32];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, ptr) : std::string("null");
}

std::string prefUiScaleText(const UiScale& scale) {
    return scale.automatic ? std::string("auto") : prefNumberText(scale.value);
}

// 92.46 becomes 92 under Whole; otherwise it is scaled to 924.6, rounded to 925 and divided back
// to 92.5.
double snapCurveTempo(double tempo, CurveSnap snap) {
    return snap == CurveSnap::Whole ? roundHalfUp(tempo) : roundHalfUp(tempo * 10) / 10;
}

DisplayPrefs readDisplayPrefs(Preferences* s) {
    DisplayPrefs p;
    if (s == nullptr) return p;
    p.showFilm = storedIs(s, prefkey::SHOW_FILM, "1");
    if (auto v = storedNumber(s, prefkey::FILM_H)) p.filmH = ruleFilmH(*v);
    // "auto" is tested first because storedNumber would reject it as text. A number outside 0.5 to
    // 2 is dropped, not clamped: "3" leaves the default scale.
    if (storedIs(s, prefkey::UI_SCALE, "auto")) {
        p.uiScale = UiScale{true, 1};
    } else if (auto v = storedNumber(s, prefkey::UI_SCALE); v && *v >= 0.5 && *v <= 2) {
        p.uiScale = UiScale{false, *v};
    }
    p.viewerH = ruleViewerH(storedNumber(s, prefkey::VIEWER_H));
    if (auto v = storedNumber(s, prefkey::WORK_SPLIT)) p.workSplit = ruleWorkSplit(*v);
    if (auto v = storedNumber(s, prefkey::MUSIC_LANE_H)) p.musicLaneH = ruleMusicLaneH(*v);
    if (auto v = storedNumber(s, prefkey::ROLL_H)) p.rollH = ruleRollH(*v);
    p.tempoLane = storedIs(s, prefkey::TEMPO_LANE, "1");
    // A preference that defaults to on is compared with "0", so absent or unknown text leaves it
    // on; those that default to off are compared with "1" for the same reason.
    p.showWave = !storedIs(s, prefkey::SHOW_WAVE, "0");
    if (auto sink = s->read(prefkey::CLICK_SINK); sink && !sink->empty()) p.clickSinkId = *sink;
    p.curveSnap = storedIs(s, prefkey::CURVE_SNAP, "dec") ? CurveSnap::Dec : CurveSnap::Whole;
    p.curveBendMode = storedIs(s, prefkey::CURVE_BEND, "free") ? CurveBendMode::Free : CurveBendMode::Pinned;
    p.showNotes = !storedIs(s, prefkey::SHOW_NOTES, "0");
    p.feetFrames = storedIs(s, prefkey::FEET_FRAMES, "1");
    return p;
}

} // namespace velvane
