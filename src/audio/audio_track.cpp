/*
 * Plays one buffer through engine voices and works out its position from the engine's clock
 * instead of asking the voice. Each start stores an anchor, the clock time paired with the buffer
 * offset, and playing() and position() extrapolate from it. sync() compares that position with the
 * wanted one and starts, restarts or stops the voice. A blip is a second, separate voice that
 * leaves the anchor alone.
 */
#include "audio/audio_track.h"

#include <cmath>

namespace velvane {

namespace {
// A wanted position further than this before the buffer's start means the track's start lies ahead: stay
// silent.
constexpr double kStartLeadIn = 0.02;
} // namespace

AudioTrack::AudioTrack(AudioEngine* engine, AudioBus bus) : engine_(engine), bus_(bus) {}

void AudioTrack::setBuffer(AudioBufferPtr buffer) {
    // Both voices must be stopped before retire(), which counts on their stop commands having been
    // sent ahead of it.
    stop();
    stopBlip();
    if (engine_ != nullptr) engine_->retire(std::move(buffer_));
    buffer_ = std::move(buffer);
}

bool AudioTrack::playing() {
    // The source ending by itself: the buffer has run out since the last start.
    if (playing_ && engine_ != nullptr && anchorOffset_ + (engine_->now() - anchorCtxTime_) >= duration()) {
        // Asking is what notices the end: started at 3.0 s in a 10 s buffer, the track turns to
        // not playing once the clock has advanced 7 s.
        playing_ = false;
        source_.reset();
    }
    return playing_;
}

double AudioTrack::position() {
    if (!playing()) return -1.0;
    return anchorOffset_ + (engine_->now() - anchorCtxTime_);
}

void AudioTrack::playAt(double offsetSeconds) {
    if (engine_ == nullptr || !buffer_) return;
    engine_->resume();
    stop();
    // Checked after stop(), so a jump past the end also silences the voice that was playing.
    if (offsetSeconds >= duration()) return; // silence past the end is correct
    // sync() lets through positions down to -0.02 s; they start at the buffer's beginning.
    const double offset = std::max(0.0, offsetSeconds);
    source_ = engine_->startBuffer(bus_, buffer_, std::nullopt, offset);
    anchorCtxTime_ = engine_->now();
    anchorOffset_ = offset;
    playing_ = true;
}

void AudioTrack::stop() {
    if (source_ && engine_ != nullptr) engine_->stopVoice(*source_);
    source_.reset();
    playing_ = false;
}

void AudioTrack::sync(double wantedSeconds, double toleranceSeconds) {
    if (!buffer_) return;
    if (wantedSeconds < -kStartLeadIn) {
        if (playing()) stop();
        return;
    }
    if (!playing()) {
        playAt(wantedSeconds);
        return;
    }
    // Small drift is tolerated because a correction cuts the voice and starts another. At position
    // 5.00 with the default 0.06, a wanted 5.05 changes nothing and 5.07 restarts there.
    if (std::abs(position() - wantedSeconds) > toleranceSeconds) playAt(wantedSeconds);
}

void AudioTrack::setMuted(bool muted) {
    muted_ = muted;
    // Muting only turns the bus down; the voice and its anchor run on, so unmuting comes back in
    // at the right place.
    if (engine_ != nullptr) engine_->setBusGain(bus_, muted ? 0.0F : 1.0F);
}

void AudioTrack::stopBlip() {
    if (blipSource_ && engine_ != nullptr) engine_->stopVoice(*blipSource_);
    blipSource_.reset();
}

void AudioTrack::blip(double offsetSeconds, double lengthMs) {
    if (engine_ == nullptr || !buffer_ || muted_ || offsetSeconds < 0 || offsetSeconds >= duration()) return;
    engine_->resume();
    stopBlip();
    blipSource_ = engine_->startBuffer(bus_, buffer_, std::nullopt, offsetSeconds, lengthMs / 1000.0);
}

std::optional<WaveData> AudioTrack::peaks(int buckets) const {
    if (!buffer_) return std::nullopt;
    return bufferPeaks(*buffer_, buckets);
}

std::optional<double> engineNow(const AudioEngine* engine) {
    if (engine == nullptr || !engine->running()) return std::nullopt;
    return engine->now();
}

void engineSetBuffer(AudioTracks& tracks, AudioBufferPtr buffer) { tracks.videoTrack.setBuffer(std::move(buffer)); }
void engineSync(AudioTracks& tracks, double wantedSeconds, double toleranceSeconds) {
    tracks.videoTrack.sync(wantedSeconds, toleranceSeconds);
}
void engineStop(AudioTracks& tracks) { tracks.videoTrack.stop(); }
void engineSetMuted(AudioTracks& tracks, bool muted) { tracks.videoTrack.setMuted(muted); }
void engineBlip(AudioTracks& tracks, double offsetSeconds, double lengthMs) {
    tracks.videoTrack.blip(offsetSeconds, lengthMs);
}

} // namespace velvane
