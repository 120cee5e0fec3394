#include "media/audio_decoder.h"

#include "media/ffmpeg_handles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <span>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velvane {
namespace {

std::string libraryErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The file under the demuxer. Reading through our own descriptor (rather than letting the library open
// the path) gives the system's own text when the file cannot be opened, and fixes the buffer size.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

int readPacket(void* opaque, std::uint8_t* buf, int size) {
    const int fd = static_cast<FileDescriptor*>(opaque)->fd;
    for (;;) {
        const ssize_t n = ::read(fd, buf, static_cast<std::size_t>(size));
        if (n > 0) return static_cast<int>(n);
        if (n == 0) return AVERROR_EOF;
        if (errno != EINTR) return AVERROR(errno);
    }
}

std::int64_t seekFile(void* opaque, std::int64_t offset, int whence) {
    const int fd = static_cast<FileDescriptor*>(opaque)->fd;
    if (whence & AVSEEK_SIZE) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

// Encoded bytes already in memory (a file the host read whole), read through the same demuxer path.
struct MemorySource {
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

int readMemory(void* opaque, std::uint8_t* buf, int size) {
    auto& src = *static_cast<MemorySource*>(opaque);
    const std::size_t left = src.bytes.size() - src.at;
    if (left == 0) return AVERROR_EOF;
    const std::size_t n = std::min(left, static_cast<std::size_t>(size));
    std::memcpy(buf, src.bytes.data() + src.at, n);
    src.at += n;
    return static_cast<int>(n);
}

std::int64_t seekMemory(void* opaque, std::int64_t offset, int whence) {
    auto& src = *static_cast<MemorySource*>(opaque);
    const auto size = static_cast<std::int64_t>(src.bytes.size());
    if (whence & AVSEEK_SIZE) return size;
    std::int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        base = static_cast<std::int64_t>(src.at);
        break;
    case SEEK_END:
        base = size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Compared before adding: a damaged file can ask for any offset, and the sum must not overflow.
    if (offset < -base || offset > size - base) return AVERROR(EINVAL);
    const std::int64_t to = base + offset;
    src.at = static_cast<std::size_t>(to);
    return to;
}

struct IoContextFree {
    void operator()(AVIOContext* io) const {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

// Scale of each integer format onto -1 … 1; unsigned 8-bit is centred on 128.
template <typename T> float toFloat(T v);
template <> float toFloat<std::uint8_t>(std::uint8_t v) { return (static_cast<float>(v) - 128.0f) * (1.0f / 128.0f); }
template <> float toFloat<std::int16_t>(std::int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); }
template <> float toFloat<std::int32_t>(std::int32_t v) {
    return static_cast<float>(static_cast<double>(v) * (1.0 / 2147483648.0));
}
template <> float toFloat<std::int64_t>(std::int64_t v) {
    return static_cast<float>(static_cast<double>(v) * (1.0 / 9223372036854775808.0));
}
template <> float toFloat<float>(float v) { return v; }
template <> float toFloat<double>(double v) { return static_cast<float>(v); }

template <typename T> void interleave(const AVFrame& frame, int channels, bool planar, std::vector<float>& out) {
    const int frames = frame.nb_samples;
    out.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels));
    float* dst = out.data();
    if (!planar) {
        const T* src = reinterpret_cast<const T*>(frame.extended_data[0]);
        const std::size_t count = out.size();
        for (std::size_t i = 0; i < count; ++i) dst[i] = toFloat<T>(src[i]);
        return;
    }
    for (int c = 0; c < channels; ++c) {
        const T* src = reinterpret_cast<const T*>(frame.extended_data[c]);
        for (int i = 0; i < frames; ++i) dst[static_cast<std::size_t>(i) * channels + c] = toFloat<T>(src[i]);
    }
}

// Every sample format the library defines, converted to interleaved floats. False for a format it
// may add later, whose buffers are then skipped like an undecodable packet.
bool toInterleavedFloat(const AVFrame& frame, int channels, std::vector<float>& out) {
    switch (static_cast<AVSampleFormat>(frame.format)) {
    case AV_SAMPLE_FMT_U8:
        interleave<std::uint8_t>(frame, channels, false, out);
        return true;
    case AV_SAMPLE_FMT_S16:
        interleave<std::int16_t>(frame, channels, false, out);
        return true;
    case AV_SAMPLE_FMT_S32:
        interleave<std::int32_t>(frame, channels, false, out);
        return true;
    case AV_SAMPLE_FMT_S64:
        interleave<std::int64_t>(frame, channels, false, out);
        return true;
    case AV_SAMPLE_FMT_FLT:
        interleave<float>(frame, channels, false, out);
        return true;
    case AV_SAMPLE_FMT_DBL:
        interleave<double>(frame, channels, false, out);
        return true;
    case AV_SAMPLE_FMT_U8P:
        interleave<std::uint8_t>(frame, channels, true, out);
        return true;
    case AV_SAMPLE_FMT_S16P:
        interleave<std::int16_t>(frame, channels, true, out);
        return true;
    case AV_SAMPLE_FMT_S32P:
        interleave<std::int32_t>(frame, channels, true, out);
        return true;
    case AV_SAMPLE_FMT_S64P:
        interleave<std::int64_t>(frame, channels, true, out);
        return true;
    case AV_SAMPLE_FMT_FLTP:
        interleave<float>(frame, channels, true, out);
        return true;
    case AV_SAMPLE_FMT_DBLP:
        interleave<double>(frame, channels, true, out);
        return true;
    default:
        return false;
    }
}

// Where the decoded sound starts: the first frame's time stamp, told to the sink once.
struct StartStamp {
    AVRational timeBase{0, 1};
    bool told = false;
};

// Hands every frame the decoder holds to the sink. False when the sink wants no more.
bool drain(AVCodecContext& dec, AVFrame& frame, std::vector<float>& scratch, AudioSink& sink, StartStamp& start) {
    while (avcodec_receive_frame(&dec, &frame) >= 0) {
        if (!start.told) {
            start.told = true;
            const std::int64_t pts = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
            if (pts != AV_NOPTS_VALUE && start.timeBase.den != 0)
                sink.startsAt(static_cast<double>(pts) * av_q2d(start.timeBase));
        }
        const int channels = frame.ch_layout.nb_channels > 0 ? frame.ch_layout.nb_channels : 1;
        const bool converted = frame.nb_samples > 0 && toInterleavedFloat(frame, channels, scratch);
        const int frames = frame.nb_samples;
        av_frame_unref(&frame);
        if (converted && !sink.buffer(scratch.data(), frames, channels)) return false;
    }
    // EAGAIN (needs input), end of stream, or a decoding error: in each case move on to the next packet.
    return true;
}

std::int64_t estimatedFrames(const AVFormatContext& format, const AVStream& stream) {
    const int rate = stream.codecpar->sample_rate;
    if (stream.duration > 0) return av_rescale_q(stream.duration, stream.time_base, AVRational{1, rate});
    if (format.duration > 0) return av_rescale(format.duration, rate, AV_TIME_BASE);
    return 0;
}

} // namespace

namespace {

using ReadFn = int (*)(void*, std::uint8_t*, int);
using SeekFn = std::int64_t (*)(void*, std::int64_t, int);

// The decoding itself, whatever the bytes come from. `hint` is the name the demuxer may weigh in when
// probing (a path's extension), or empty.
std::optional<std::string> decodeThrough(void* opaque, ReadFn read, SeekFn seek, const std::string& hint,
                                         AudioSink& sink) {
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(MEDIA_READ_BUFFER_BYTES));
    if (!ioBuffer) return std::string(std::strerror(ENOMEM));
    std::unique_ptr<AVIOContext, IoContextFree> io(
        avio_alloc_context(ioBuffer, static_cast<int>(MEDIA_READ_BUFFER_BYTES), 0, opaque, read, nullptr, seek));
    if (!io) {
        av_free(ioBuffer);
        return std::string(std::strerror(ENOMEM));
    }

    AVFormatContext* rawFormat = avformat_alloc_context();
    if (!rawFormat) return std::string(std::strerror(ENOMEM));
    rawFormat->pb = io.get();
    if (const int err = avformat_open_input(&rawFormat, hint.c_str(), nullptr, nullptr); err < 0)
        return "unrecognized container: " + libraryErrorText(err); // the library freed the context
    ffmpeg::FormatContextPtr format(rawFormat);
    // Bare streams (ADTS AAC, MP3) state their sample rate only once a few packets were parsed.
    if (const int err = avformat_find_stream_info(format.get(), nullptr); err < 0)
        return "unrecognized container: " + libraryErrorText(err);

    int trackIndex = -1;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_id != AV_CODEC_ID_NONE && par->sample_rate > 0) {
            trackIndex = static_cast<int>(i);
            break;
        }
    }
    if (trackIndex < 0) return std::string("no audio track");
    const AVCodecParameters* par = format->streams[trackIndex]->codecpar;

    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return "unsupported audio codec: no decoder for " + std::string(avcodec_get_name(par->codec_id));
    ffmpeg::CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec) return std::string(std::strerror(ENOMEM));
    if (const int err = avcodec_parameters_to_context(dec.get(), par); err < 0)
        return "unsupported audio codec: " + libraryErrorText(err);
    // Frames then carry time stamps in the stream's units, trimmed priming included.
    dec->pkt_timebase = format->streams[trackIndex]->time_base;
    if (const int err = avcodec_open2(dec.get(), codec, nullptr); err < 0)
        return "unsupported audio codec: " + libraryErrorText(err);

    ffmpeg::PacketPtr packet(av_packet_alloc());
    ffmpeg::FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return std::string(std::strerror(ENOMEM));

    sink.begin(par->sample_rate, estimatedFrames(*format, *format->streams[trackIndex]));
    std::vector<float> scratch;
    StartStamp start{format->streams[trackIndex]->time_base};
    // Any demuxer error ends reading, the end of the file included; what was decoded stands.
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        const bool ours = packet->stream_index == trackIndex;
        const int sent = ours ? avcodec_send_packet(dec.get(), packet.get()) : -1;
        av_packet_unref(packet.get());
        if (sent < 0) continue; // another track's packet, or one the decoder refused: skip it
        if (!drain(*dec, *frame, scratch, sink, start)) return std::nullopt;
    }
    // Frames the decoder still holds back (its delay) belong to packets already read.
    if (avcodec_send_packet(dec.get(), nullptr) >= 0) drain(*dec, *frame, scratch, sink, start);
    return std::nullopt;
}

} // namespace

std::optional<std::string> decodeFirstAudioTrack(const std::string& path, AudioSink& sink) {
    FileDescriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file.fd < 0) return std::string(std::strerror(errno));
    // The path doubles as the demuxer's hint: its extension weighs in when probing the content.
    return decodeThrough(&file, readPacket, seekFile, path, sink);
}

std::optional<std::string> decodeFirstAudioTrack(std::span<const std::uint8_t> bytes, AudioSink& sink) {
    MemorySource source{bytes, 0};
    return decodeThrough(&source, readMemory, seekMemory, std::string(), sink);
}

} // namespace velvane
