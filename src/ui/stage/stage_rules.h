#pragma once
// The stage's rules that need no widget: where the picture and the music sit on the playhead axis, the
// readouts, the count-in's beat, tap tempo, the rehearse span, stepping between sync points and which face
// the picture area shows. Each is a function of the store's values (or of plain numbers), so the transport
// and the picture area only ask and paint.
//
// Terms: the playhead axis is real seconds from bar 1's downbeat; "media time" is seconds into the picture
// file, which starts at `videoStartPlayhead` on that axis (pickup bars play before it).

#include "model/store_types.h"
#include "timing-core/report.h"

#include <optional>
#include <string>
#include <vector>

namespace velvane {

class CueStore;

// The rehearse loop wraps this long before a downbeat: more than the metronome's look-ahead plus a frame and
// a tick, so the downbeat after the wrap is never queued.
inline constexpr double REHEARSE_PRE = 0.4;

// Where the picture's first frame sits: by reel timecode when the cue has one, else at its start bar.
[[nodiscard]] double videoStartPlayhead(const CueStore& store);
// Where the music track starts: its start bar's downbeat plus its offset.
[[nodiscard]] double musicStartSec(const CueStore& store);

struct StageReadout {
    std::string timecode;   // "01:00:09:23"
    std::string feetFrames; // from the first frame of picture: "15+07"
    std::string position;   // display bar: "3|2.50" style of formatBarBeat
    std::string tempo;      // the felt tempo: "♩=120", "♩.=104"
    std::string meter;      // "6/8"
};
[[nodiscard]] StageReadout stageReadout(const CueStore& store);

// One felt bar of count-in clicks at the tempo now.
struct CountInPlan {
    int beats = 1;
    double beatSec = 0.5; // clamped to 0.15-2.5 s
};
[[nodiscard]] CountInPlan countInPlan(double tempoNow, int numerator, int denominator, int beatUnit);
[[nodiscard]] CountInPlan countInPlanNow(const CueStore& store);

// Tap tempo: a run of taps (playhead seconds while playing, wall seconds while stopped).
struct TapRun {
    std::vector<double> taps; // at most 9
    double anchorSec = 0;     // the playhead when the run began
};
inline constexpr std::size_t MAX_TAPS = 9;
// A gap over 2.5 s or under 0.15 s starts a new run at this tap.
void addTap(TapRun& run, double tapSec, double playheadSec);
// From three taps on: 60 / the (upper) median interval, clamped to 20-400; none otherwise.
[[nodiscard]] std::optional<double> tappedTempo(const std::vector<double>& taps);

// The approach to the selected sync point: two bars before its bar, through its bar, wrapping 0.4 s
// before a downbeat.
struct RehearseSpan {
    double start = 0;
    double end = 0;
    std::string label;
};
[[nodiscard]] std::optional<RehearseSpan> rehearseSpan(const CueStore& store);

// The neighbouring sync point (dir +1 next, -1 previous) with wrap-around; none without hits.
[[nodiscard]] std::optional<HitReport> neighbourHit(const std::vector<HitReport>& reports, double playheadSec, int dir);

// The frame to show for a media time: the frame whose interval holds it while playing (what the audio
// clock is sounding); when stopped, the frame the timecode readout names (the readout rounds to the nearest
// frame), so what the composer reads, sees and marks is one frame.
[[nodiscard]] std::int64_t pictureFrameIndex(double mediaSec, double fps, bool playing);

// What the picture area shows, the first that applies.
enum class PictureFace { Picture, CodecNotice, Relink, Welcome, LoadButton };
struct PictureFaceInputs {
    bool pictureLoaded = false; // loaded and not failed
    bool codecUnsupported = false;
    bool videoError = false;
    std::optional<std::string> videoPath;       // the cue's
    std::optional<std::string> loadedVideoPath; // the stage's
    bool fresh = false;
};
[[nodiscard]] bool needsRelink(const PictureFaceInputs& in);
[[nodiscard]] PictureFace pictureFace(const PictureFaceInputs& in);
// No picture, no path, no hits, one cue and nothing unsaved: the welcome screen teaches the flow.
[[nodiscard]] bool freshSession(const CueStore& store, bool pictureLoaded);
// Only paths with a folder in them are reloaded from a project (a bare name could be anywhere).
[[nodiscard]] bool isRealFilePath(const std::string& path);

// The picture area's height in logical pixels: the user's height when set, else at most 36 % of the window
// (at least 200, or 150 with no picture).
[[nodiscard]] double viewerHeight(std::optional<double> userHeight, double windowHeight, bool pictureLoaded);
// A grip drag: the pointer's distance below the area's top, clamped to 120 .. 80 % of the window.
[[nodiscard]] double gripHeight(double pointerBelowTop, double windowHeight);

// Following a notation program: what the local transport does when a new report arrives.
struct FollowMirror {
    enum class Move { None, StartAt, StopAt, SeekTo };
    Move move = Move::None;
    double seconds = 0;       // where the playhead goes
    bool rehearseOff = false; // a playing master owns the transport
};
// `masterWasPlaying`: what the previous report said. A master that merely stays idle never stops local
// playing; one that was scrubbed while both are stopped moves the playhead.
[[nodiscard]] FollowMirror mirrorFollowReport(const FollowTarget& report, bool masterWasPlaying, bool localPlaying,
                                              bool rehearsing, double playheadSec, double nowMs);
// A playing master whose reports stopped this long ago no longer drives: the playhead stops where it is.
inline constexpr double FOLLOW_STALE_MS = 1000;
[[nodiscard]] bool followReportStale(const FollowTarget& report, double nowMs);

// The alignment strip's note on pickup bars.
[[nodiscard]] std::string pickupNote(int videoStartBar);

} // namespace velvane
