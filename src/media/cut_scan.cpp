/*
 * Walks a picture file from its first frame to its last and returns the frames where a new shot
 * starts. Each decoded frame is shrunk, reduced to luma statistics and compared with its
 * predecessors by the tracker; only these changes are kept, and the cuts are picked from them
 * after the loop. Cancelling or a failed decode ends the loop early, and the changes gathered so
 * far are still judged.
 */
#include "media/cut_scan.h"

#include "media/picture_decoder.h"

#include <algorithm>

namespace velvane {
namespace {

constexpr std::int64_t PROGRESS_EVERY_FRAMES = 24;

} // namespace

std::variant<CutScan, PictureOpenFailure> scanPictureCuts(const std::string& path, const CutOptions& options,
                                                          const std::function<void(const CutScanProgress&)>& progress,
                                                          const std::atomic<bool>* cancel) {
    auto opened = PictureDecoder::open(path);
    if (auto* failure = std::get_if<PictureOpenFailure>(&opened)) return *failure;
    PictureDecoder& decoder = *std::get<std::unique_ptr<PictureDecoder>>(opened);
    CutScan scan;
    scan.info = decoder.info();
    const int width = std::max(1, scan.info.displayWidth);
    const int height = std::max(1, scan.info.displayHeight);
    // A 1920 x 1080 picture is decoded to 480 x 270; a smaller one keeps its size. The height is
    // held at 1 or more because the integer division can reach 0 for very wide pictures.
    if (width > CUT_SCAN_MAX_WIDTH)
        decoder.setOutputSize(CUT_SCAN_MAX_WIDTH, std::max(1, height * CUT_SCAN_MAX_WIDTH / width));
    else
        decoder.setOutputSize(width, height);

    FrameChangeTracker tracker;
    std::vector<FrameChange> changes;
    changes.reserve(static_cast<std::size_t>(std::max<std::int64_t>(0, scan.info.frameCount)));
    while (static_cast<std::int64_t>(changes.size()) < scan.info.frameCount) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) {
            scan.cancelled = true;
            break;
        }
        const RgbFramePtr frame = decoder.nextFrame();
        if (!frame) {
            scan.decodeFailed = true;
            break;
        }
        // One entry per frame, in order: the position in changes is the frame number that pickCuts
        // reports.
        changes.push_back(tracker.push(lumaStatsFromRgb(frame->rgb, frame->width, frame->height, frame->stride())));
        if (progress && changes.size() % PROGRESS_EVERY_FRAMES == 0)
            progress({static_cast<std::int64_t>(changes.size()), scan.info.frameCount});
    }
    scan.framesScanned = static_cast<std::int64_t>(changes.size());
    // Also sent after an early stop, and it can repeat the last count, as with 48 frames.
    if (progress) progress({scan.framesScanned, scan.info.frameCount});
    scan.cuts = pickCuts(changes, options);
    return scan;
}

} // namespace velvane
