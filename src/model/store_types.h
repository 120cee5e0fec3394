#pragma once
// The plain records the cue store holds besides cues: view state shared by several panels, the follow
// report, and the groups a change notification names.

#include "audio/wave_data.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velvane {

// What changed, so a view repaints only for what it shows. Derived values belong to Project (they
// follow the open cue) and to Selection (the region target follows the multi-selection).
enum class ChangeGroup : unsigned {
    Project = 1u << 0,     // cues, the open cue, meta, versions, file name, dirty, history
    Selection = 1u << 1,   // selected hits and segment, preview cue
    Playhead = 1u << 2,    // playhead, transport, scrub and rehearse signals, follow report
    View = 1u << 3,        // score notes, waves, filmstrip, loop, timeline window and the other view flags
    Preferences = 1u << 4, // machine-local display preferences
    Notice = 1u << 5,      // the transient status message
};

struct ChangeSet {
    unsigned bits = 0;
    [[nodiscard]] bool has(ChangeGroup g) const { return (bits & static_cast<unsigned>(g)) != 0; }
    void add(ChangeGroup g) { bits |= static_cast<unsigned>(g); }
    [[nodiscard]] bool empty() const { return bits == 0; }
};

// What a read left out or changed, named line by line, behind a notice's "(show)": the composer can read
// and copy it.
struct ReadReport {
    std::string title;
    std::vector<std::string> lines;
    friend bool operator==(const ReadReport&, const ReadReport&) = default;
};

enum class ScrubMode { Frame, Beat, Bar };

struct FilmstripTile {
    double t = 0; // seconds into the video file
    std::string url;
};

struct Filmstrip {
    std::vector<FilmstripTile> tiles;
};

struct WatchedScore {
    std::string name;
};

struct LoopRegion {
    double start = 0; // seconds
    double end = 0;
    friend bool operator==(const LoopRegion&, const LoopRegion&) = default;
};

struct TimelineWindow {
    double start = 0; // seconds
    double span = 30;
};

// The timeline's navigation, registered while the timeline exists so that scrolling over another
// view of the same window (the score view) moves the timeline exactly as scrolling over it does.
struct TimelineNav {
    std::function<void(double px)> panBy;
    std::function<void(double x, double factor)> zoomAt;
};

struct FollowTarget {
    bool playing = false;
    double seconds = 0;
    std::int64_t seq = 0;
    double epochMs = 0;
};

} // namespace velvane
