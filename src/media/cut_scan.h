#pragma once
// Scanning a picture file for cut candidates: decode every frame at a reduced size, reduce it to its luma
// stats, and pick the cuts (cut_scoring.h). Meant for a worker thread: it reports progress and stops when
// asked.
#include "media/cut_scoring.h"
#include "media/picture_info.h"

#include <atomic>
#include <functional>
#include <string>
#include <variant>

namespace velvane {

// Frames are converted to at most this width for the statistics: a 16 x 9 grid of block means and a
// histogram come out the same from a 480-pixel picture as from a 1920-pixel one, at a fraction of the cost.
inline constexpr int CUT_SCAN_MAX_WIDTH = 480;

struct CutScanProgress {
    std::int64_t framesDone = 0;
    std::int64_t frameCount = 0;
};

struct CutScan {
    PictureInfo info;
    std::vector<CutCandidate> cuts;
    std::int64_t framesScanned = 0;
    bool cancelled = false;    // the cuts found before the cancel are kept, judged without the frames after
    bool decodeFailed = false; // a frame did not decode: the scan ended there and what came before stands
};

// `progress` (may be empty) is called from the scanning thread every few frames; setting `cancel` stops the
// scan at the next frame.
[[nodiscard]] std::variant<CutScan, PictureOpenFailure>
scanPictureCuts(const std::string& path, const CutOptions& options = {},
                const std::function<void(const CutScanProgress&)>& progress = {},
                const std::atomic<bool>* cancel = nullptr);

} // namespace velvane
