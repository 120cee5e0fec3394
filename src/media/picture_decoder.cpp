#include "media/picture_decoder.h"

#include "media/ffmpeg_handles.h"
#include "media/memory_input.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace velvane {

namespace {

using ffmpeg::FramePtr;

// Stepping forward this far is always decoded rather than sought: even on an all-intra codec a seek costs
// more.
constexpr std::int64_t kAlwaysDecodeForward = 8;
// After a seek lands past the target (a keyframe whose decode timestamp precedes its presentation), back off
// by this many frames, doubling each time.
constexpr std::int64_t kFirstBackoffFrames = 4;
constexpr int kMaxSeekAttempts = 16;

std::string tagValue(AVDictionary* dict, const char* key) {
    const AVDictionaryEntry* e = av_dict_get(dict, key, nullptr, 0);
    return e == nullptr ? std::string{} : std::string{e->value};
}

std::optional<std::string> findStartTimecode(const AVFormatContext* fmt, int videoStream) {
    // The picture stream's own tag first (the mov demuxer copies the tmcd track's value there), then any
    // stream (the tmcd data stream itself), then the container (MXF).
    if (auto v = tagValue(fmt->streams[videoStream]->metadata, "timecode"); !v.empty()) return v;
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (auto v = tagValue(fmt->streams[i]->metadata, "timecode"); !v.empty()) return v;
    if (auto v = tagValue(fmt->metadata, "timecode"); !v.empty()) return v;
    return std::nullopt;
}

bool readable(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.good();
}

PictureOpenFailure failure(PictureOpenError kind, std::string message) { return {kind, std::move(message)}; }

// A demuxer reading bytes from memory opens no other file or URL (a manifest's segments, a reference
// movie's media): only the bytes it was given are read.
int refuseOtherInputs(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

} // namespace

struct PictureDecoder::State {
    PictureInfo info;
    std::unique_ptr<MemoryInput> memory; // the bytes read from memory, when not a file; outlives `format`
    ffmpeg::FormatContextPtr format;
    ffmpeg::CodecContextPtr codec;
    ffmpeg::PacketPtr packet;
    ffmpeg::SwsContextPtr sws;
    AVStream* stream = nullptr;
    int streamIndex = -1;
    std::int64_t startPts = 0;
    int outWidth = 0;
    int outHeight = 0;

    // Decode position: `cur` is the latest decoded frame at or before the next index to hand out, `ahead` the
    // one decoded after it (already past that index). Holding both is what makes a gap in the timestamps show
    // the earlier frame for the whole of its interval.
    FramePtr cur;
    std::int64_t curIndex = -1;
    FramePtr ahead;
    std::int64_t aheadIndex = -1;
    bool atFileStart = true; // nothing decoded since open: any index up to the first frame is reachable forward
    bool sentFlush = false;
    bool drained = false;
    std::int64_t lastReturned = -1;
    std::int64_t framesDecoded = 0;

