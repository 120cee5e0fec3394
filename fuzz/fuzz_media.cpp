// libFuzzer target: a picture file through the FFmpeg wrappers, from bytes in memory: the probe of its
// container and streams, then its first frame, decoded and converted. Each input has a second: a
// container that makes the demuxer loop is cut off there rather than read on to the run's timeout.
#include "media/picture_decoder.h"
#include "outcome_features.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <variant>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET); // FFmpeg's complaints about damaged input would drown the fuzzer's output
    // A stated size of gigabytes is refused by FFmpeg itself, as a failed allocation, rather than stopping
    // the run at the fuzzer's memory limit.
    av_max_alloc(256u << 20);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    velvane::PictureDecoder::BytesLimits limits;
    limits.time = std::chrono::milliseconds(1000);
    limits.maxPixels = 1920 * 1080;
    using velvane::fuzz::magnitude;
    using velvane::fuzz::nameKey;
    using velvane::fuzz::outcome;
    auto opened = velvane::PictureDecoder::openBytes({data, size}, limits);
    auto* decoder = std::get_if<std::unique_ptr<velvane::PictureDecoder>>(&opened);
    if (decoder == nullptr) {
        outcome(0, static_cast<std::uint64_t>(std::get<velvane::PictureOpenFailure>(opened).kind));
        return 0;
    }
    const velvane::PictureInfo& info = (*decoder)->info();
    outcome(1, nameKey(info.containerName));
    outcome(2, nameKey(info.codecName));
    outcome(3, nameKey(info.containerName + "/" + info.codecName));
    outcome(4, magnitude(static_cast<std::uint64_t>(std::max<std::int64_t>(0, info.frameCount))));
    outcome(5, magnitude(static_cast<std::uint64_t>(std::max(0, info.codedWidth))));
    outcome(6, info.audioStreams.size() * 2 + (info.startTimecode ? 1 : 0));
    (*decoder)->setOutputSize(32, 32);
    const velvane::RgbFramePtr frame = (*decoder)->frameAt(0);
    outcome(7, frame != nullptr);
    return 0;
}
