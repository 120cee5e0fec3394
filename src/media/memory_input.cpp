/*
 * Lets FFmpeg read and seek within a caller's byte span as if it were a file. The read and seek
 * callbacks share one cursor, position_, and get back to the object through the opaque pointer
 * stored in the I/O context. Reads check the deadline before anything else; seeks only move the
 * cursor and ignore it.
 */
#include "media/memory_input.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace velvane {

namespace {

constexpr int kBufferBytes = 32 * 1024;

} // namespace

void MemoryInput::ContextFree::operator()(AVIOContext* c) const {
    av_freep(&c->buffer); // FFmpeg may have swapped in a buffer of its own; this frees whichever it holds
    avio_context_free(&c);
}

MemoryInput::MemoryInput(Key, std::span<const std::uint8_t> bytes, std::chrono::steady_clock::time_point deadline)
    : bytes_(bytes), deadline_(deadline) {}

MemoryInput::~MemoryInput() = default;

std::unique_ptr<MemoryInput> MemoryInput::make(std::span<const std::uint8_t> bytes,
                                               std::chrono::milliseconds timeLimit) {
    // The object exists before its context because the context stores its address. The clock
    // starts here, so everything done with the input afterwards counts against timeLimit.
    auto input = std::make_unique<MemoryInput>(Key{}, bytes, std::chrono::steady_clock::now() + timeLimit);
    auto* buffer = static_cast<unsigned char*>(av_malloc(kBufferBytes));
    if (buffer == nullptr) return nullptr;
    input->context_.reset(
        avio_alloc_context(buffer, kBufferBytes, 0, input.get(), &MemoryInput::read, nullptr, &MemoryInput::seek));
    // The buffer passes to the context only on success; on failure it must be freed here, since
    // ContextFree won't run for a null pointer.
    if (!input->context_) {
        av_free(buffer);
        return nullptr;
    }
    return input;
}

bool MemoryInput::expired() const { return std::chrono::steady_clock::now() >= deadline_; }

int MemoryInput::interrupted(void* self) { return static_cast<const MemoryInput*>(self)->expired() ? 1 : 0; }

int MemoryInput::read(void* self, std::uint8_t* buffer, int size) {
    auto& in = *static_cast<MemoryInput*>(self);
    if (in.expired()) return AVERROR_EXIT;
    if (in.position_ >= in.bytes_.size()) return AVERROR_EOF;
    const std::size_t n = std::min(in.bytes_.size() - in.position_, static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buffer, in.bytes_.data() + in.position_, n);
    in.position_ += n;
    return static_cast<int>(n);
}

std::int64_t MemoryInput::seek(void* self, std::int64_t offset, int whence) {
    auto& in = *static_cast<MemoryInput*>(self);
    const auto size = static_cast<std::int64_t>(in.bytes_.size());
    std::int64_t from = 0;
    // AVSEEK_FORCE is a flag FFmpeg may combine with whence, so it is masked off before matching.
    // AVSEEK_SIZE asks for the length and leaves the cursor alone.
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        from = static_cast<std::int64_t>(in.position_);
        break;
    case SEEK_END:
        from = size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // Offsets come from the file's own fields: checked before adding, so no sum can overflow.
    if (offset < -from || offset > size - from) return AVERROR(EINVAL);
    // With 100 bytes and the cursor at 40, SEEK_CUR accepts -40 to 60. Landing on 100 is allowed:
    // the next read then reports end of file.
    in.position_ = static_cast<std::size_t>(from + offset);
    return from + offset;
}

} // namespace velvane
