/*
 * Compresses one RGB24 frame into a PNG or JPEG held in memory. Both public functions choose a
 * codec, pixel layout and quantiser, then share one routine that opens the encoder, converts the
 * pixels with swscale and gathers the packets into a byte vector. Nothing is kept between calls.
 */
#include "media/picture_encode.h"

#include "media/ffmpeg_handles.h"

#include <algorithm>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace velvane {

namespace {

std::optional<std::vector<std::uint8_t>> encodeStill(const RgbFrame& rgb, AVCodecID id, AVPixelFormat format,
                                                     std::optional<int> qscale) {
    const AVCodec* codec = avcodec_find_encoder(id);
    if (codec == nullptr || rgb.width <= 0 || rgb.height <= 0) return std::nullopt;
    ffmpeg::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    ctx->width = rgb.width;
    ctx->height = rgb.height;
    ctx->pix_fmt = format;
    // FFmpeg won't open a video encoder without a time base, even for a single still.
    ctx->time_base = AVRational{1, 25};
    if (qscale) {
        ctx->flags |= AV_CODEC_FLAG_QSCALE;
        ctx->global_quality = FF_QP2LAMBDA * *qscale;
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return std::nullopt;

    ffmpeg::FramePtr frame(av_frame_alloc());
    frame->width = rgb.width;
    frame->height = rgb.height;
    frame->format = format;
    // With the fixed-quantiser flag set, the JPEG encoder takes its scale from the frame, so the
    // context's value is copied across.
    if (qscale) frame->quality = ctx->global_quality;
    // Width, height and format must be set first, as they determine the planes allocated here.
    if (av_frame_get_buffer(frame.get(), 0) < 0) return std::nullopt;
    // The JPEG encoder wants full-range YUV; the scaler is asked for the same layout by its modern name.
    const bool fullRange = format == AV_PIX_FMT_YUVJ420P;
    ffmpeg::SwsContextPtr sws(sws_getContext(rgb.width, rgb.height, AV_PIX_FMT_RGB24, rgb.width, rgb.height,
                                             fullRange ? AV_PIX_FMT_YUV420P : format, SWS_BICUBIC, nullptr, nullptr,
                                             nullptr));
    if (!sws) return std::nullopt;
    // Both range arguments are 1 (full). Otherwise swscale would squeeze luma into 16..235 and the
    // JPEG would look washed out. The last three values leave brightness, contrast and saturation
    // unchanged, 1 << 16 being 1.0 in fixed point.
    if (fullRange) {
        const int* coefficients = sws_getCoefficients(SWS_CS_DEFAULT);
        sws_setColorspaceDetails(sws.get(), coefficients, 1, coefficients, 1, 0, 1 << 16, 1 << 16);
    }
    const std::uint8_t* src[4] = {rgb.rgb.data(), nullptr, nullptr, nullptr};
    const int srcStride[4] = {rgb.stride(), 0, 0, 0};
    sws_scale(sws.get(), src, srcStride, 0, rgb.height, frame->data, frame->linesize);

    ffmpeg::PacketPtr packet(av_packet_alloc());
    // The null frame marks the end of input, so an encoder that holds frames back releases them to
    // the loop below.
    if (avcodec_send_frame(ctx.get(), frame.get()) < 0 || avcodec_send_frame(ctx.get(), nullptr) < 0)
        return std::nullopt;
    std::vector<std::uint8_t> bytes;
    while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
        bytes.insert(bytes.end(), packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodeFramePng(const RgbFrame& frame) {
    return encodeStill(frame, AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, std::nullopt);
}

// Quality is clamped to 0..1 and inverted: 1.0 gives scale 2, 0.5 gives 16.5 rounded to 17, and
// 0.0 gives 31.
std::optional<std::vector<std::uint8_t>> encodeFrameJpeg(const RgbFrame& frame, double quality) {
    // JPEG quantiser scale 2 (best) .. 31 (worst).
    const int q = static_cast<int>(std::lround(2 + (1.0 - std::clamp(quality, 0.0, 1.0)) * 29));
    return encodeStill(frame, AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, q);
}

} // namespace velvane
