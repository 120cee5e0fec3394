#pragma once
// A decode-ahead thread and a small cache of decoded frames around the playhead. Playing and stepping forward
// find their frame already decoded; stepping backward finds the frames kept behind the playhead.
#include "media/picture_decoder.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace velvane {

struct FrameCacheOptions {
    int aheadFrames = 8;  // decoded past the playhead (a 1080p frame is 6 MB of RGB)
    int behindFrames = 8; // kept before it
};

class FrameCache {
  public:
    FrameCache(std::unique_ptr<PictureDecoder> decoder, FrameCacheOptions options = {});
    ~FrameCache();
    FrameCache(const FrameCache&) = delete;
    FrameCache& operator=(const FrameCache&) = delete;

    [[nodiscard]] const PictureInfo& info() const { return info_; }

    // The frame at this index, decoding it on the caller's thread when the cache lacks it; moves the playhead
    // there.
    [[nodiscard]] RgbFramePtr frameAt(std::int64_t index);
    // The cached frame or null, never waiting; moves the playhead there so the decode thread fetches it.
    [[nodiscard]] RgbFramePtr cachedFrame(std::int64_t index);
    // Whether the frames from index on (up to count, or to the end of the picture) are decoded already.
    [[nodiscard]] bool hasFramesAhead(std::int64_t index, int count) const;
    [[nodiscard]] std::size_t cachedCount() const;

  private:
    void run();
    void moveWindow(std::int64_t index);             // with mutex_ held
    [[nodiscard]] std::int64_t firstMissing() const; // with mutex_ held; -1 when the window is full
    void storeDecoded(RgbFramePtr frame, std::vector<RgbFramePtr>& passed);

    const PictureInfo info_;
    const FrameCacheOptions options_;
    std::mutex decoderMutex_; // one decode at a time: the thread's or a caller's
    std::unique_ptr<PictureDecoder> decoder_;
    mutable std::mutex mutex_; // guards everything below
    std::condition_variable wake_;
    std::map<std::int64_t, RgbFramePtr> frames_;
    std::int64_t playhead_ = 0;
    bool quit_ = false;
    std::thread thread_; // last: started once everything above exists
};

} // namespace velvane
