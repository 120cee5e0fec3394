// libFuzzer target: a picture file through the FFmpeg wrappers, from bytes in memory: the probe of its
// container and streams, then its first frame, decoded and converted. Each input has a second: a
// container that makes the demuxer loop is cut off there rather than read on to the run's timeout.
#include "media/picture_decoder.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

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
    auto opened = velvane::PictureDecoder::openBytes({data, size}, limits);
    auto* decoder = std::get_if<std::unique_ptr<velvane::PictureDecoder>>(&opened);
    if (decoder == nullptr) return 0;
    (*decoder)->setOutputSize(32, 32);
    (void)(*decoder)->frameAt(0);
    return 0;
}
