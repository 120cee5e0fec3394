#include "ui/stage/stage_rules.h"

#include "model/cue_store.h"
#include "timing-core/bars.h"
#include "timing-core/rounding.h"
#include "timing-core/tempo_text.h"
#include "ui/format.h"

#include <algorithm>
#include <cmath>

namespace velvane {

double videoStartPlayhead(const CueStore& store) {
    const Cue& cue = store.cue();
    if (cue.videoTC) return tcToSeconds(*cue.videoTC, cue.rate) - tcToSeconds(cue.startTC, cue.rate);
    return store.timeAtBar(cue.videoStartBar);
}

double musicStartSec(const CueStore& store) {
    return store.timeAtBar(store.cue().musicStartBar) + store.cue().musicOffsetSec;
}

StageReadout stageReadout(const CueStore& store) {
    const Cue& cue = store.cue();
    StageReadout out;
    out.timecode = formatTC(store.playheadTC(), cue.rate);
    const double fromPicture = std::max(0.0, store.playheadSec() - videoStartPlayhead(store));
    out.feetFrames = formatFeetFrames(std::floor(secondsToFrames(fromPicture, cue.rate) + 1e-6));
    BarBeat pos = store.playheadPos();
    pos.bar = store.displayBar(pos.bar);
    out.position = formatBarBeat(pos);
    const TimeSignature sig = timeSignatureAtBar(cue.timeSignatures, store.playheadPos().bar);
    const int num = static_cast<int>(sig.numerator);
    const int den = static_cast<int>(sig.denominator);
    double tempo = tempoAtBeat(store.tempoSegments(), store.playheadBeat());
    if (!std::isfinite(tempo)) tempo = DEFAULT_TEMPO;
    const FeltTempo felt = feltTempo(tempo, num, den, cue.beatUnit);
    out.tempo = felt.glyph + "=" + fmtBpm(felt.bpm);
    out.meter = std::to_string(num) + "/" + std::to_string(den);
    return out;
}

CountInPlan countInPlan(double tempoNow, int numerator, int denominator, int beatUnit) {
    const int group = feltGroup(numerator, denominator);
    CountInPlan plan;
    plan.beats = std::max(1, numerator / group);
    const double unitMs = (60000.0 / std::max(1.0, tempoNow)) *
                          (static_cast<double>(beatUnit) / std::max(1, denominator)) * static_cast<double>(group);
    plan.beatSec = std::clamp(unitMs, 150.0, 2500.0) / 1000.0;
    return plan;
}

CountInPlan countInPlanNow(const CueStore& store) {
    const Cue& cue = store.cue();
    const TimeSignature sig = timeSignatureAtBar(cue.timeSignatures, store.playheadPos().bar);
    double tempo = tempoAtBeat(store.tempoSegments(), store.playheadBeat());
    if (!std::isfinite(tempo)) tempo = DEFAULT_TEMPO;
    return countInPlan(tempo, static_cast<int>(sig.numerator), static_cast<int>(sig.denominator), cue.beatUnit);
}

void addTap(TapRun& run, double tapSec, double playheadSec) {
    const bool restart = run.taps.empty() || tapSec - run.taps.back() > 2.5 || tapSec - run.taps.back() < 0.15;
    if (restart) {
        run.taps.assign(1, tapSec);
        run.anchorSec = playheadSec;
        return;
    }
    run.taps.push_back(tapSec);
    if (run.taps.size() > MAX_TAPS) run.taps.erase(run.taps.begin());
}

std::optional<double> tappedTempo(const std::vector<double>& taps) {
    if (taps.size() < 3) return std::nullopt;
    std::vector<double> gaps;
    for (std::size_t i = 1; i < taps.size(); ++i) gaps.push_back(taps[i] - taps[i - 1]);
    std::sort(gaps.begin(), gaps.end());
    const double median = gaps[gaps.size() / 2];
    if (!(median > 0)) return std::nullopt;
    return std::clamp(60.0 / median, 20.0, 400.0);
}

std::optional<RehearseSpan> rehearseSpan(const CueStore& store) {
    const auto& id = store.selectedHitId();
    if (!id) return std::nullopt;
    const auto& reports = store.report().reports;
    const auto r = std::find_if(reports.begin(), reports.end(), [&](const HitReport& h) { return h.hitId == *id; });
    if (r == reports.end()) return std::nullopt;
    const int bar = r->target.bar;
    RehearseSpan span;
    span.start = std::max(0.0, store.timeAtBar(std::max(1, bar - 2)) - REHEARSE_PRE);
    span.end = store.timeAtBar(bar + 1) - REHEARSE_PRE;
    if (r->relSeconds + 0.25 > span.end) span.end = store.timeAtBar(bar + 2) - REHEARSE_PRE;
    span.label = r->label.empty() ? "sync point" : r->label;
    return span;
}

std::optional<HitReport> neighbourHit(const std::vector<HitReport>& reports, double playheadSec, int dir) {
    if (reports.empty()) return std::nullopt;
    std::vector<HitReport> sorted = reports;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const HitReport& a, const HitReport& b) { return a.relSeconds < b.relSeconds; });
    if (dir > 0) {
        for (const HitReport& r : sorted)
            if (r.relSeconds > playheadSec + 0.001) return r;
        return sorted.front();
    }
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        if (it->relSeconds < playheadSec - 0.001) return *it;
    return sorted.back();
}

