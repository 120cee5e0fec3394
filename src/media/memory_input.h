#pragma once
// Media bytes already in memory, read by FFmpeg through an I/O context of their own, with a deadline: once
// it has passed, every read fails and FFmpeg's blocking calls give up, so a hostile input costs a bounded
// time however its demuxer loops. The bytes must outlive the input.

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

struct AVIOContext;

namespace velvane {

class MemoryInput {
  public:
    [[nodiscard]] static std::unique_ptr<MemoryInput> make(std::span<const std::uint8_t> bytes,
                                                           std::chrono::milliseconds timeLimit);
    ~MemoryInput();
    MemoryInput(const MemoryInput&) = delete;
    MemoryInput& operator=(const MemoryInput&) = delete;

    // For AVFormatContext::pb (the format context must not free it: it is a custom one).
    [[nodiscard]] AVIOContext* context() const { return context_.get(); }
    [[nodiscard]] bool expired() const;
    // For AVFormatContext::interrupt_callback, with this input as its opaque pointer.
    static int interrupted(void* self);

    // Only make() builds one (it must also make the context); the key keeps the constructor to it.
    class Key {
        friend class MemoryInput;
        Key() = default;
    };
    MemoryInput(Key, std::span<const std::uint8_t> bytes, std::chrono::steady_clock::time_point deadline);

  private:
    struct ContextFree {
        void operator()(AVIOContext* c) const;
    };
    static int read(void* self, std::uint8_t* buffer, int size);
    static std::int64_t seek(void* self, std::int64_t offset, int whence);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::unique_ptr<AVIOContext, ContextFree> context_;
};

} // namespace velvane