    [[nodiscard]] AVRational frameDuration() const {
        return AVRational{static_cast<int>(info.frameRate.den), static_cast<int>(info.frameRate.num)};
    }
    [[nodiscard]] std::int64_t ptsOf(std::int64_t index) const {
        return startPts + av_rescale_q(index, frameDuration(), stream->time_base);
    }
    [[nodiscard]] std::int64_t indexOf(const AVFrame& f) const {
        std::int64_t pts = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp : f.pts;
        if (pts == AV_NOPTS_VALUE) return (ahead ? aheadIndex : curIndex) + 1;
        return av_rescale_q_rnd(pts - startPts, stream->time_base, frameDuration(),
                                static_cast<AVRounding>(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
    }

    FramePtr decodeOne();
    void advanceTo(std::int64_t index, std::int64_t keepFrom = -1, std::vector<RgbFramePtr>* passed = nullptr);
    bool seekNear(std::int64_t index);
    RgbFramePtr convert(const AVFrame& f, std::int64_t index);
    [[nodiscard]] bool reachableForward(std::int64_t index) const;
    void resetPosition();
};

FramePtr PictureDecoder::State::decodeOne() {
    FramePtr frame(av_frame_alloc());
    while (!drained) {
        int r = avcodec_receive_frame(codec.get(), frame.get());
        if (r == 0) {
            ++framesDecoded;
            return frame;
        }
        if (r == AVERROR_EOF || sentFlush) {
            drained = true;
            break;
        }
        if (r != AVERROR(EAGAIN)) {
            drained = true; // an unrecoverable decoder error ends the stream here
            break;
        }
        r = av_read_frame(format.get(), packet.get());
        if (r < 0) {
            avcodec_send_packet(codec.get(), nullptr);
            sentFlush = true;
            continue;
        }
        if (packet->stream_index == streamIndex) avcodec_send_packet(codec.get(), packet.get());
        // A packet the decoder refuses is a damaged frame: skipping it keeps the rest of the picture
        // playable.
        av_packet_unref(packet.get());
    }
    return nullptr;
}

void PictureDecoder::State::advanceTo(std::int64_t index, std::int64_t keepFrom, std::vector<RgbFramePtr>* passed) {
    while (!ahead || aheadIndex <= index) {
        if (ahead) {
            // The frame being left behind covers every index up to the next one's; hand those out when asked.
            if (passed != nullptr && cur)
                for (std::int64_t i = std::max(curIndex, keepFrom); i < std::min(aheadIndex, index); ++i)
                    if (auto rgb = convert(*cur, i)) passed->push_back(std::move(rgb));
            cur = std::move(ahead);
            curIndex = aheadIndex;
        }
        FramePtr next = decodeOne();
        if (!next) break;
        atFileStart = false;
        aheadIndex = indexOf(*next);
        ahead = std::move(next);
    }
}

void PictureDecoder::State::resetPosition() {
    avcodec_flush_buffers(codec.get());
    cur.reset();
    ahead.reset();
    curIndex = aheadIndex = -1;
    sentFlush = drained = false;
    atFileStart = false;
}

bool PictureDecoder::State::reachableForward(std::int64_t index) const {
    if (atFileStart) {
        // A fresh decoder stands before the first keyframe: decoding forward is right only when no later
        // keyframe could start the decode closer to the index. A container without an index is sought.
        if (index <= kAlwaysDecodeForward) return true;
        if (avformat_index_get_entries_count(stream) <= 0) return false;
        const int entry = av_index_search_timestamp(stream, ptsOf(index), AVSEEK_FLAG_BACKWARD);
        if (entry <= 0) return true; // no keyframe at or before it but the first
        const AVIndexEntry* first = avformat_index_get_entry(stream, 0);
        const AVIndexEntry* e = avformat_index_get_entry(stream, entry);
        return first != nullptr && e != nullptr && e->timestamp <= first->timestamp;
    }
    const std::int64_t lowest = cur ? curIndex : (ahead ? aheadIndex : -1);
    if (lowest < 0 || index < lowest) return false;
    if (index - lowest <= kAlwaysDecodeForward) return true;
    // Further ahead: decode forward only when a seek would land on a keyframe we have already passed.
    const int entry = av_index_search_timestamp(stream, ptsOf(index), AVSEEK_FLAG_BACKWARD);
    if (entry < 0) return false;
    const AVIndexEntry* e = avformat_index_get_entry(stream, entry);
    const AVFrame* latest = ahead ? ahead.get() : cur.get();
    return e != nullptr && latest != nullptr && e->timestamp <= latest->best_effort_timestamp;
}

bool PictureDecoder::State::seekNear(std::int64_t index) {
    std::int64_t backoff = 0;
    for (int attempt = 0; attempt < kMaxSeekAttempts; ++attempt) {
        const std::int64_t target = std::max<std::int64_t>(0, index - backoff);
        if (target == 0) {
            avformat_seek_file(format.get(), streamIndex, INT64_MIN, startPts, startPts, 0);
        } else if (av_seek_frame(format.get(), streamIndex, ptsOf(target), AVSEEK_FLAG_BACKWARD) < 0) {
            avformat_seek_file(format.get(), streamIndex, INT64_MIN, startPts, startPts, 0);
        }
        resetPosition();
        FramePtr first = decodeOne();
        if (first) {
            aheadIndex = indexOf(*first);
            ahead = std::move(first);
        }
        if (ahead && aheadIndex <= index) return true;
        if (target == 0) return ahead != nullptr; // the file's first frame lies after the index: it shows
        backoff = backoff == 0 ? kFirstBackoffFrames : backoff * 2;
    }
    return false;
}

RgbFramePtr PictureDecoder::State::convert(const AVFrame& f, std::int64_t index) {
    sws.reset(sws_getCachedContext(sws.release(), f.width, f.height, static_cast<AVPixelFormat>(f.format), outWidth,
                                   outHeight, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr));
    if (!sws) return nullptr;
    auto out = std::make_shared<RgbFrame>();
    out->index = index;
    out->width = outWidth;
    out->height = outHeight;
    out->rgb.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight) * 3);
    std::uint8_t* dst[4] = {out->rgb.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {out->stride(), 0, 0, 0};
    sws_scale(sws.get(), f.data, f.linesize, 0, f.height, dst, dstStride);
    lastReturned = index;
    return out;
}

PictureDecoder::PictureDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}
PictureDecoder::~PictureDecoder() = default;

const PictureInfo& PictureDecoder::info() const { return state_->info; }

void PictureDecoder::setOutputSize(int width, int height) {
    state_->outWidth = std::max(1, width);
    state_->outHeight = std::max(1, height);
}

RgbFramePtr PictureDecoder::frameAt(std::int64_t index) {
    std::vector<RgbFramePtr> none;
    return frameAt(index, index, none);
}

RgbFramePtr PictureDecoder::frameAt(std::int64_t index, std::int64_t keepFrom, std::vector<RgbFramePtr>& passed) {
    State& s = *state_;
    index = std::clamp<std::int64_t>(index, 0, std::max<std::int64_t>(0, s.info.frameCount - 1));
    if (!s.reachableForward(index) && !s.seekNear(index)) return nullptr;
    // The decoded frame waiting is exactly this one (a seek or keyframeIn just landed on it): it is the
    // answer, with no need to decode the frame after it first.
    if (s.ahead && s.aheadIndex == index && keepFrom >= index) return s.convert(*s.ahead, index);
    s.advanceTo(index, keepFrom, keepFrom < index ? &passed : nullptr);
    if (s.cur && s.curIndex <= index) return s.convert(*s.cur, index);
    // Only the frame after the index exists (an index before the stream's first timestamp): show it.
    if (s.ahead) return s.convert(*s.ahead, index);
    return nullptr;
}

std::optional<std::int64_t> PictureDecoder::keyframeIn(std::int64_t first, std::int64_t last) {
    State& s = *state_;
    last = std::clamp<std::int64_t>(last, 0, std::max<std::int64_t>(0, s.info.frameCount - 1));
    // Reachable forward means the keyframe a seek would land on has been passed already (so it lies before
    // `first`, behind the current position) or the stretch is a few frames ahead: decoding on is cheaper.
    if (first > last || s.reachableForward(last) || !s.seekNear(last)) return std::nullopt;
    if (s.ahead && s.aheadIndex >= first && s.aheadIndex <= last) return s.aheadIndex;
    return std::nullopt;
}

std::int64_t PictureDecoder::framesDecoded() const { return state_->framesDecoded; }

std::optional<std::int64_t> PictureDecoder::endOfData() const {
    const State& s = *state_;
    if (!s.drained || s.ahead || !s.cur) return std::nullopt;
    return s.curIndex;
}

RgbFramePtr PictureDecoder::nextFrame() {
    const std::int64_t index = state_->lastReturned + 1;
    if (index >= state_->info.frameCount) return nullptr;
    return frameAt(index);
}

std::variant<std::unique_ptr<PictureDecoder>, PictureOpenFailure> PictureDecoder::open(const std::string& path) {
    if (!readable(path)) return failure(PictureOpenError::missingFile, "The file is missing or cannot be read.");
    auto s = std::make_unique<State>();
    s->info.path = path;
    AVFormatContext* raw = nullptr;
    if (int r = avformat_open_input(&raw, path.c_str(), nullptr, nullptr); r < 0) {
        if (r == AVERROR(ENOENT) || r == AVERROR(EACCES) || r == AVERROR(EISDIR))
            return failure(PictureOpenError::missingFile, "The file is missing or cannot be read.");
        return failure(PictureOpenError::unrecognisedContainer, "The file is not a recognised media file.");
    }
    s->format.reset(raw);
    return finishOpen(std::move(s), 0);
}

std::variant<std::unique_ptr<PictureDecoder>, PictureOpenFailure>
PictureDecoder::openBytes(std::span<const std::uint8_t> bytes, BytesLimits limits) {
    auto s = std::make_unique<State>();
    s->memory = MemoryInput::make(bytes, limits.time);
    AVFormatContext* raw = avformat_alloc_context();
    if (!s->memory || raw == nullptr) {
        avformat_free_context(raw);
        return failure(PictureOpenError::unrecognisedContainer, "The picture could not be read from memory.");
    }
    raw->pb = s->memory->context();
    raw->interrupt_callback = {&MemoryInput::interrupted, s->memory.get()};
    // Demuxers that open what a manifest names do so through io_open or, some of them (DASH), straight
    // through a protocol: the first is refused, and the second finds no protocol on its whitelist.
    raw->io_open = refuseOtherInputs;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // On failure FFmpeg frees the context it was given.
    const int opened = avformat_open_input(&raw, nullptr, nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return failure(PictureOpenError::unrecognisedContainer, "The file is not a recognised media file.");
    s->format.reset(raw);
    return finishOpen(std::move(s), limits.maxPixels);
}

std::variant<std::unique_ptr<PictureDecoder>, PictureOpenFailure> PictureDecoder::finishOpen(std::unique_ptr<State> s,
                                                                                             std::int64_t maxPixels) {
    AVFormatContext* raw = s->format.get();
    if (avformat_find_stream_info(raw, nullptr) < 0)
        return failure(PictureOpenError::unrecognisedContainer, "The file is not a recognised media file.");
    const AVCodec* decoder = nullptr;
    const int best = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (best == AVERROR_DECODER_NOT_FOUND || (best >= 0 && decoder == nullptr))
        return failure(PictureOpenError::noDecoder, "The picture's codec cannot be decoded here.");
    if (best < 0) return failure(PictureOpenError::unrecognisedContainer, "The file holds no picture.");
    s->streamIndex = best;
    s->stream = raw->streams[best];
    const AVCodecParameters* par = s->stream->codecpar;

    if (maxPixels > 0 && static_cast<std::int64_t>(par->width) * par->height > maxPixels)
        return failure(PictureOpenError::unrecognisedContainer, "The picture is larger than this reader takes (" +
                                                                    std::to_string(par->width) + "x" +
                                                                    std::to_string(par->height) + ").");
    s->codec.reset(avcodec_alloc_context3(decoder));
    if (!s->codec || avcodec_parameters_to_context(s->codec.get(), par) < 0)
        return failure(PictureOpenError::noDecoder, "The picture's codec cannot be decoded here.");
    // A file decodes on as many threads as FFmpeg likes; bytes in memory are a small input, where starting
    // a pool costs more than it saves.
    s->codec->thread_count = s->memory ? 1 : 0;
    s->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    if (maxPixels > 0) s->codec->max_pixels = maxPixels;
    if (avcodec_open2(s->codec.get(), decoder, nullptr) < 0)
        return failure(PictureOpenError::noDecoder, "The picture's codec cannot be decoded here.");
    s->packet.reset(av_packet_alloc());

    PictureInfo& info = s->info;
    info.containerName = raw->iformat->name;
    const AVCodecDescriptor* desc = avcodec_descriptor_get(par->codec_id);
    info.codecName = desc != nullptr ? desc->name : decoder->name;
    const AVRational rate = av_guess_frame_rate(raw, s->stream, nullptr);
    if (rate.num <= 0 || rate.den <= 0)
        return failure(PictureOpenError::unrecognisedContainer, "The picture has no frame rate.");
    info.frameRate = {rate.num, rate.den};
    s->startPts = s->stream->start_time != AV_NOPTS_VALUE ? s->stream->start_time : 0;
    info.startSeconds = static_cast<double>(s->startPts) * av_q2d(s->stream->time_base);
    if (s->stream->duration != AV_NOPTS_VALUE && s->stream->duration > 0)
        info.durationSeconds = static_cast<double>(s->stream->duration) * av_q2d(s->stream->time_base);
    else if (raw->duration != AV_NOPTS_VALUE)
        info.durationSeconds = static_cast<double>(raw->duration) / AV_TIME_BASE;
    info.frameCount = s->stream->nb_frames > 0
                          ? s->stream->nb_frames
                          : static_cast<std::int64_t>(std::llround(info.durationSeconds * info.frameRate.fps()));
    info.codedWidth = par->width;
    info.codedHeight = par->height;
    AVRational sar = av_guess_sample_aspect_ratio(raw, s->stream, nullptr);
    info.displayWidth = par->width;
    info.displayHeight = par->height;
    if (sar.num > 0 && sar.den > 0 && sar.num != sar.den)
        info.displayWidth = static_cast<int>(std::lround(par->width * av_q2d(sar) / 2.0)) * 2;
    info.startTimecode = findStartTimecode(raw, best);
    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        const AVCodecParameters* a = raw->streams[i]->codecpar;
        if (a->codec_type != AVMEDIA_TYPE_AUDIO) continue;
        const AVCodecDescriptor* ad = avcodec_descriptor_get(a->codec_id);
        info.audioStreams.push_back({ad != nullptr ? ad->name : "unknown", a->sample_rate, a->ch_layout.nb_channels});
    }
    s->outWidth = info.displayWidth;
    s->outHeight = info.displayHeight;
    return std::make_unique<PictureDecoder>(std::move(s));
}

const char* pictureOpenErrorName(PictureOpenError kind) {
    switch (kind) {
    case PictureOpenError::missingFile:
        return "missing file";
    case PictureOpenError::unrecognisedContainer:
        return "unrecognised container";
    case PictureOpenError::noDecoder:
        return "no decoder";
    }
    return "unknown";
}

std::int64_t frameIndexAt(double seconds, FrameRate rate) {
    if (rate.den == 0) return 0;
    const double frames = seconds * static_cast<double>(rate.num) / static_cast<double>(rate.den);
    return static_cast<std::int64_t>(std::floor(frames + 1e-6));
}

double frameStartSeconds(std::int64_t index, FrameRate rate) {
    return rate.num == 0 ? 0.0
                         : static_cast<double>(index) * static_cast<double>(rate.den) / static_cast<double>(rate.num);
}

} // namespace velvane
