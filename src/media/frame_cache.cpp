/*
 * Keeps a window of decoded frames around a playhead, filled ahead by a background thread and on
 * demand by frameAt. Asking for a frame moves the playhead, drops frames outside the window and
 * wakes the thread. mutex_ guards the window state and is not held during a decode, so cached
 * lookups need not wait for one; decoderMutex_ lets one thread at a time use the decoder. Where
 * both are held, decoderMutex_ is taken first.
 */
#include "media/frame_cache.h"

#include <algorithm>

namespace velvane {

FrameCache::FrameCache(std::unique_ptr<PictureDecoder> decoder, FrameCacheOptions options)
    : info_(decoder->info()), options_(options), decoder_(std::move(decoder)), thread_([this] { run(); }) {}

FrameCache::~FrameCache() {
    {
        // Setting quit_ under the lock keeps the thread from missing it between testing its
        // condition and going to sleep. The join then waits out any decode in progress.
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

// Call with mutex_ held. With 10 frames behind and 30 ahead, a playhead at 100 keeps 90 to 130.
void FrameCache::moveWindow(std::int64_t index) {
    playhead_ = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(0, info_.frameCount - 1));
    const std::int64_t low = playhead_ - options_.behindFrames;
    const std::int64_t high = playhead_ + options_.aheadFrames;
    std::erase_if(frames_, [&](const auto& entry) { return entry.first < low || entry.first > high; });
}

// Call with mutex_ held. Searches forward from the playhead, so the frame needed soonest is
// decoded first; -1 means nothing is missing and lets the thread sleep.
std::int64_t FrameCache::firstMissing() const {
    const std::int64_t end = std::min<std::int64_t>(playhead_ + options_.aheadFrames, info_.frameCount - 1);
    for (std::int64_t i = playhead_; i <= end; ++i)
        if (!frames_.contains(i)) return i;
    return -1;
}

void FrameCache::storeDecoded(RgbFramePtr frame, std::vector<RgbFramePtr>& passed) {
    std::lock_guard lock(mutex_);
    // The window is worked out afresh because the playhead may have moved during the decode;
    // frames now outside it are not stored.
    const std::int64_t low = playhead_ - options_.behindFrames;
    const std::int64_t high = playhead_ + options_.aheadFrames;
    for (auto& p : passed)
        if (p->index >= low && p->index <= high) frames_.try_emplace(p->index, std::move(p));
    if (frame && frame->index >= low && frame->index <= high) frames_.try_emplace(frame->index, std::move(frame));
}

RgbFramePtr FrameCache::cachedFrame(std::int64_t index) {
    std::lock_guard lock(mutex_);
    moveWindow(index);
    wake_.notify_one();
    // Looks up the clamped playhead, so an index past the end finds the last frame.
    auto it = frames_.find(playhead_);
    return it == frames_.end() ? nullptr : it->second;
}

RgbFramePtr FrameCache::frameAt(std::int64_t index) {
    if (RgbFramePtr hit = cachedFrame(index)) return hit;
    std::lock_guard decoding(decoderMutex_);
    std::int64_t target = 0;
    {
        std::lock_guard lock(mutex_);
        target = playhead_;
        if (auto it = frames_.find(target); it != frames_.end()) return it->second; // the thread just made it
    }
    std::vector<RgbFramePtr> passed;
    RgbFramePtr frame = decoder_->frameAt(target, target - options_.behindFrames, passed);
    storeDecoded(frame, passed);
    return frame;
}

// Does not move the playhead. Index 5 with count 3 checks frames 5 to 7, cut short at the
// picture's end; an empty range counts as present.
bool FrameCache::hasFramesAhead(std::int64_t index, int count) const {
    std::lock_guard lock(mutex_);
    const std::int64_t end = std::min<std::int64_t>(index + count, info_.frameCount) - 1;
    for (std::int64_t i = std::max<std::int64_t>(0, index); i <= end; ++i)
        if (!frames_.contains(i)) return false;
    return true;
}

std::size_t FrameCache::cachedCount() const {
    std::lock_guard lock(mutex_);
    return frames_.size();
}

void FrameCache::run() {
    for (;;) {
        std::int64_t target = -1;
        std::int64_t keepFrom = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return quit_ || firstMissing() >= 0; });
            if (quit_) return;
            target = firstMissing();
            keepFrom = playhead_ - options_.behindFrames;
        }
        std::lock_guard decoding(decoderMutex_);
        std::vector<RgbFramePtr> passed;
        RgbFramePtr frame = decoder_->frameAt(target, keepFrom, passed);
        if (!frame) {
            // A frame that cannot be decoded must not spin this thread: wait for the playhead to move.
            std::unique_lock lock(mutex_);
            const std::int64_t stuckAt = playhead_;
            wake_.wait(lock, [&] { return quit_ || playhead_ != stuckAt; });
            continue;
        }
        storeDecoded(std::move(frame), passed);
    }
}

} // namespace velvane
