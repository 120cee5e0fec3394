// The stage's side of following a notation program: each new report moves the local transport the way the
// master moved (start, stop, scrub); while the master plays, the playback clock chases its position.

#include "model/cue_store.h"
#include "ui/stage/stage.h"

namespace velvane {

void Stage::followReportChanged() {
    const std::optional<FollowTarget>& report = store_.followTarget();
    if (!store_.following() || !report) {
        mirroredSeq_.reset();
        masterWasPlaying_ = false;
        return;
    }
    if (mirroredSeq_ == report->seq) return;
    mirroredSeq_ = report->seq;
    const bool wasPlaying = masterWasPlaying_;
    masterWasPlaying_ = report->playing;
    const double nowMs = static_cast<double>(services_.nowMs ? services_.nowMs() : monotonic_.elapsed());
    const FollowMirror m =
        mirrorFollowReport(*report, wasPlaying, store_.playing(), state_.rehearsing, store_.playheadSec(), nowMs);
    if (m.rehearseOff) state_.rehearsing = false;
    switch (m.move) {
    case FollowMirror::Move::StartAt:
        cancelCountIn();
        store_.seek(m.seconds);
        store_.setPlaying(true);
        break;
    case FollowMirror::Move::StopAt:
        store_.setPlaying(false);
        store_.seek(m.seconds);
        store_.markScrub();
        break;
    case FollowMirror::Move::SeekTo:
        store_.seek(m.seconds);
        store_.markScrub();
        break;
    case FollowMirror::Move::None:
        break;
    }
}

} // namespace velvane
