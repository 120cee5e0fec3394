/*
 * Stacks the lanes under the staff and answers which part of them a point falls on. laneLayout is
 * the one step here that reads the store; the other functions work from the LaneLayout value it
 * returns, so a layout must be rebuilt after a preference or a lane's content changes.
 */
#include "ui/timeline/timeline_lanes.h"

#include "model/cue_store.h"
#include "ui/timeline/timeline_geometry.h"

#include <algorithm>

namespace velvane {

namespace {
constexpr double GRIP_H = 9;
}

// With musicH 60 the middle is musicTop + 29 and the amplitude 17, so the wave spans musicTop + 12
// to musicTop + 46. Under a height of 46 the amplitude stays at 10.
double LaneLayout::musicMid() const { return musicTop + 10 + (musicH - 22) / 2; }
double LaneLayout::musicAmp() const { return std::max(10.0, (musicH - 26) / 2); }
double LaneLayout::rollBot() const { return rollTop + rollH - 10; }

LaneLayout laneLayout(const CueStore& store) {
    const DisplayPrefs& prefs = store.prefs();
    LaneLayout l;
    l.film = prefs.showFilm && store.filmstrip() && !store.filmstrip()->tiles.empty();
    l.music = store.musicWave().has_value() && !store.musicMuted();
    l.roll = prefs.showNotes && store.scoreNotes() && !store.scoreNotes()->empty();
    double y = tl::LANES_TOP + 8;
    l.filmTop = y;
    l.filmH = prefs.filmH;
    // Only a lane that is on moves y down. One that is off still gets a top and its preferred
    // height, and shares that top with the next lane, so callers must test its flag before using
    // its numbers.
    if (l.film) y += l.filmH;
    l.musicTop = y;
    l.musicH = prefs.musicLaneH;
    if (l.music) y += l.musicH;
    l.rollTop = y;
    l.rollH = prefs.rollH;
    if (l.roll) y += l.rollH;
    l.height = l.any() ? y : tl::BASE_H;
    return l;
}

double laneHeight(const LaneLayout& lanes, LaneKind kind) {
    switch (kind) {
    case LaneKind::Film:
        return lanes.filmH;
    case LaneKind::Music:
        return lanes.musicH;
    case LaneKind::Roll:
        return lanes.rollH;
    }
    return 0;
}

std::optional<LaneKind> laneGripAt(const LaneLayout& lanes, double y) {
    // The grip straddles the line between two bands: with top 200 and height 60 the band ends at
    // 252 and the grip covers 247 up to, but not including, 256.
    const auto in = [&](double top, double h) { return y >= top + h - 13 && y < top + h - 13 + GRIP_H; };
    if (lanes.film && in(lanes.filmTop, lanes.filmH)) return LaneKind::Film;
    if (lanes.music && in(lanes.musicTop, lanes.musicH)) return LaneKind::Music;
    if (lanes.roll && in(lanes.rollTop, lanes.rollH)) return LaneKind::Roll;
    return std::nullopt;
}

BadgeBox musicBadgeBox(const LaneLayout& lanes, double drawingWidth, double textWidth) {
    // Six pixels of padding on each side of the text; the right edge stays at the inner margin, so
    // longer text grows to the left.
    const double w = textWidth + 12;
    return {drawingWidth - tl::PAD - w, lanes.musicTop - 6, w, 16};
}

bool inMusicGrab(const LaneLayout& lanes, double drawingWidth, double x, double y) {
    if (!lanes.music) return false;
    const double top = lanes.musicTop + 8;
    // The area ends at musicH - 12 below the top, one pixel into the grip; zoneAt asks for the
    // grip first, so that pixel resizes.
    return x >= tl::PAD && x <= drawingWidth - tl::PAD && y >= top && y < top + std::max(8.0, lanes.musicH - 20);
}

} // namespace velvane
