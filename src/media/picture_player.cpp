/*
 * Turns clock readings into a picture position and asks the frame cache for the frame there. While
 * playing, the time is anchorTime_ plus the clock's advance since anchorClock_; while paused it is
 * pausedTime_. Reaching the end is noticed only when the time is read, so currentTime changes
 * state, and so can the queries built on it. currentFrame and frameAtIndex share shown_ as the
 * fallback for a frame that is not decoded yet.
 */
#include "media/picture_player.h"

#include <algorithm>

namespace velvane {

PicturePlayer::PicturePlayer(Clock clock, FrameCacheOptions cacheOptions)
    : clock_(std::move(clock)), cacheOptions_(cacheOptions) {}

std::optional<PictureOpenFailure> PicturePlayer::load(const std::string& path) {
    // Unloading first means a failed open leaves no picture loaded, only error_. The metadata
    // listener is kept.
    unload();
    auto opened = PictureDecoder::open(path);
    if (auto* failure = std::get_if<PictureOpenFailure>(&opened)) {
        error_ = *failure;
        return error_;
    }
    cache_ = std::make_unique<FrameCache>(std::move(std::get<std::unique_ptr<PictureDecoder>>(opened)), cacheOptions_);
    if (metadataLoaded_) metadataLoaded_(cache_->info());
    return std::nullopt;
}

void PicturePlayer::unload() {
    cache_.reset();
    error_.reset();
    shown_.reset();
    pausedTime_ = anchorClock_ = anchorTime_ = 0.0;
    paused_ = true;
    ended_ = false;
}

double PicturePlayer::durationSeconds() const {
    // Counted from the frames, not the container's duration: 240 frames at 24 fps end at 10.0.
    return cache_ ? frameStartSeconds(cache_->info().frameCount, cache_->info().frameRate) : 0.0;
}

double PicturePlayer::lastFrameSeconds() const {
    if (!cache_ || cache_->info().frameCount <= 0) return 0.0;
    return frameStartSeconds(cache_->info().frameCount - 1, cache_->info().frameRate);
}

std::int64_t PicturePlayer::indexAt(double seconds) const {
    return cache_ ? frameIndexAt(seconds, cache_->info().frameRate) : 0;
}

double PicturePlayer::currentTime() {
    if (paused_) return pausedTime_;
    const double t = anchorTime_ + (clock_() - anchorClock_);
    if (t >= durationSeconds()) {
        // Playing off the end stops at the end, as a player does.
        pausedTime_ = durationSeconds();
        paused_ = true;
        ended_ = true;
        return pausedTime_;
    }
    return t;
}

void PicturePlayer::setCurrentTime(double seconds) {
    const double t = std::clamp(seconds, 0.0, durationSeconds());
    ended_ = false;
    if (paused_) {
        pausedTime_ = t;
    } else {
        // Both anchors move together; a new time with the old clock reading would count the
        // elapsed play twice.
        anchorTime_ = t;
        anchorClock_ = clock_();
    }
    if (cache_) (void)cache_->cachedFrame(indexAt(t)); // wakes the decode thread at the new place
}

bool PicturePlayer::seeking() {
    if (!cache_) return false;
    return !cache_->hasFramesAhead(indexAt(currentTime()), 1);
}

bool PicturePlayer::ended() {
    (void)currentTime();
    return ended_;
}

bool PicturePlayer::hasEnoughData() {
    if (!cache_) return false;
    // Whole frames, at least one: 24 fps asks for 12, capped below by the configured look-ahead.
    const int halfSecond = std::max(1, static_cast<int>(cache_->info().frameRate.fps() / 2));
    return cache_->hasFramesAhead(indexAt(currentTime()), std::min(halfSecond, cacheOptions_.aheadFrames));
}

bool PicturePlayer::play() {
    if (!cache_) return false;
    if (!paused_) return true;
    if (ended_) pausedTime_ = 0.0; // play after the end starts over, as a player does
    ended_ = false;
    anchorTime_ = pausedTime_;
    anchorClock_ = clock_();
    paused_ = false;
    return true;
}

void PicturePlayer::pause() {
    if (paused_) return;
    // Read before paused_ is set, since currentTime would then return the old pausedTime_.
    pausedTime_ = currentTime();
    paused_ = true;
}

RgbFramePtr PicturePlayer::currentFrame() {
    if (!cache_) return nullptr;
    if (RgbFramePtr frame = cache_->cachedFrame(indexAt(currentTime()))) shown_ = std::move(frame);
    return shown_;
}

RgbFramePtr PicturePlayer::frameAtIndex(std::int64_t index) {
    if (!cache_) return nullptr;
    const std::int64_t last = std::max<std::int64_t>(0, cache_->info().frameCount - 1);
    if (RgbFramePtr frame = cache_->cachedFrame(std::clamp<std::int64_t>(index, 0, last))) shown_ = std::move(frame);
    return shown_;
}

RgbFramePtr PicturePlayer::frameAtTime(double seconds) {
    if (!cache_) return nullptr;
    // Leaves shown_ alone, so an export does not change the fallback picture.
    return cache_->frameAt(indexAt(seconds));
}

} // namespace velvane