std::int64_t pictureFrameIndex(double mediaSec, double fps, bool playing) {
    const double frames = std::max(0.0, mediaSec) * fps;
    // The slack absorbs binary rounding of times computed as index / fps.
    return static_cast<std::int64_t>(playing ? std::floor(frames + 1e-6) : roundHalfUp(frames));
}

bool needsRelink(const PictureFaceInputs& in) {
    if (!in.videoPath) return false;
    return in.videoError || (!in.pictureLoaded && in.loadedVideoPath != in.videoPath);
}

PictureFace pictureFace(const PictureFaceInputs& in) {
    if (in.pictureLoaded && !in.videoError) return PictureFace::Picture;
    if (in.codecUnsupported) return PictureFace::CodecNotice;
    if (needsRelink(in)) return PictureFace::Relink;
    if (in.fresh) return PictureFace::Welcome;
    return PictureFace::LoadButton;
}

bool freshSession(const CueStore& store, bool pictureLoaded) {
    return !pictureLoaded && !store.cue().videoPath && store.cue().hits.empty() && store.cues().size() == 1 &&
           !store.dirty();
}

bool isRealFilePath(const std::string& path) { return path.find_first_of("/\\") != std::string::npos; }

double viewerHeight(std::optional<double> userHeight, double windowHeight, bool pictureLoaded) {
    if (userHeight) return *userHeight;
    return std::max(pictureLoaded ? 200.0 : 150.0, std::floor(windowHeight * 0.36));
}

double gripHeight(double pointerBelowTop, double windowHeight) {
    return std::clamp(pointerBelowTop, 120.0, std::max(120.0, windowHeight * 0.8));
}

std::string pickupNote(int videoStartBar) {
    if (videoStartBar > 1)
        return "bars " + std::to_string(2 - videoStartBar) + "…0 play first (video waits), then picture at bar 1";
    return "no pickup: picture starts at bar 1";
}

FollowMirror mirrorFollowReport(const FollowTarget& report, bool masterWasPlaying, bool localPlaying, bool rehearsing,
                                double playheadSec, double nowMs) {
    FollowMirror m;
    if (report.playing) {
        m.rehearseOff = rehearsing;
        if (!localPlaying) {
            m.move = FollowMirror::Move::StartAt;
            m.seconds = std::max(0.0, report.seconds + (nowMs - report.epochMs) / 1000.0);
        }
        return m;
    }
    if (masterWasPlaying && localPlaying) {
        m.move = FollowMirror::Move::StopAt;
        m.seconds = std::max(0.0, report.seconds);
    } else if (!localPlaying && std::abs(playheadSec - report.seconds) > 0.05) {
        m.move = FollowMirror::Move::SeekTo;
        m.seconds = std::max(0.0, report.seconds);
    }
    return m;
}

bool followReportStale(const FollowTarget& report, double nowMs) { return nowMs - report.epochMs > FOLLOW_STALE_MS; }

} // namespace velvane
