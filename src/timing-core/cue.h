#pragma once
// The cue: one piece of music to picture, and the lowering of its composer-facing tempo description
// (tempo events at bars, constant or ramping, ramps possibly bent; holds at bar:beat) to the engine's
// segments on the beat axis.
//
// Records keep what was read or typed (a damaged file may hold a bar of 2.5); the compile functions
// normalize on the way in, so callers may pass a cue exactly as the store holds it.

#include "timing-core/bars.h"
#include "timing-core/rates.h"
#include "timing-core/tempo.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

inline constexpr double DEFAULT_TEMPO = 120;
inline constexpr double DEFAULT_TOLERANCE_FRAMES = 2;

struct TempoEvent {
    double startBar = 1;          // bar where the tempo takes effect, >= 1
    std::optional<double> beat;   // beat within the bar, >= 2; none means the downbeat
    double tempo = DEFAULT_TEMPO; // BPM of the cue's beat unit at that position
    bool ramp = false;            // ramps to the next event's tempo
    std::optional<double> bend;   // quadratic control value; 0.5 or none is straight in beats
    friend bool operator==(const TempoEvent&, const TempoEvent&) = default;
};

struct TempoMap {
    std::vector<TempoEvent> events;
    friend bool operator==(const TempoMap&, const TempoMap&) = default;
};

struct HitLock {
    int bar = 1;
    double beat = 1; // 1-based
    friend bool operator==(const HitLock&, const HitLock&) = default;
};

enum class HoldKind { Fermata, Caesura };

struct Hold {
    double bar = 1;
    double beat = 1;
    double seconds = 0;
    std::optional<HoldKind> kind; // none reads as a fermata
    friend bool operator==(const Hold&, const Hold&) = default;
};

struct SyncedStructure {
    std::vector<TimeSignature> timeSignatures;
    std::vector<TempoEvent> tempoEvents;
    std::optional<std::vector<int>> fermataBars;
    int beatUnit = 4;
    friend bool operator==(const SyncedStructure&, const SyncedStructure&) = default;
};

enum class StreamerColor { White, Green, Yellow, Red };

struct HitPoint {
    std::string id; // unique within the cue; supplied by callers, never invented here
    Timecode tc;    // absolute picture timecode at the cue's rate
    std::string label;
    bool important = false;
    std::optional<HitLock> lock;
    std::optional<std::string> note;
    std::optional<int> streamerFeet; // 3, 4 or 5
    std::optional<StreamerColor> streamerColor;
    friend bool operator==(const HitPoint&, const HitPoint&) = default;
};

struct ClickSwitch {
    int bar = 1;
    bool on = true;
    friend bool operator==(const ClickSwitch&, const ClickSwitch&) = default;
};

struct Cue {
    std::string cueNumber;
    std::string name = "Untitled cue";
    std::string notes;
    RateKey rate = RateKey::R24;
    Timecode startTC{1, 0, 0, 0};
    std::optional<Timecode> endTC;
    std::optional<std::vector<ClickSwitch>> clickSwitches; // ascending by bar; none: on from bar 1
    std::vector<TimeSignature> timeSignatures{DEFAULT_TIME_SIGNATURE};
    int beatUnit = 4;
    TempoMap tempo{{TempoEvent{}}};
    double toleranceFrames = DEFAULT_TOLERANCE_FRAMES;
    std::vector<HitPoint> hits;
    std::optional<std::string> videoPath;
    std::optional<Timecode> videoTC;
    std::optional<std::string> musicPath;
    int musicStartBar = 1;
    double musicOffsetSec = 0;
    bool musicLocked = true;
    int videoStartBar = 1;
    std::optional<SyncedStructure> lastSynced;
    std::vector<Hold> holds;
    friend bool operator==(const Cue&, const Cue&) = default;
};

[[nodiscard]] Cue defaultCue();
[[nodiscard]] HitPoint makeHit(std::string id, const Timecode& tc, std::string label = {}, bool important = false,
                               std::optional<HitLock> lock = std::nullopt);
[[nodiscard]] TempoMap constantTempoMap(double tempo);

[[nodiscard]] std::int64_t cueStartFrames(const Cue& cue);
[[nodiscard]] std::int64_t hitRelFrames(const Cue& cue, const HitPoint& hit);
// Real seconds from bar 1's downbeat: the one bridge between picture timecode and the tempo map.
[[nodiscard]] double hitRelSeconds(const Cue& cue, const HitPoint& hit);

[[nodiscard]] std::vector<TempoEvent> sortedTempoEvents(const TempoMap& map);
[[nodiscard]] TempoSegments compileTempo(const TempoMap& map, const std::vector<TimeSignature>& sigs, double beatUnit);
[[nodiscard]] std::vector<BeatHold> compileHolds(const std::vector<Hold>& holds, const std::vector<TimeSignature>& sigs,
                                                 double beatUnit);
// The cue's tempo (or the given map in the cue's meter, for previews), holds woven in.
[[nodiscard]] TempoSegments compileCueTempo(const Cue& cue, const std::optional<TempoMap>& map = std::nullopt);

[[nodiscard]] bool clickOnAtBar(const Cue& cue, int bar);
[[nodiscard]] bool isWarningBar(const Cue& cue, int bar);

} // namespace velvane
